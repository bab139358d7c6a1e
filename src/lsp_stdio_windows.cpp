// The language server's standard streams on Windows: the standard handles, read and written
// through the system, so that nothing translates their bytes (the C library's text mode would
// turn every line feed written into CR LF and break each Content-Length).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>

#include "lsp_stdio.h"
#include "windows_rules.h"

namespace mml2voz {
namespace lsp {
namespace stdio {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows names are UTF-16");

// The system's words for an error, without the line end that they come with.
std::string system_words(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string words;
  if (text) {
    words = windows::to_utf8(std::u16string(reinterpret_cast<const char16_t*>(text), n));
    LocalFree(text);
  }
  while (!words.empty() && std::strchr(" \t\r\n", words.back())) words.pop_back();
  if (words.empty()) words = "error " + std::to_string(error);
  return words;
}

// The most bytes one call reads or writes.
constexpr std::size_t kMostPerCall = 1u << 30;

}  // namespace

void prepare() {}  // a write to a pipe whose reader has gone fails as it is

std::optional<std::size_t> read_input(char* into, std::size_t size, std::string& reason) {
  DWORD n = 0;
  const DWORD asked = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), into, asked, &n, nullptr)) return n;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return 0;  // the client closed its end of the pipe
  reason = system_words(error);
  return std::nullopt;
}

bool write_output(const char* data, std::size_t size, std::string& reason) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD n = 0;
    const DWORD asked = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
    if (!WriteFile(out, data, asked, &n, nullptr)) {
      reason = system_words(GetLastError());
      return false;
    }
    if (n == 0) {
      reason = "closed";
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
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
