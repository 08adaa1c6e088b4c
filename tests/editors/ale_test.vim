" Vim's ALE with the README's setup, read from the README as it stands: the warning on a line
" with an accented letter at its byte column, and going to a definition.
" Run as: FNRENUM_LSP=path FNRENUM_README=path vim -Nu NONE -es -S ale_test.vim, in an empty
" scratch folder. Exits with status 1 and the failures on standard output if any fails.
set nomore
let $PATH = fnamemodify($FNRENUM_LSP, ':h') . ':' . $PATH
let s:readme = readfile($FNRENUM_README)
let s:start = match(s:readme, '^```vim$', index(s:readme, '### Vim with ALE')) + 1
let s:end = match(s:readme, '^```$', s:start) - 1
call writefile(s:readme[s:start : s:end], 'ale-setup.vim')
source ale-setup.vim
" In a vimrc, packadd! leaves loading the plugin to Vim's start-up, which -u NONE skips.
packadd ale
filetype on

" Waits up to five seconds for `Done` to return true, serving the server's replies meanwhile.
function! s:Wait(Done) abort
  for l:i in range(100)
    if a:Done()
      return 1
    endif
    sleep 50m
  endfor
  return 0
endfunction

function! s:TestWarningAtItsByteColumn() abort
  call writefile(['Café owls[9] and notes[1].', '@footnote:', '[1] One.'], 'warned.txt')
  edit! warned.txt
  call assert_true(s:Wait({-> !empty(ale#engine#GetLoclist(bufnr('')))}), 'no warning came')
  call assert_equal([[1, 11, 'reference [9] names no footnote']],
        \ map(ale#engine#GetLoclist(bufnr('')), {_, e -> [e.lnum, e.col, e.text]}))
  bwipe!
endfunction

function! s:TestGoToDefinition() abort
  call writefile(['Él dijo[2] y[1] [9].', '', '@footnote:', '[1] Uno.', '[2] Dos.'], 'notes.txt')
  edit! notes.txt
  " Its warning tells that the server has the document.
  call assert_true(s:Wait({-> !empty(ale#engine#GetLoclist(bufnr('')))}), 'no warning came')
  call cursor(1, 10)  " on the [2] after "Él dijo"
  normal gd
  call assert_true(s:Wait({-> line('.') == 5}), 'the cursor stayed at ' . string(getpos('.')))
  call assert_equal([5, 1], [line('.'), col('.')])
  bwipe!
endfunction

for s:test in ['WarningAtItsByteColumn', 'GoToDefinition']
  try
    call call('s:Test' . s:test, [])
  catch
    call add(v:errors, s:test . ': ' . v:exception . ' at ' . v:throwpoint)
  endtry
endfor
if !empty(v:errors)
  call writefile(v:errors, '/dev/stdout')
  cquit 1
endif
qall!
