-- fnrenum-lsp in Neovim's built-in client, headless: diagnostics at the right place, updated by
-- an edit, formatting that renumbers, a dos buffer that stays dos, and the footnote features:
-- hover, definition, references, completion and inserting a footnote; and a Markdown buffer.
-- Run as: FNRENUM_LSP=path nvim --headless -u NONE -i NONE -c 'luafile nvim_lsp_test.lua'
local server = os.getenv('FNRENUM_LSP')
local failures = {}

local function check(ok, what)
  if not ok then
    table.insert(failures, what)
  end
end

local dir = vim.fn.tempname()
vim.fn.mkdir(dir, 'p')
local exits = {}

-- Formatting, waited for: Neovim 0.8 and later name it format, 0.7 formatting_sync.
local function format_now()
  if vim.lsp.buf.format then return vim.lsp.buf.format({ timeout_ms = 5000 }) end
  vim.lsp.buf.formatting_sync(nil, 5000)
end

local function start(path, edit_options)
  vim.cmd('edit ' .. (edit_options or '') .. ' ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({
    cmd = { server },
    name = 'fnrenum',
    root_dir = dir,
    on_exit = function(code) table.insert(exits, code) end,
  })
  check(id ~= nil, 'the client did not start')
  vim.lsp.buf_attach_client(buf, id)
  return buf, id
end

