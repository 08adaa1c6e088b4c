" Vim's ALE with the plugin loaded from the packpath and the README's setup, read from the
" README as it stands: the warning on a line with an accented letter at its byte column, going
" to a definition, and Insert with the block cursor on a word's first letter, inside a word that
" appears in an earlier one, on a full stop and on a space.
" Run as: FNRENUM_LSP=path FNRENUM_README=path FNRENUM_ROOT=path vim -Nu NONE -es -S ale_test.vim,
" in an empty scratch folder. Exits with status 1 and the failures on standard output if any fails.
set nomore
let $PATH = fnamemodify($FNRENUM_LSP, ':h') . ':' . $PATH
" The repository in pack/*/start/, beside Debian's ALE.
call mkdir('pack/plugins/start', 'p')
call delete('pack/plugins/start/fnrenum')
call system('ln -s ' . shellescape($FNRENUM_ROOT) . ' pack/plugins/start/fnrenum')
let &packpath = getcwd() . ',' . &packpath
let s:readme = readfile($FNRENUM_README)
let s:start = match(s:readme, '^```vim$', index(s:readme, '### Vim with ALE')) + 1
let s:end = match(s:readme, '^```$', s:start) - 1
call writefile(s:readme[s:start : s:end], 'ale-setup.vim')
source ale-setup.vim
" In a vimrc, packadd! leaves loading the plugins to Vim's start-up, which -u NONE skips.
packloadall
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

" ALE asks which action to make by its own prompt: the answer is the one titled s:choice. ALE's
" file is read first, so that its own definition does not replace this one later.
runtime autoload/ale/util.vim
function! ale#util#Input(message, value) abort
  let l:lines = split(a:message, "\n")
  let l:at = match(l:lines, '^\d\+) ' . s:choice . '$')
  return l:at < 0 ? '' : matchstr(l:lines[l:at], '^\d\+')
endfunction

" <Leader>a with the block cursor on a character: the note goes after the word it is on, right
" after a mark, or before a space.
function! s:TestInsertAtTheBlockCursor() abort
  let l:line = 'Two hectares on millers on standards. And[1]'
  let s:choice = 'Insert a footnote here'
  for [l:column, l:after] in [
        \ [5, 'Two hectares[1] on millers on standards. And[2]'],
        \ [25, 'Two hectares on millers on[1] standards. And[2]'],
        \ [37, 'Two hectares on millers on standards.[1] And[2]'],
        \ [38, 'Two hectares on millers on standards.[1] And[2]']]
    call writefile([l:line, '@footnote:', '[1] a'], 'block.txt')
    edit! block.txt
    call cursor(1, l:column)
    execute 'normal ' . get(g:, 'mapleader', '\') . 'a'
    call assert_true(s:Wait({-> getline(1) !=# l:line}), 'nothing inserted at ' . l:column)
    call assert_equal(l:after, getline(1), 'at column ' . l:column)
    bwipe!
  endfor
endfunction

for s:test in ['WarningAtItsByteColumn', 'GoToDefinition', 'InsertAtTheBlockCursor']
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
