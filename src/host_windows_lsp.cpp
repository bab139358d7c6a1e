// The language server's standard streams on Windows, a part of the host: the standard handles,
// read and written through the system, so that nothing translates their bytes (the C library's
// text mode would turn every line feed written into CR LF and break each Content-Length).
#include <string>

#include "host_windows_state.h"
#include "lsp_stdio.h"

namespace mml2voz {
namespace lsp {
namespace stdio {

using windows_host::system_words;

void prepare() {}  // a write to a pipe whose reader has gone fails as it is

std::optional<std::size_t> read_input(char* into, std::size_t size, std::string& reason) {
  DWORD n = 0;
  const DWORD asked = static_cast<DWORD>(size < (1u << 30) ? size : 1u << 30);
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), into, asked, &n, nullptr)) return n;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return 0;  // the client closed its end of the pipe
  reason = system_words(error);
  return std::nullopt;
}

bool write_output(const char* data, std::size_t size, std::string& reason) {
  if (windows_host::write_all(GetStdHandle(STD_OUTPUT_HANDLE), data, size)) return true;
  reason = system_words(GetLastError());
  return false;
}

bool input_waiting() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  switch (GetFileType(in)) {
    case FILE_TYPE_PIPE: {
      DWORD available = 0;
      return PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) && available > 0;
    }
    case FILE_TYPE_DISK: return true;  // a file holds its bytes up to its end
    default: return false;             // a console: checked at once
  }
}

}  // namespace stdio
}  // namespace lsp
}  // namespace mml2voz
