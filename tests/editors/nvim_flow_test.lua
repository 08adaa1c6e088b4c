-- The writer's footnote flow in Neovim 0.7 with the plugin loaded from the packpath, as
-- Neovim's own packages (and the managers that clone into them) load it, and set up by the
-- README's own line: ]d to a warning, notes inserted from normal mode with the block cursor on a
-- word's first and last letters and on a full stop, the cursor on the new line, a definition
-- added before a licence, the notes sorted and one removed, each undone with one u, completion
-- showing the notes' text, a `]` doubled by a bracket-closing plugin taken away, and a note
-- inserted and one removed in Markdown.
-- Run as: FNRENUM_LSP=path FNRENUM_README=path FNRENUM_ROOT=path nvim --headless -u NONE -i NONE
--   -c 'luafile ...'
local server = os.getenv('FNRENUM_LSP')
local failures = {}

local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

-- The repository in pack/*/start/, the server found on PATH.
local packs = vim.fn.tempname()
vim.fn.mkdir(packs .. '/pack/plugins/start', 'p')
vim.loop.fs_symlink(os.getenv('FNRENUM_ROOT'), packs .. '/pack/plugins/start/fnrenum')
vim.o.packpath = packs
vim.cmd('packloadall')
vim.env.PATH = vim.fn.fnamemodify(server, ':h') .. ':' .. vim.env.PATH

-- The README's setup, as it stands.
local readme = table.concat(vim.fn.readfile(os.getenv('FNRENUM_README')), '\n')
local setup = readme:match('### Neovim\n.-```lua\n(.-)```')
check(setup ~= nil, 'no Neovim setup in the README')
assert(loadstring(setup))()
vim.cmd('filetype on')

local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')

-- Opens lines as a text file, and waits for the server to have it.
local function open(name, lines)
  local path = dir .. '/' .. name
  vim.fn.writefile(lines, path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  check(vim.wait(5000, function()
    local clients = vim.lsp.buf_get_clients(buf)
    return next(clients) ~= nil and select(2, next(clients)).initialized
  end, 10), name .. ': the client never initialised')
  vim.wait(100)
  return buf
end

local function text(buf)
  return table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '|')
end

-- Picks the action titled `title` from the menu, as the writer does with <Leader>a; the menu
-- comes once the server has answered.
local function act(title)
  vim.ui.select = function(items, _, choose)
    for _, item in ipairs(items) do
      -- Neovim 0.7 lists { client id, action }; 0.10 { action = ..., ctx = ... }.
      if (item.action or item[2]).title == title then return choose(item) end
    end
    check(false, 'no "' .. title .. '" among the actions')
    choose(nil)
  end
  vim.cmd('normal ' .. vim.api.nvim_replace_termcodes('<Leader>a', true, false, true))
end

-- The example a writer hit: inserted from normal mode on the last letter of "that", the new
-- note is the third cited.
local buf = open('example.txt', { 'A[1] B[2]. C that, D[1].', '', '@footnote:', '[1] a', '[2] b' })
local before = text(buf)
vim.o.undolevels = vim.o.undolevels
vim.api.nvim_win_set_cursor(0, { 1, 15 })  -- on the "t" that ends "that"
act('Insert a footnote here')
local inserted = 'A[1] B[2]. C that[3], D[1].||@footnote:|[1] a|[2] b|[3] '
check(vim.wait(5000, function() return text(buf) == inserted end, 10), 'inserted: ' .. text(buf))
check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 6 end, 10),
  'the cursor is at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)) .. ', not on the new note')
vim.cmd('normal! u')
check(text(buf) == before, 'undone: ' .. text(buf))

-- The block cursor on a word's first letter, and on a full stop.
for _, case in ipairs({
  { 'Two hectares and standards. And more[1].', 4, 'Two hectares[1] and standards. And more[2].' },
  { 'Two hectares and standards. And more[1].', 26, 'Two hectares and standards.[1] And more[2].' },
}) do
  buf = open('block' .. case[2] .. '.txt', { case[1], '@footnote:', '[1] a' })
  vim.api.nvim_win_set_cursor(0, { 1, case[2] })
  act('Insert a footnote here')
  check(vim.wait(5000, function() return vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] == case[3] end,
    10), 'at column ' .. case[2] .. ': ' .. text(buf))
  -- The cursor goes to the new note, line 3, once the server asks.
  check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 3 end, 10),
    'at column ' .. case[2] .. ', the cursor is at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
end

-- "Add a definition" before the licence that follows the notes, in their layout.
buf = open('book.txt', { 'Text[1] more[19].', '', '@footnote:', '[1]  One.', '',
  'End of the Project Gutenberg EBook.' })
-- The setup's ]d goes to the warning; 0.7 has no such key of its own.
check(vim.wait(5000, function() return #vim.diagnostic.get(buf) > 0 end, 10), 'no warning came')
vim.api.nvim_win_set_cursor(0, { 1, 0 })
local went, err = pcall(vim.cmd, 'normal ]d')
check(went, ']d: ' .. tostring(err))
check(vim.deep_equal(vim.api.nvim_win_get_cursor(0), { 1, 12 }),
  ']d went to ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
vim.api.nvim_win_set_cursor(0, { 1, 13 })
act('Add a definition for [19]')
local added = 'Text[1] more[19].||@footnote:|[1]  One.|[19]  ||End of the Project Gutenberg EBook.'
check(vim.wait(5000, function() return text(buf) == added end, 10), 'added: ' .. text(buf))
check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 5 end, 10),
  'after adding, the cursor is at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))

-- Sorting by first citation, and removing a note with its only citation, each one undo.
buf = open('sort.txt', { 'B[2] then[1].', '@footnote:', '[1] one', '[2] two' })
before = text(buf)
vim.o.undolevels = vim.o.undolevels
act('Sort footnotes by first citation')
check(vim.wait(5000, function() return text(buf) == 'B[1] then[2].|@footnote:|[1] two|[2] one' end,
  10), 'sorted: ' .. text(buf))
vim.cmd('normal! u')
check(text(buf) == before, 'sort undone: ' .. text(buf))
vim.wait(300)  -- past the debounce, so that the server has the text back as it was
vim.o.undolevels = vim.o.undolevels
vim.api.nvim_win_set_cursor(0, { 1, 2 })
act('Remove footnote [2]')
check(vim.wait(5000, function() return text(buf) == 'B then[1].|@footnote:|[1] one' end, 10),
  'removed: ' .. text(buf))
vim.cmd('normal! u')
check(text(buf) == before, 'removal undone: ' .. text(buf))

-- Completion after "[": each note with its text beside its number.
vim.wait(300)
local client = select(2, next(vim.lsp.buf_get_clients(buf)))
local answer = client.request_sync('textDocument/completion', {
  textDocument = vim.lsp.util.make_text_document_params(), position = { line = 0, character = 2 } },
  5000, buf)
local shown = {}
for _, item in ipairs(answer and answer.result and answer.result.items or {}) do
  table.insert(shown, item.label .. ' ' .. tostring(item.detail))
end
check(table.concat(shown, ', ') == '1 one, 2 two', 'completion: ' .. table.concat(shown, ', '))

-- A completion that writes `2]` where a bracket-closing plugin left `]` after the `[`.
buf = open('pairs.txt', { 'See []', '@footnote:', '[1] one', '[2] two' })
vim.api.nvim_win_set_cursor(0, { 1, 4 })
_G.fnrenum_test_complete = function(start)
  if start == 1 then return 5 end
  return { { word = '2]' } }
end
vim.bo[buf].completefunc = 'v:lua.fnrenum_test_complete'
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('a<C-X><C-U><C-Y><Esc>', true, false, true),
  'x', false)
check(vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1] == 'See [2]',
  'after completion: ' .. vim.api.nvim_buf_get_lines(buf, 0, 1, false)[1])

-- A Markdown file, which the plugin takes by its filetype: a note inserted on the last letter
-- of "hunt" goes after the definition of the note cited before it, with the cursor on its line,
-- and removing the first note renumbers the other.
buf = open('owls.md', { 'Owls[^1] hunt at night.', '', '[^1]: Seven.' })
check(vim.bo[buf].filetype == 'markdown', 'owls.md is ' .. vim.bo[buf].filetype)
before = text(buf)
vim.o.undolevels = vim.o.undolevels
vim.api.nvim_win_set_cursor(0, { 1, 12 })
act('Insert a footnote here')
local md_inserted = 'Owls[^1] hunt[^2] at night.||[^1]: Seven.|[^2]: '
check(vim.wait(5000, function() return text(buf) == md_inserted end, 10), 'Markdown inserted: ' .. text(buf))
check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 4 end, 10),
  'in Markdown, the cursor is at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
vim.cmd('normal! u')
check(text(buf) == before, 'Markdown insert undone: ' .. text(buf))
vim.wait(300)
vim.api.nvim_win_set_cursor(0, { 1, 12 })
act('Insert a footnote here')
check(vim.wait(5000, function() return text(buf) == md_inserted end, 10), 'inserted again: ' .. text(buf))
vim.wait(300)
vim.api.nvim_win_set_cursor(0, { 1, 5 })
act('Remove footnote [^1]')
check(vim.wait(5000, function() return text(buf) == 'Owls hunt[^1] at night.||[^1]: ' end, 10),
  'Markdown removed: ' .. text(buf))

vim.lsp.stop_client(vim.lsp.get_active_clients())
vim.fn.delete(packs, 'rf')
vim.fn.delete(dir, 'rf')
if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
