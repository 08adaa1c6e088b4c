-- fnrenum-lsp for Neovim 0.11's vim.lsp.enable('fnrenum'): text and Markdown files, with the cursor put on
-- a new note after an insert. require('fnrenum').keys(buf) maps the keys of fnrenum-lsp(1).
local fnrenum = require("fnrenum")
local config = fnrenum.config()
config.filetypes = { "text", "markdown" }
config.root_markers = { ".git" }
return config
