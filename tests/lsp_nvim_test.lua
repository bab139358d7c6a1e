-- Neovim as the server's client: the editors' Lua file starts mml2voz-lsp for an mml buffer, and
-- Neovim's own client (UTF-16 positions) lists the warnings of `mml2voz -w` as its diagnostics,
-- at the same lines and byte columns, shows the hover texts and the tracks, and applies a quick
-- fix.
-- Run by lsp_nvim_check.sh, which sets MML2VOZ_LSP (the server), SONG (a song in CR LF lines
-- with characters outside ASCII) and EXPECTED (what `mml2voz -w` wrote for it).
local server, song, expected = os.getenv('MML2VOZ_LSP'), os.getenv('SONG'), os.getenv('EXPECTED')
local failures = 0

local function say(text)
  io.stdout:write(text .. '\n')
end

local function check(ok, what)
  if not ok then
    failures = failures + 1
    say('FAIL ' .. what)
  end
end

local function finish()
  say(failures == 0 and 'nvim: all checks passed' or ('nvim: ' .. failures .. ' checks failed'))
  vim.cmd(failures == 0 and 'qall!' or 'cquit! 1')
end

local ok, err = pcall(function()
  vim.cmd('filetype plugin on')
  local lsp = require('mml2voz.lsp')
  lsp.setup({ cmd = { server } })
  vim.cmd('edit ' .. vim.fn.fnameescape(song))
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo.fileformat == 'dos', 'the song is read with CR LF line ends')
  vim.bo.filetype = 'mml' -- the ftplugin attaches the buffer

  local exit_code
  vim.wait(10000, function()
    return #vim.lsp.get_active_clients() > 0
  end, 20)
  local client = vim.lsp.get_active_clients()[1]
  check(client ~= nil and client.name == 'mml2voz', 'the ftplugin started the server')
  if not client then
    return
  end
  client.config.on_exit = function(code)
    exit_code = code
  end

  -- The diagnostics, in Neovim's byte columns, as -w writes them.
  vim.wait(10000, function()
    return #vim.diagnostic.get(buf) > 0
  end, 20)
  local got = {}
  local list = vim.diagnostic.get(buf)
  table.sort(list, function(a, b)
    return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col)
  end)
  for _, d in ipairs(list) do
    check(d.severity == vim.diagnostic.severity.WARN, 'severity Warning: ' .. d.message)
    check(d.source == 'mml2voz', 'source mml2voz: ' .. d.message)
    -- The kind is the code, left out of the message.
    table.insert(got, string.format('song.mml:%d:%d: warning: %s [%s]', d.lnum + 1, d.col + 1,
      d.message, d.code))
  end
  local want = {}
  for line in io.lines(expected) do
    -- The count and the note on CR LF line ends are no diagnostics.
    if not line:match('^song%.mml: %d+ warnings?$') and not line:find(': note: this line ends with CR LF', 1, true) then
      table.insert(want, line)
    end
  end
  check(#want > 0, 'the song has warnings')
  check(table.concat(got, '\n') == table.concat(want, '\n'),
    'diagnostics:\n' .. table.concat(got, '\n') .. '\nexpected:\n' .. table.concat(want, '\n'))

  -- Hover where the cursor is (byte columns, which the client turns into UTF-16 units).
  local function hover_at(line, text)
    local col = vim.api.nvim_buf_get_lines(buf, line - 1, line, true)[1]:find(text, 1, true)
    vim.api.nvim_win_set_cursor(0, { line, col - 1 })
    local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover',
      vim.lsp.util.make_position_params(), 5000)
    local answer = answers and answers[client.id]
    return answer and answer.result and answer.result.contents.value
  end
  local hovers = {
    { 2, 'v40', 'volume `v40` on track 0\n\nwrites `"V", 320`\n\nwarning: \'v\' writes 320 '
      .. '(40 times 8 on track 0): a .db byte holds 0-255, the assembler stores 64' },
    { 2, 'c4', 'note `c4` on track 0\n\nwrites `4 , "C", 8`\n\n'
      .. 'plays C4, 261.626 Hz from beat 0 (0.000 s) of the first pass' },
    { 2, 'n', 'skipped on track 0\n\nwarning: skipped letter \'n\': not a command' },
    { 4, 'e', 'note `e` on track 1\n\nwrites `"E"`\n\n'
      .. 'plays E4, 329.628 Hz from beat 1 (0.500 s) of the first pass' },
  }
  for _, h in ipairs(hovers) do
    local value = hover_at(h[1], h[2])
    check(value == h[3], 'hover on ' .. h[2] .. ': ' .. vim.inspect(value))
  end

  local answers = vim.lsp.buf_request_sync(buf, 'textDocument/documentSymbol',
    { textDocument = vim.lsp.util.make_text_document_params(buf) }, 5000)
  local names = {}
  for _, s in ipairs((answers and answers[client.id] and answers[client.id].result) or {}) do
    table.insert(names, s.name .. '@' .. s.selectionRange.start.line)
  end
  check(table.concat(names, ' ') == 'track 0@0 track 1@2', 'symbols: ' .. table.concat(names, ' '))

  -- A change while typing: the mistyped letter fixed, its warning gone.
  vim.api.nvim_buf_set_text(buf, 1, vim.api.nvim_buf_get_lines(buf, 1, 2, true)[1]:find('n', 1, true) - 1,
    1, vim.api.nvim_buf_get_lines(buf, 1, 2, true)[1]:find('n', 1, true), { 'b' })
  local fixed = vim.wait(10000, function()
    return #vim.diagnostic.get(buf) == #want - 1
  end, 20)
  check(fixed, 'the fixed letter has no warning: ' .. #vim.diagnostic.get(buf))

  -- The quick fix of the stand-alone dot behind c, asked for and applied as Neovim does.
  local dot
  for _, d in ipairs(vim.lsp.diagnostic.get_line_diagnostics(buf, 2)) do
    if d.code == 'dot' then
      dot = d
    end
  end
  check(dot ~= nil, 'the dot has its diagnostic')
  if dot then
    answers = vim.lsp.buf_request_sync(buf, 'textDocument/codeAction', {
      textDocument = vim.lsp.util.make_text_document_params(buf),
      range = dot.range,
      context = { diagnostics = { dot }, only = { 'quickfix' } },
    }, 5000)
    local actions = (answers and answers[client.id] and answers[client.id].result) or {}
    check(#actions == 1 and actions[1].title == 'Dot the note: c4.' and actions[1].kind == 'quickfix',
      'the quick fix: ' .. vim.inspect(actions))
    if #actions == 1 then
      vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
      check(vim.api.nvim_buf_get_lines(buf, 2, 3, true)[1] == '\226\130\172 o c4. ',
        'the fixed line: ' .. vim.api.nvim_buf_get_lines(buf, 2, 3, true)[1])
      local gone = vim.wait(10000, function()
        return #vim.diagnostic.get(buf) == #want - 2
      end, 20)
      check(gone, 'the fixed dot has no warning: ' .. #vim.diagnostic.get(buf))
    end
  end

  vim.lsp.stop_client(client.id)
  vim.wait(10000, function()
    return exit_code ~= nil
  end, 20)
  check(exit_code == 0, 'the server ended with 0 after shutdown and exit: ' .. tostring(exit_code))
end)
check(ok, 'the test ran: ' .. tostring(err))
finish()
