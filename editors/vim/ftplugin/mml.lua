-- Neovim only (Vim reads no Lua ftplugin): the language server for this song, where Neovim's
-- client is new enough and mml2voz-lsp is installed.
if vim.fn.has('nvim-0.7') == 1 then
  require('mml2voz.lsp').attach(0)
end