local function diagnostics(buf)
  local found = vim.diagnostic.get(buf)
  table.sort(found, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  return found
end

-- Diagnostics: "idée" puts a two-byte letter before the dangling reference, so its byte column
-- (what Neovim shows) is one more than its UTF-16 column (what the server sends).
local path = dir .. '/notes.txt'
vim.fn.writefile({ 'Une idée[9] et [2] puis [1].', '', '@footnote:', '[2] Deux.', '[1] Un.' }, path)
local buf, id = start(path)
check(vim.wait(5000, function() return #vim.diagnostic.get(buf) > 0 end, 10), 'no diagnostics came')
local found = diagnostics(buf)
check(#found == 1, 'expected one diagnostic, got ' .. #found)
if #found == 1 then
  check(found[1].lnum == 0 and found[1].col == 9, ('at %d:%d, not 0:9'):format(found[1].lnum, found[1].col))
  check(found[1].end_col == 12, 'the range ends at ' .. tostring(found[1].end_col) .. ', not 12')
  check(found[1].message == 'reference [9] names no footnote', found[1].message)
  check(found[1].severity == vim.diagnostic.severity.WARN, 'not a warning')
  check(found[1].source == 'fnrenum', 'source ' .. tostring(found[1].source))
end

-- An edit in the buffer: the dangling [9] becomes [2], and its diagnostic goes.
vim.api.nvim_buf_set_text(buf, 0, 10, 0, 11, { '2' })
check(vim.wait(5000, function() return #vim.diagnostic.get(buf) == 0 end, 10),
  'the diagnostic stayed after the edit')

-- Formatting renumbers: [2] is the first definition.
format_now()
local lines = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
check(lines[1] == 'Une idée[1] et [1] puis [2].', 'formatted: ' .. lines[1])
check(lines[4] == '[1] Deux.' and lines[5] == '[2] Un.', 'section: ' .. lines[4] .. ' / ' .. lines[5])

-- A dos buffer is renumbered by its lines and stays dos.
local dos = dir .. '/dos.txt'
local f = io.open(dos, 'wb')
f:write('See [2] and [1].\r\n@footnote:\r\n[2] Two.\r\n[1] One.\r\n')
f:close()
local dbuf, did = start(dos)
check(vim.bo[dbuf].fileformat == 'dos', 'the buffer is ' .. vim.bo[dbuf].fileformat .. ', not dos')
check(vim.wait(5000, function()
  local client = vim.lsp.get_client_by_id(did)
  return client ~= nil and client.initialized
end, 10), 'the client never initialised')
format_now()
lines = vim.api.nvim_buf_get_lines(dbuf, 0, -1, false)
check(table.concat(lines, '|') == 'See [1] and [2].|@footnote:|[1] Two.|[2] One.',
  'dos formatted: ' .. table.concat(lines, '|'))
vim.cmd('write')
f = io.open(dos, 'rb')
local written = f:read('*a')
f:close()
check(written == 'See [1] and [2].\r\n@footnote:\r\n[1] Two.\r\n[2] One.\r\n', 'written: ' .. written)

-- The footnote features, on a buffer whose notes are out of order and whose "café" puts a
-- two-byte letter before a reference.
local book = dir .. '/book.txt'
local original = { 'A claim[2] and a café[1].', 'Again[2].', '', '@footnote:', '[2] Second note.',
  '[1] First *note*.' }
vim.fn.writefile(original, book)
local bbuf, bid = start(book)
check(vim.wait(5000, function()
  local client = vim.lsp.get_client_by_id(bid)
  return client ~= nil and client.initialized
end, 10), 'the client never initialised')
local function request(method, params)
  local answers = vim.lsp.buf_request_sync(bbuf, method, params or vim.lsp.util.make_position_params(), 5000)
  local answer = answers and answers[bid]
  return answer and answer.result
end

-- Hover on [2]: its number once renumbered, then its text.
vim.api.nvim_win_set_cursor(0, { 1, 8 })
local hover = request('textDocument/hover')
check(hover ~= nil and hover.contents.value == 'footnote [2], [1] once renumbered\n\nSecond note.',
  'hover: ' .. vim.inspect(hover))

-- Go to definition from [1], past the two-byte letter: the cursor lands on its definition.
vim.api.nvim_win_set_cursor(0, { 1, 22 })
vim.lsp.buf.definition()
check(vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 6 end, 10),
  'definition: the cursor is at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
check(vim.api.nvim_win_get_cursor(0)[2] == 0, 'definition: column ' .. vim.api.nvim_win_get_cursor(0)[2])

-- References to [2] fill the quickfix list: both citations and the definition.
vim.fn.setqflist({})
vim.api.nvim_win_set_cursor(0, { 2, 6 })
vim.lsp.buf.references()
check(vim.wait(5000, function() return #vim.fn.getqflist() == 3 end, 10),
  'references: ' .. vim.inspect(vim.fn.getqflist()))
local places = {}
for _, item in ipairs(vim.fn.getqflist()) do
  table.insert(places, item.lnum .. ':' .. item.col)
end
check(table.concat(places, ' ') == '1:8 2:6 5:1', 'references at ' .. table.concat(places, ' '))
vim.cmd('cclose')
vim.api.nvim_set_current_buf(bbuf)

-- Completion on "[": every defined note, in reading order, each writing its number and "]".
-- The position is just past the bracket, where the cursor stands in insert mode.
vim.api.nvim_buf_set_lines(bbuf, 2, 3, false, { 'See [' })
local after_bracket = { textDocument = vim.lsp.util.make_text_document_params(), position = { line = 2, character = 5 } }
-- The change reaches the server after the client's debounce.
local completion
for _ = 1, 50 do
  completion = request('textDocument/completion', after_bracket)
  if completion ~= nil then break end
  vim.wait(100)
end
local labels = {}
for _, item in ipairs(completion and completion.items or {}) do
  table.insert(labels, item.label .. '=' .. item.textEdit.newText)
end
check(table.concat(labels, ' ') == '2=2] 1=1]', 'completion: ' .. vim.inspect(completion))
vim.api.nvim_buf_set_lines(bbuf, 2, 3, false, { '' })
vim.wait(300)  -- past the debounce, so that the server has the line back as it was

-- "Insert a footnote here" at [2]: the new note goes after it and after its definition, takes
-- number 2, the one after moves up, and one undo takes it all back.
vim.o.undolevels = vim.o.undolevels  -- what came before is an undo step of its own
vim.api.nvim_win_set_cursor(0, { 1, 7 })
local params = vim.lsp.util.make_range_params()
params.context = { diagnostics = {} }
local insert
for _, action in ipairs(request('textDocument/codeAction', params) or {}) do
  if action.title == 'Insert a footnote here' then insert = action end
end
check(insert ~= nil, 'no "Insert a footnote here" action')
-- Neovim declares resolveSupport for the edit: the action comes without it, and is resolved
-- once chosen, as vim.lsp.buf.code_action() does.
check(insert == nil or insert.edit == nil, 'the action came with its edit: ' .. vim.inspect(insert))
if insert then insert = request('codeAction/resolve', insert) end
check(insert ~= nil and insert.edit ~= nil, 'the action was not resolved: ' .. vim.inspect(insert))
if insert and insert.edit then
  vim.lsp.util.apply_workspace_edit(insert.edit, vim.lsp.get_client_by_id(bid).offset_encoding)
  lines = vim.api.nvim_buf_get_lines(bbuf, 0, -1, false)
  check(table.concat(lines, '|') ==
    'A claim[1][2] and a café[3].|Again[1].||@footnote:|[1] Second note.|[2] |[3] First *note*.',
    'inserted: ' .. table.concat(lines, '|'))
  vim.cmd('normal! u')
  lines = vim.api.nvim_buf_get_lines(bbuf, 0, -1, false)
  check(table.concat(lines, '|') == table.concat(original, '|'), 'undone: ' .. table.concat(lines, '|'))
end

-- A Markdown buffer: its [^x] warned of by label, hover on [^7] without the block quote's marks,
-- and formatting that writes [^7] as the number its note shows.
local mpath = dir .. '/notes.md'
vim.fn.writefile({ 'Owls[^7] hunt[^x].', '', '> [^7]: Seven.', '>     More.' }, mpath)
vim.cmd('edit ' .. vim.fn.fnameescape(mpath))
local mbuf = vim.api.nvim_get_current_buf()
vim.bo[mbuf].filetype = 'markdown'
local mid = vim.lsp.start_client({
  cmd = { server },
  name = 'fnrenum',
  root_dir = dir,
  on_exit = function(code) table.insert(exits, code) end,
})
vim.lsp.buf_attach_client(mbuf, mid)
check(vim.wait(5000, function() return #vim.diagnostic.get(mbuf) > 0 end, 10), 'no Markdown diagnostics came')
local md = diagnostics(mbuf)
check(#md == 1 and md[1].message == 'reference [^x] names no footnote' and md[1].lnum == 0 and md[1].col == 13,
  'Markdown diagnostics: ' .. vim.inspect(md))
vim.api.nvim_win_set_cursor(0, { 1, 5 })
local manswers = vim.lsp.buf_request_sync(mbuf, 'textDocument/hover', vim.lsp.util.make_position_params(), 5000)
local mhover = manswers and manswers[mid] and manswers[mid].result
check(mhover ~= nil and mhover.contents.value:find('Seven.\nMore.', 1, true) ~= nil and
  mhover.contents.value:find('once renumbered', 1, true) ~= nil, 'Markdown hover: ' .. vim.inspect(mhover))
format_now()
local mlines = table.concat(vim.api.nvim_buf_get_lines(mbuf, 0, -1, false), '|')
check(mlines == 'Owls[^1] hunt[^x].||> [^1]: Seven.|>     More.', 'Markdown renumbered: ' .. mlines)

-- Stopping the clients: shutdown, then exit, and the server ends with 0.
vim.lsp.stop_client(vim.lsp.get_active_clients())
check(vim.wait(5000, function() return #exits == 4 end, 10), 'the servers did not exit')
for _, code in ipairs(exits) do
  check(code == 0, 'the server exited with ' .. tostring(code))
end

vim.fn.delete(dir, 'rf')
if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
