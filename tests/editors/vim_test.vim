" Drives the Vim plugin and compiler file in headless Vim: vim -Nu NONE -es -S vim_test.vim,
" with $FNRENUM the binary, $FNRENUM_ROOT the repository and the working directory an empty
" scratch folder. Exits with status 1 and the failures on standard output if any fails.
set nomore
" The repository is the plugin, loaded as Vim's own packages (and the managers that clone into
" them) load it: from pack/*/start/.
call mkdir('pack/plugins/start', 'p')
call delete('pack/plugins/start/fnrenum')
call system('ln -s ' . shellescape($FNRENUM_ROOT) . ' pack/plugins/start/fnrenum')
let &packpath = getcwd()
packloadall
let g:fnrenum_command = $FNRENUM

let s:text = ['A claim[2] and another[1], see [9].', '', '@footnote:',
      \ '[2] Second source.', '[1] First source, see also [2].']
let s:renumbered = ['A claim[1] and another[2], see [9].', '', '@footnote:',
      \ '[1] Second source.', '[2] First source, see also [1].']

function! s:Qf() abort
  return map(getqflist(), {_, e -> printf('%s:%d:%d:%s:%s', bufname(e.bufnr), e.lnum, e.col,
        \ e.type, e.text)})
endfunction

" The unsaved buffer is what is renumbered; cursor and view stay; one undo brings it back;
" nothing but the output enters it; the warnings name the buffer's file.
function! s:TestRenumbersTheBufferAsItStands() abort
  call writefile(['[1] on disk'], 'notes.txt')
  edit! notes.txt
  call setline(1, s:text)
  let &g:undolevels = &g:undolevels  " as between two commands: an undo step ends here
  call cursor(5, 8)
  let l:top = line('w0')
  Fnrenum
  call assert_equal(s:renumbered, getline(1, '$'))
  call assert_equal([5, 8, l:top], [line('.'), col('.'), line('w0')])
  call assert_equal(['notes.txt:1:32:w:reference [9] names no footnote'], s:Qf())
  undo
  call assert_equal(s:text, getline(1, '$'))
  bwipe!
endfunction

" A dos buffer is renumbered by its lines and written back with CRLF line ends.
function! s:TestDosBufferStaysDos() abort
  call writefile(map(copy(s:text), 'v:val . "\r"') + [''], 'dos.txt', 'b')
  edit! dos.txt
  call assert_equal('dos', &fileformat)
  Fnrenum
  call assert_equal(s:renumbered, getline(1, '$'))
  write
  call assert_equal(map(copy(s:renumbered), 'v:val . "\r"') + [''], readfile('dos.txt', 'b'))
  call assert_equal('dos', &fileformat)
  bwipe!
endfunction

" When the program cannot run, or fails, the buffer is left as it was and the error is shown.
function! s:TestFailureLeavesTheBufferAlone() abort
  enew!
  call setline(1, s:text)
  for l:program in ['/nonexistent/fnrenum', 'false']
    let g:fnrenum_command = l:program
    redir => l:shown
    silent! Fnrenum
    redir END
    call assert_equal(s:text, getline(1, '$'), l:program)
    call assert_match('fnrenum: ' . l:program . ' failed', l:shown, l:program)
  endfor
  let g:fnrenum_command = $FNRENUM
  bwipe!
endfunction

" :compiler fnrenum and :make list the saved file's warnings, and only them.
function! s:TestCompilerListsTheWarnings() abort
  call writefile(s:text + ['[3] never cited.'], 'draft.txt')
  edit! draft.txt
  compiler fnrenum
  silent make
  call assert_equal(['draft.txt:1:32:w:reference [9] names no footnote',
        \ 'draft.txt:6:1:w:footnote [3] is never referenced'], s:Qf())
  bwipe!
endfunction

" After renumbering, the quickfix list names the numbers the text now holds.
function! s:TestWarningsFollowTheNewText() abort
  enew!
  call setline(1, ['See [1].', '@footnote:', '[2] never', '[1] cited'])
  Fnrenum
  call assert_equal(['See [2].', '@footnote:', '[1] never', '[2] cited'], getline(1, '$'))
  call assert_equal([':3:1:w:footnote [1] is never referenced'], s:Qf())
  bwipe!
endfunction

" Without g:fnrenum_command the program is the one on PATH; a program that is nowhere is named,
" with the build folder it was looked for in.
function! s:TestFindsTheProgram() abort
  unlet g:fnrenum_command
  let l:path = $PATH
  let $PATH = fnamemodify($FNRENUM, ':h') . ':' . $PATH
  enew!
  call setline(1, s:text)
  Fnrenum
  call assert_equal(s:renumbered, getline(1, '$'))
  let $PATH = l:path
  redir => l:shown
  silent! let l:found = fnrenum#Program('fnrenum-nowhere')
  redir END
  call assert_equal('', l:found)
  call assert_match('fnrenum-nowhere is neither on PATH nor in .*/build', l:shown)
  let g:fnrenum_command = $FNRENUM
  bwipe!
endfunction

for s:test in ['RenumbersTheBufferAsItStands', 'DosBufferStaysDos', 'FailureLeavesTheBufferAlone',
      \ 'CompilerListsTheWarnings', 'WarningsFollowTheNewText', 'FindsTheProgram']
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
