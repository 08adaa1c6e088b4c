-- fnrenum-lsp in Neovim 0.7 and later: require('fnrenum').setup() starts the server for text
-- files, with the keys of fnrenum-lsp(1) and the cursor put on a new note after an insert.
-- Copyright 2026 The fnrenum Authors. Licensed under the Apache License, Version 2.0.
local M = {}

-- The program `name`, as the plugin's Vim script finds it (autoload/fnrenum.vim): the one on
-- PATH, else the one `make build` left in the plugin's build folder; nil, with a message that
-- says which, when there is neither.
function M.program(name)
  local found = vim.fn["fnrenum#Program"](name)
  return found ~= "" and found or nil
end

-- After "Insert a footnote here" or "Add a definition", the server asks to show the new note's
-- line: the cursor goes to its end, where the note is written.
local function show_document(_, result, ctx)
  local buf = vim.uri_to_bufnr(result.uri)
  vim.fn.bufload(buf)
  vim.api.nvim_set_current_buf(buf)
  local at = result.selection and result.selection.start or { line = 0, character = 0 }
  local line = vim.api.nvim_buf_get_lines(buf, at.line, at.line + 1, false)[1] or ""
  local client = vim.lsp.get_client_by_id(ctx.client_id)
  local utf16 = not client or client.offset_encoding ~= "utf-8"
  local column = utf16 and vim.str_byteindex(line, at.character, true) or at.character
  vim.api.nvim_win_set_cursor(0, { at.line + 1, math.min(column, #line) })
  return { success = true }
end

M.handlers = { ["window/showDocument"] = show_document }

function M.capabilities()
  local capabilities = vim.lsp.protocol.make_client_capabilities()
  capabilities.window = capabilities.window or {}
  capabilities.window.showDocument = { support = true }
  return capabilities
end

-- The code actions for the character under the block cursor, so that Insert puts the note after
-- the word the cursor is on, or right after a mark it is on; on a space, before the space.
function M.code_action()
  local row, col = unpack(vim.api.nvim_win_get_cursor(0))
  local line = vim.api.nvim_get_current_line()
  local char = vim.fn.matchstr(line:sub(col + 1), "^.")
  if char == "" or char:match("^%s$") then return vim.lsp.buf.code_action() end
  local client
  for _, c in pairs(vim.lsp.get_clients and vim.lsp.get_clients({ bufnr = 0 }) or
      vim.lsp.buf_get_clients(0)) do
    if c.name == "fnrenum" then client = c end
  end
  -- Neovim adds one unit of the position encoding to the end unless 'selection' is exclusive.
  local last = col
  if vim.o.selection == "exclusive" then
    last = col + #char
  elseif client and client.offset_encoding == "utf-8" then
    last = col + #char - 1
  end
  if vim.fn.has("nvim-0.8") == 1 then
    return vim.lsp.buf.code_action({ range = { start = { row, col }, ["end"] = { row, last } } })
  end
  return vim.lsp.buf.range_code_action(nil, { row, col }, { row, last })
end

function M.format()
  if vim.fn.has("nvim-0.8") == 1 then return vim.lsp.buf.format({ name = "fnrenum" }) end
  return vim.lsp.buf.formatting_sync()
end

-- The keys of fnrenum-lsp(1), for a buffer the server is attached to.
function M.keys(buf)
  vim.bo[buf].omnifunc = "v:lua.vim.lsp.omnifunc"
  local function map(lhs, rhs) vim.keymap.set("n", lhs, rhs, { buffer = buf }) end
  map("K", vim.lsp.buf.hover)
  map("gd", vim.lsp.buf.definition)
  map("gr", vim.lsp.buf.references)
  map("<Leader>o", vim.lsp.buf.document_symbol)
  map("<Leader>a", M.code_action)
  map("<Leader>f", M.format)
  map("]d", vim.diagnostic.goto_next)
  map("[d", vim.diagnostic.goto_prev)
end

-- Omnifunc completion writes `N]` after a typed `[`; with a plugin that closes brackets, a `]`
-- already stood there, and the one left over goes.
local function drop_doubled_bracket()
  local item = vim.v.completed_item
  if type(item) ~= "table" or type(item.word) ~= "string" or not item.word:match("%]$") then
    return
  end
  local row, col = unpack(vim.api.nvim_win_get_cursor(0))
  local line = vim.api.nvim_get_current_line()
  if line:sub(col, col) == "]" and line:sub(col + 1, col + 1) == "]" then
    vim.api.nvim_buf_set_text(0, row - 1, col, row - 1, col + 1, { "" })
  end
end

-- The server's config, as vim.lsp.start and lsp/fnrenum.lua give it.
function M.config(opts)
  opts = opts or {}
  return {
    name = "fnrenum",
    cmd = opts.cmd or { M.program("fnrenum-lsp") },
    capabilities = M.capabilities(),
    handlers = M.handlers,
  }
end

-- Starts fnrenum-lsp for the buffers of `opts.filetypes` (default { "text", "markdown" }) as they open,
-- one server for them all, and maps the keys there unless `opts.keys` is false.
function M.setup(opts)
  opts = opts or {}
  local config = M.config(opts)
  if not config.cmd[1] then return end
  local client_id
  local group = vim.api.nvim_create_augroup("fnrenum", { clear = true })
  local function attach(buf)
    if vim.lsp.start then
      vim.lsp.start(vim.tbl_extend("force", config, { root_dir = vim.fn.getcwd() }), { bufnr = buf })
    else
      -- Neovim 0.7 has no vim.lsp.start: one client, and each buffer attached to it.
      if not (client_id and vim.lsp.get_client_by_id(client_id)) then
        client_id = vim.lsp.start_client(config)
      end
      vim.lsp.buf_attach_client(buf, client_id)
    end
    if opts.keys ~= false then M.keys(buf) end
    vim.api.nvim_create_autocmd("CompleteDone", { group = group, buffer = buf,
      callback = drop_doubled_bracket })
  end
  vim.api.nvim_create_autocmd("FileType", {
    group = group,
    pattern = opts.filetypes or { "text", "markdown" },
    callback = function(args) attach(args.buf) end,
  })
  -- The buffers already open when setup() runs.
  for _, buf in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(buf) and
        vim.tbl_contains(opts.filetypes or { "text", "markdown" }, vim.bo[buf].filetype) then
      attach(buf)
    end
  end
end

return M
