-- Starts mml2voz-lsp, the language server of mml2voz, for buffers of the filetype mml, through
-- Neovim's own client (Neovim 0.7 or later). One server serves every song of the session.
--
-- ftplugin/mml.lua calls attach() for each such buffer. setup() is optional and may come before
-- or after: it names the program and sets -r and -c, which the server applies at once:
--
--   require('mml2voz.lsp').setup({ cmd = { 'mml2voz-lsp' }, reverse = false, pass_comments = false })
--
-- Where the program is not found, nothing is started: :make with the compiler file still lists
-- the warnings of mml2voz -w.
local M = {}

local config = { cmd = { 'mml2voz-lsp' }, reverse = false, pass_comments = false }
local client_id = nil

-- The options as the server reads them, from its initialization and from the settings.
local function options()
  return { reverse = config.reverse, passComments = config.pass_comments }
end

local function running()
  local client = client_id and vim.lsp.get_client_by_id(client_id)
  if client and not client.is_stopped() then
    return client
  end
  return nil
end

function M.setup(opts)
  config = vim.tbl_extend('force', config, opts or {})
  local client = running()
  if client then
    client.notify('workspace/didChangeConfiguration', { settings = { mml2voz = options() } })
  end
end

-- Attaches the buffer (0 or nil: the current one) to the server, which is started when none
-- runs. Returns the client's id, or nil where the program is not found.
function M.attach(bufnr)
  if bufnr == nil or bufnr == 0 then
    bufnr = vim.api.nvim_get_current_buf()
  end
  if vim.fn.executable(config.cmd[1]) ~= 1 then
    return nil
  end
  if not running() then
    client_id = vim.lsp.start_client({
      name = 'mml2voz',
      cmd = config.cmd,
      init_options = options(),
      settings = { mml2voz = options() },
    })
  end
  if client_id then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
  return client_id
end

return M
