// The Windows host's input and standard streams, and the host itself: made, ended, and its
// reasons; with what its other files share (names in UTF-16, full paths, file identities).
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "host_windows_state.h"

namespace mml2voz {
namespace windows_host {

std::wstring wide(const std::string& s) {
  const std::u16string u = windows::to_utf16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* s, std::size_t n) {
  return windows::to_utf8(std::u16string(s, s + n));
}

std::string system_words(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string words = text ? narrow(text, n) : std::string();
  if (text) LocalFree(text);
  while (!words.empty() && std::strchr(" \t\r\n", words.back())) words.pop_back();
  if (words.empty()) words = "error " + std::to_string(error);
  return words;
}

// The full path of a name, in the form that reaches names longer than MAX_PATH too.
bool full_path(const std::string& name, std::wstring& full) {
  const std::wstring w = wide(name);
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  full.assign(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  // Folders take names of up to 247 units in the plain form; past that only "\\?\" reaches.
  if (full.size() >= 248 && full.compare(0, 2, L"\\\\") != 0) {
    full.insert(0, L"\\\\?\\");
  } else if (full.size() >= 248 && full.compare(0, 4, L"\\\\?\\") != 0 &&
             full.compare(0, 4, L"\\\\.\\") != 0) {
    full.replace(0, 2, L"\\\\?\\UNC\\");
  }
  return true;
}

FileId identify(HANDLE h, DWORD* attributes) {
  FileId id;
  if (!valid(h) || GetFileType(h) != FILE_TYPE_DISK) return id;
  BY_HANDLE_FILE_INFORMATION info;
  const bool have_info = GetFileInformationByHandle(h, &info);
  if (have_info && attributes) *attributes = info.dwFileAttributes;
  // The identity of file systems with 128-bit ids, and of handles that tell nothing else
  // (Wine's standard input from a file, whose volume it leaves 0).
  FILE_ID_INFO full;
  if (GetFileInformationByHandleEx(h, FileIdInfo, &full, sizeof full)) {
    id.volume = full.VolumeSerialNumber;
    std::memcpy(id.index, full.FileId.Identifier, sizeof id.index);
    id.known = true;
  } else if (have_info) {
    id.volume = info.dwVolumeSerialNumber;
    id.index[0] = static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    id.known = true;
  }
  return id;
}

// One file: the same index on the same volume. A volume that the system does not tell (0)
// is taken for the other's, so that the doubt refuses the output rather than destroy the input.
bool same(const FileId& a, const FileId& b) {
  return a.known && b.known && a.index[0] == b.index[0] && a.index[1] == b.index[1] &&
         (a.volume == b.volume || a.volume == 0 || b.volume == 0);
}

// Writes all n bytes, through short writes.
bool write_all(HANDLE h, const char* p, std::size_t n) {
  while (n) {
    DWORD k = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!WriteFile(h, p, ask, &k, nullptr)) return false;
    if (k == 0) return SetLastError(ERROR_WRITE_FAULT), false;
    p += k;
    n -= k;
  }
  return true;
}

}  // namespace windows_host

using namespace windows_host;

namespace {

bool is_standard(const char* name) { return std::strcmp(name, kStandardStream) == 0; }

}  // namespace

bool open_standard_descriptors() {
  bool stdin_open = true;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (valid(GetStdHandle(which))) continue;
    if (which == STD_INPUT_HANDLE) stdin_open = false;
    const HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (!valid(nul) || !SetStdHandle(which, nul)) ExitProcess(kExitStream);
  }
  return stdin_open;
}

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i], std::wcslen(argv[i])));
  return args;
}

FileHost::FileHost(bool stdin_open, bool sync) : state_(new State) {
  State& h = *state_;
  h.stdin_open = stdin_open;
  h.sync = sync;
  watch_outputs(&h);
}

FileHost::~FileHost() {
  State& h = *state_;
  discard_outputs();
  close_input();
  if (h.out && !h.out_standard) CloseHandle(h.out);
  watch_outputs(nullptr);
}

const char* FileHost::reason() const {
  return state_->reason.empty() ? nullptr : state_->reason.c_str();
}

