" fnrenum.vim: what the plugin's commands, its compiler file and its ALE linter share.
" Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.

" The plugin's own folder: the repository, when a plugin manager loads it from a clone.
let s:root = expand('<sfile>:p:h:h')

" The program `name` (fnrenum or fnrenum-lsp): the one on PATH, else the one `make build` left in
" the plugin's own build folder; empty, with a message that says which, when there is neither.
function! fnrenum#Program(name) abort
  if executable(a:name)
    return a:name
  endif
  let l:built = s:root . '/build/' . a:name
  if executable(l:built)
    return l:built
  endif
  echohl ErrorMsg
  echomsg 'fnrenum: ' . a:name . ' is neither on PATH nor in ' . s:root . '/build;'
        \ . ' install the fnrenum package, or run make build in ' . s:root
  echohl None
  return ''
endfunction

" fnrenum-lsp as ALE runs it: byte columns, as ALE counts them.
function! fnrenum#AleExecutable(buffer) abort
  let l:program = get(g:, 'fnrenum_lsp_command', '')
  return empty(l:program) ? fnrenum#Program('fnrenum-lsp') : l:program
endfunction

" ALE's code actions for the character under the block cursor, so that Insert puts the note
" after the word the cursor is on, or right after a mark it is on; on a space, before the space.
" ALE's own normal-mode request searches the line for the word under the cursor, and finds it
" inside other words.
function! fnrenum#AleCodeAction() abort
  let [l:line, l:column] = getpos('.')[1:2]
  let l:text = getline(l:line)
  let l:char = matchstr(l:text, '\%' . l:column . 'c.')
  " On a space, the character before it: the range ends where the space begins. (Vim keeps '<
  " before '>, so an empty range cannot be marked.)
  let l:before = l:column > 1 ? matchstr(l:text[: l:column - 2], '.$') : ''
  if (l:char ==# '' || l:char =~# '^\s$') && l:before !=# ''
    let l:column -= len(l:before)
    let l:char = l:before
  endif
  call setpos("'<", [0, l:line, l:column, 0])
  call setpos("'>", [0, l:line, l:column + max([len(l:char), 1]) - 1, 0])
  call ale#codefix#Execute(1)
endfunction
