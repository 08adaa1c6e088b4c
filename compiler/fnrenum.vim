" Vim compiler file for fnrenum: `:compiler fnrenum` then `:make` lists the warnings of the
" current file in the quickfix list, and throws away the renumbered text.
" Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.

if exists('current_compiler')
  finish
endif
let current_compiler = 'fnrenum'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" :make appends 'shellpipe' (2>&1| tee FILE): fnrenum's standard error must reach that pipe and
" its standard output must not. Redirected in a shell of its own, the order of the two
" redirections cannot be undone by the 2>&1 that follows.
let s:program = get(g:, 'fnrenum_command', '')
if empty(s:program)
  let s:program = fnrenum#Program('fnrenum')
  let s:program = empty(s:program) ? 'fnrenum' : s:program
endif
execute 'CompilerSet makeprg=' . escape("sh -c 'exec \"$@\" 2>&1 >/dev/null' sh "
      \ . shellescape(s:program) . ' %', ' \|"')
CompilerSet errorformat=%f:%l:%c:\ %tarning:\ %m,fnrenum:\ %f:\ %tarning:\ %m,fnrenum:\ %f:\ %m
