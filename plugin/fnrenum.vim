" fnrenum.vim: renumber the footnotes of the current buffer with fnrenum.
" Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.
"
" :Fnrenum renumbers the buffer as it stands, unsaved edits included, in one undo step, and
" puts fnrenum's warnings in the quickfix list. g:fnrenum_command names the program; without it,
" the one on PATH or in the plugin's own build folder. With ALE, <Plug>(fnrenum-code-action)
" lists the server's actions for the character under the cursor.

if exists('g:loaded_fnrenum')
  finish
endif
let g:loaded_fnrenum = 1

command! -bar Fnrenum call s:Renumber()
nnoremap <silent> <Plug>(fnrenum-code-action) :<C-U>call fnrenum#AleCodeAction()<CR>

" The buffer goes to fnrenum as a file of its lines, each ended by a line feed, whatever its
" 'fileformat': a dos buffer is renumbered by its lines and saved with its own line ends. Only
" fnrenum's standard output comes back into the buffer; its standard error is read apart.
function! s:Renumber() abort
  let l:program = get(g:, 'fnrenum_command', '')
  if empty(l:program)
    let l:program = fnrenum#Program('fnrenum')
    if empty(l:program)
      return
    endif
  endif
  let l:input = tempname()
  let l:output = tempname()
  let l:errors = tempname()
  try
    call writefile(getline(1, '$') + [''], l:input, 'b')
    let l:status = s:Run(l:program, l:input, l:output, l:errors)
    let l:messages = filereadable(l:errors) ? readfile(l:errors, 'b') : []
    if l:status != 0
      let l:text = join(filter(copy(l:messages), 'v:val !~# ":\\d\\+:\\d\\+: warning: "'), "\n")
      if empty(l:text)
        let l:text = 'exit status ' . l:status
      endif
      echohl ErrorMsg
      echomsg 'fnrenum: ' . l:program . ' failed; the buffer is unchanged: '
            \ . substitute(l:text, escape(l:input, '\.*$^~['), s:Name(), 'g')
      echohl None
      return
    endif
    let l:lines = readfile(l:output, 'b')
    if !empty(l:lines) && l:lines[-1] ==# ''
      call remove(l:lines, -1)
    endif
    let l:reported = l:input
    if l:lines !=# getline(1, '$')
      let l:view = winsaveview()
      call setline(1, l:lines)
      call winrestview(l:view)
      " The warnings name the numbers of the text as it was: those of the text as it now
      " stands are fnrenum's on its own output.
      if s:Run(l:program, l:output, l:input, l:errors) == 0
        let l:messages = filereadable(l:errors) ? readfile(l:errors, 'b') : []
        let l:reported = l:output
      endif
    endif
    call s:Report(l:messages, l:reported)
  finally
    for l:file in [l:input, l:output, l:errors]
      call delete(l:file)
    endfor
  endtry
endfunction

" Runs the program on the file `input`, its standard output to `output` and its standard error
" to `errors`; its exit status.
function! s:Run(program, input, output, errors) abort
  call system("sh -c 'exec \"$0\" \"$1\" >\"$2\" 2>\"$3\"' " . shellescape(a:program) . ' '
        \ . shellescape(a:input) . ' ' . shellescape(a:output) . ' ' . shellescape(a:errors))
  return v:shell_error
endfunction

" The buffer's file name as a writer knows it, or its number when it has none.
function! s:Name() abort
  return empty(bufname('%')) ? '[No Name]' : bufname('%')
endfunction

" Puts the warnings in the quickfix list, on the current buffer rather than the temporary file.
function! s:Report(messages, input) abort
  let l:items = []
  let l:prefix = '^' . escape(a:input, '\.*$^~[') . ':'
  for l:line in filter(copy(a:messages), '!empty(v:val)')
    let l:m = matchlist(l:line, l:prefix . '\(\d\+\):\(\d\+\): \(warning\): \(.*\)$')
    if !empty(l:m)
      call add(l:items, {'bufnr': bufnr('%'), 'lnum': str2nr(l:m[1]), 'col': str2nr(l:m[2]),
            \ 'type': 'w', 'text': l:m[4]})
    else
      call add(l:items, {'bufnr': bufnr('%'), 'type': 'w', 'text':
            \ substitute(l:line, escape(a:input, '\.*$^~['), s:Name(), 'g')})
    endif
  endfor
  call setqflist([], 'r', {'title': 'fnrenum ' . s:Name(), 'items': l:items})
  if empty(l:items)
    echo 'fnrenum: renumbered, no warnings'
  else
    echo 'fnrenum: renumbered, ' . len(l:items) . ' warning' . (len(l:items) == 1 ? '' : 's')
          \ . ' in the quickfix list (:copen)'
  endif
endfunction
