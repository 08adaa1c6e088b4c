" fnrenum-lsp as an ALE linter for text files: the warnings as you type, hover, definitions,
" references and the code actions. g:ale_linters picks it: {'text': ['fnrenum']}.
" Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.

" ALE sends positions as byte columns without saying so; the server is told to count them so.
call ale#linter#Define('text', {
\   'name': 'fnrenum',
\   'lsp': 'stdio',
\   'executable': function('fnrenum#AleExecutable'),
\   'command': '%e --position-encoding=utf-8',
\   'project_root': {buffer -> fnamemodify(bufname(buffer), ':p:h')},
\})