bool FileHost::folder_exists(const std::string& folder) const {
  if (GetFileAttributesW(wide(folder).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

const char* FileHost::failed_folder(const char** variable) const {
  const State& h = *state_;
  if (!h.failed_in_spare) return nullptr;
  // GetTempPathW takes TMP, else TEMP, else the user's profile folder.
  wchar_t value[2];
  *variable = GetEnvironmentVariableW(L"TMP", value, 2)    ? "TMP"
              : GetEnvironmentVariableW(L"TEMP", value, 2) ? "TEMP"
                                                           : nullptr;
  return h.spare_folder.c_str();
}

std::size_t FileHost::last_part(const std::string& name) const { return windows::last_part(name); }

std::string FileHost::in_folder(const std::string& directory, const std::string& name) const {
  return windows::in_folder(directory, name);
}

bool FileHost::open_input(const char* name) {
  State& h = *state_;
  h.in_folder = false;
  if (is_standard(name)) {
    if (!h.stdin_open) return failed_with(h, ERROR_INVALID_HANDLE);
    h.in = GetStdHandle(STD_INPUT_HANDLE);
    h.in_standard = true;
  } else {
    std::wstring path;
    if (!full_path(name, path)) return failed(h);
    h.in = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (!valid(h.in)) {
      h.in = nullptr;
      const DWORD error = GetLastError();
      // A folder opens and then cannot be read, as on other systems, so that the messages are
      // the same.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        h.in_folder = true;
        return true;
      }
      return failed_with(h, error);
    }
  }
  h.in_id = identify(h.in);
  return true;
}

namespace {

long read_raw(FileHost::State& h, char* buf, std::size_t n) {
  if (h.in_folder) return failed_with(h, ERROR_ACCESS_DENIED), -1;
  DWORD k = 0;
  SetLastError(ERROR_SUCCESS);
  if (ReadFile(h.in, buf, static_cast<DWORD>(n), &k, nullptr)) {
    // Ctrl-C in a console's read ends it early: that is a failed read, not the end.
    DWORD mode;
    if (k == 0 && GetLastError() == ERROR_OPERATION_ABORTED && GetConsoleMode(h.in, &mode))
      return failed_with(h, ERROR_OPERATION_ABORTED), -1;
    return static_cast<long>(k);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is gone
  return failed_with(h, error), -1;
}

bool write_stream(FileHost::State& h, Stream& s, const char* text, std::size_t n) {
  const HANDLE out = GetStdHandle(s.which);
  DWORD mode;
  if (!GetConsoleMode(out, &mode)) return write_all(out, text, n) || failed(h);
  // A console takes characters: a character that a write cuts waits for the rest of it.
  const std::wstring chars = wide(s.text.whole(text, n));
  for (std::size_t at = 0; at < chars.size();) {
    DWORD k = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(chars.size() - at, 8192));
    if (!WriteConsoleW(out, chars.data() + at, ask, &k, nullptr) || k == 0) return failed(h);
    at += k;
  }
  return true;
}

}  // namespace

long FileHost::read_input(char* buf, std::size_t n) {
  State& h = *state_;
  return h.text.read(buf, n, [&h](char* p, std::size_t m) { return read_raw(h, p, m); });
}

void FileHost::close_input() {
  State& h = *state_;
  if (h.in && !h.in_standard) CloseHandle(h.in);
  h.in = nullptr;
  h.in_standard = false;
}

bool FileHost::is_standard_output(const char* name) {
  State& h = *state_;
  if (is_standard(name)) return h.standard = true;
  // Another name of standard output's own file, or the console it writes to.
  std::wstring path;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!full_path(name, path)) return false;
  DWORD mode;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring device = path.substr(path.find_last_of(L"\\") + 1);
    return h.standard =
               CompareStringOrdinal(device.c_str(), -1, L"CON", -1, TRUE) == CSTR_EQUAL ||
               CompareStringOrdinal(device.c_str(), -1, L"CONOUT$", -1, TRUE) == CSTR_EQUAL;
  }
  const HANDLE look = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!valid(look)) return false;
  h.standard = same(identify(look), identify(out));
  CloseHandle(look);
  return h.standard;
}

const char* FileHost::stream_kind(const std::string& name) const {
  std::wstring path;
  if (!full_path(name, path)) return nullptr;
  const HANDLE look = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!valid(look)) return nullptr;
  const FileId id = identify(look);
  const DWORD type = GetFileType(look);
  CloseHandle(look);
  if (same(id, identify(GetStdHandle(STD_OUTPUT_HANDLE)))) return "standard output";
  if (same(id, identify(GetStdHandle(STD_ERROR_HANDLE)))) return "standard error";
  return type == FILE_TYPE_CHAR ? "a device" : type == FILE_TYPE_PIPE ? "a pipe" : nullptr;
}

bool FileHost::say(const char* text, std::size_t n) {
  return write_stream(*state_, state_->out_stream, text, n);
}

bool FileHost::warn(const char* text, std::size_t n) {
  return write_stream(*state_, state_->err_stream, text, n);
}

}  // namespace mml2voz
