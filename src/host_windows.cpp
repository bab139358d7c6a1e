// The host of the real program on Windows. Every call goes straight to the system: the
// converter reads and writes in blocks of its own.
#include "host_windows.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "writer.h"

namespace mml2voz {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows names are UTF-16");

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The exit code of a console program that Ctrl-C has stopped.
constexpr UINT kStoppedByCtrlC = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// The longest last part of a name that NTFS and FAT take, in UTF-16 units.
constexpr std::size_t kLongestPart = 255;

std::wstring wide(const std::string& s) {
  const std::u16string u = windows::to_utf16(s);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(const wchar_t* s, std::size_t n) {
  return windows::to_utf8(std::u16string(s, s + n));
}

bool is_standard(const char* name) { return std::strcmp(name, kStandardStream) == 0; }

bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

// The temporaries that Ctrl-C removes: those from `first` on are neither put in place nor
// removed yet. The lock is held while they change and while outputs are put in place, so that
// the console's handler, which runs in a thread of its own, waits for that.
struct Asides {
  SRWLOCK lock = SRWLOCK_INIT;
  std::deque<std::wstring> names;
  std::size_t first = 0;
} g_asides;

class Held {
 public:
  Held() { AcquireSRWLockExclusive(&g_asides.lock); }
  ~Held() { ReleaseSRWLockExclusive(&g_asides.lock); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
  }
  // Kept until the process has ended: the main thread changes nothing more.
  AcquireSRWLockExclusive(&g_asides.lock);
  for (std::size_t i = g_asides.first; i < g_asides.names.size(); ++i)
    DeleteFileW(g_asides.names[i].c_str());  // opened to be shared for deleting: it goes
  TerminateProcess(GetCurrentProcess(), kStoppedByCtrlC);
  return TRUE;
}

// The system's words for an error, without the line end that they come with.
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

FileHost::FileId identify(HANDLE h, DWORD* attributes = nullptr) {
  FileHost::FileId id;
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
bool same(const FileHost::FileId& a, const FileHost::FileId& b) {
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

// A random tag for the names of temporaries: letters and digits, as a name that differs only in
// case is the same name.
constexpr std::size_t kTagSize = 6;
std::wstring random_tag() {
  static unsigned long long state = [] {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<unsigned long long>(t.QuadPart) ^
           static_cast<unsigned long long>(GetCurrentProcessId()) << 32 ^ GetTickCount64();
  }();
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  unsigned long long bits = state >> 16;
  std::wstring tag;
  for (std::size_t i = 0; i < kTagSize; ++i, bits /= 36)
    tag += L"0123456789abcdefghijklmnopqrstuvwxyz"[bits % 36];
  return tag;
}

// A track number as the writer spells it, in UTF-16.
std::wstring hex(unsigned long long v) {
  char digits[writer::kHexDigits];
  const std::size_t n = writer::hex(v, digits);
  return std::wstring(digits, digits + n);
}

// The temporary's name beside the target `base` of track `number`: "." base "." tag, or where
// that is too long for a name, "." the start of base "." tag "." the track number.
std::wstring aside_name(const std::wstring& base, const std::wstring& tag, std::uint64_t number) {
  if (1 + base.size() + 1 + kTagSize <= kLongestPart) return L"." + base + L"." + tag;
  const std::size_t keep = kLongestPart - (1 + 1 + kTagSize + 1 + 16);
  return L"." + base.substr(0, keep) + L"." + tag + L"." + hex(number);
}

// Creates the new file `folder` + name(tag) for writing, shared for deleting only, as `path`:
// named with the run's tag, or where that name is taken, with new tags until one is free.
// Published for the console's handler before the lock is let go. Fails as CreateFileW fails.
template <class Name>
HANDLE create_aside(const std::wstring& folder, const std::wstring& run_tag, Name name,
                    DWORD access, DWORD flags, std::wstring& path) {
  Held held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + name(attempt ? random_tag() : run_tag);
    const HANDLE h =
        CreateFileW(path.c_str(), access, FILE_SHARE_DELETE, nullptr, CREATE_NEW, flags, nullptr);
    if (valid(h)) {
      g_asides.names.push_back(path);
      return h;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);  // past the lock's release
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

// Where the file open on `h` really is, links and junctions followed, in the long form; empty
// where the system cannot tell.
std::wstring final_path(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = GetFinalPathNameByHandleW(h, &path[0], static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < path.size()) return path.substr(0, n);
    path.assign(n, L'\0');
  }
  return std::wstring();
}

// The length of the start of a character that the end of `s` cuts off, 0 when none is cut.
std::size_t cut_character(const std::string& s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? back : 0;
  }
  return 0;
}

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

void handle_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(narrow(argv[i], std::wcslen(argv[i])));
  return args;
}

FileHost::FileHost(bool stdin_open)
    : stdin_open_(stdin_open),
      tag_(random_tag()),
      out_stream_{STD_OUTPUT_HANDLE, {}},
      err_stream_{STD_ERROR_HANDLE, {}} {}

FileHost::~FileHost() {
  discard_outputs();
  close_input();
  if (out_ && !out_standard_) CloseHandle(out_);
}

bool FileHost::failed() { return failed_with(GetLastError()); }

bool FileHost::failed_with(unsigned long error) {
  reason_ = system_words(error);
  return false;
}

bool FileHost::open_input(const char* name) {
  in_folder_ = false;
  if (is_standard(name)) {
    if (!stdin_open_) return failed_with(ERROR_INVALID_HANDLE);
    in_ = GetStdHandle(STD_INPUT_HANDLE);
    in_standard_ = true;
  } else {
    std::wstring path;
    if (!full_path(name, path)) return failed();
    in_ = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (!valid(in_)) {
      in_ = nullptr;
      const DWORD error = GetLastError();
      // A folder opens and then cannot be read, as on other systems, so that the messages are
      // the same.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        in_folder_ = true;
        return true;
      }
      return failed_with(error);
    }
  }
  in_id_ = identify(in_);
  return true;
}

long FileHost::read_raw(char* buf, std::size_t n) {
  if (in_folder_) return failed_with(ERROR_ACCESS_DENIED), -1;
  DWORD k = 0;
  SetLastError(ERROR_SUCCESS);
  if (ReadFile(in_, buf, static_cast<DWORD>(n), &k, nullptr)) {
    // Ctrl-C in a console's read ends it early: that is a failed read, not the end.
    DWORD mode;
    if (k == 0 && GetLastError() == ERROR_OPERATION_ABORTED && GetConsoleMode(in_, &mode))
      return failed_with(ERROR_OPERATION_ABORTED), -1;
    return static_cast<long>(k);
  }
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;  // the writer is gone
  return failed_with(error), -1;
}

long FileHost::read_input(char* buf, std::size_t n) {
  return text_.read(buf, n, [this](char* p, std::size_t m) { return read_raw(p, m); });
}

void FileHost::close_input() {
  if (in_ && !in_standard_) CloseHandle(in_);
  in_ = nullptr;
  in_standard_ = false;
}

bool FileHost::is_standard_output(const char* name) {
  if (is_standard(name)) return standard_ = true;
  // Another name of standard output's own file, or the console it writes to.
  std::wstring path;
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (!full_path(name, path)) return false;
  DWORD mode;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring device = path.substr(path.find_last_of(L"\\") + 1);
    return standard_ = CompareStringOrdinal(device.c_str(), -1, L"CON", -1, TRUE) == CSTR_EQUAL ||
                       CompareStringOrdinal(device.c_str(), -1, L"CONOUT$", -1, TRUE) == CSTR_EQUAL;
  }
  const HANDLE look = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!valid(look)) return false;
  standard_ = same(identify(look), identify(out));
  CloseHandle(look);
  return standard_;
}

void FileHost::begin_outputs(const OutputNames& names) { names_ = names; }

int FileHost::open_output(std::uint64_t track) {
  out_aside_ = out_standard_ = false;
  // Opening the input for writing would destroy it before it is read.
  if (standard_ && !names_.split) {
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (same(in_id_, identify(h))) return kOpenIsInput;
    outputs_.push_back({{}, {}, Way::kInPlace, 0});
    out_ = h;
    out_standard_ = true;
    return 0;
  }
  Output o{{}, {}, Way::kMove, 0};
  if (!full_path(output_name(names_, track), o.target)) return failed(), kOpenFailed;
  unsigned long not_looked = ERROR_SUCCESS;
  bool exists = false;
  if (const int looked = look_at_target(o, exists, not_looked)) return looked;
  if (!exists && not_looked != ERROR_FILE_NOT_FOUND) return open_in_place(std::move(o), not_looked);
  if (exists) {
    // Opened for writing and deleting as ReplaceFileW will: a program that holds the file
    // without sharing it makes this fail now, with the old file untouched.
    HANDLE h = CreateFileW(o.target.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    o.way = Way::kReplace;
    if (!valid(h) && GetLastError() == ERROR_ACCESS_DENIED) {
      // It may be written but not replaced: overwritten from a copy at the end.
      h = CreateFileW(o.target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0,
                      nullptr);
      o.way = Way::kCopy;
    }
    if (!valid(h)) return failed(), kOpenFailed;
    CloseHandle(h);
  }
  return open_aside(std::move(o), track);
}

// What stands at the target, looked at without opening it for reading or writing: the input
// itself, a file, a folder, a device, or nothing.
int FileHost::look_at_target(Output& o, bool& exists, unsigned long& not_looked) {
  const HANDLE look = CreateFileW(o.target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  not_looked = valid(look) ? ERROR_SUCCESS : GetLastError();
  if (!valid(look)) return 0;
  const FileId id = identify(look, &o.attributes);
  // Found through the system: a link stays a link, and the file it leads to is replaced,
  // with its temporary beside it.
  if (id.known) {
    const std::wstring real = final_path(look);
    if (!real.empty()) o.target = real;
  }
  CloseHandle(look);
  if (same(in_id_, id)) return kOpenIsInput;
  exists = id.known;
  // A folder cannot be written, nor can a read-only file (which a user with the right to
  // write it all the same, such as root under Wine, must not replace either).
  if (exists && (o.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return failed_with(ERROR_ACCESS_DENIED), kOpenFailed;
  return 0;
}

// A device (NUL, CON, a pipe) is written in place; anything else that cannot be looked at
// fails here (a missing folder, say).
int FileHost::open_in_place(Output o, unsigned long not_looked) {
  const HANDLE h = CreateFileW(o.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (!valid(h)) return failed(), kOpenFailed;
  if (GetFileType(h) == FILE_TYPE_DISK) {  // a file that could not be looked at
    CloseHandle(h);
    return failed_with(not_looked), kOpenFailed;
  }
  o.way = Way::kInPlace;
  outputs_.push_back(std::move(o));
  out_ = h;
  return 0;
}

// The temporary of output `o`: beside its target, or for a copy in the user's temporary folder.
int FileHost::open_aside(Output o, std::uint64_t track) {
  // A full path: its last part begins behind its last separator.
  const std::size_t part = o.target.find_last_of(L"\\/") + 1;
  const std::wstring folder = o.target.substr(0, part), base = o.target.substr(part);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (o.way != Way::kCopy) {
    const auto name = [&](const std::wstring& tag) { return aside_name(base, tag, track); };
    h = create_aside(folder, tag_, name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL, o.aside);
    if (!valid(h)) {
      // A folder that lets no file be made: a new target cannot be made there either.
      if (o.way == Way::kMove || GetLastError() != ERROR_ACCESS_DENIED)
        return failed(), kOpenFailed;
      o.way = Way::kCopy;
    }
  }
  if (o.way == Way::kCopy) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return failed(), kOpenFailed;
    const auto name = [&](const std::wstring& tag) {
      return L"mml2voz-" + tag + L"-" + hex(track) + L".tmp";
    };
    h = create_aside(std::wstring(temp, n), tag_, name, GENERIC_READ | GENERIC_WRITE,
                     FILE_ATTRIBUTE_TEMPORARY, o.aside);
    if (!valid(h)) return failed(), kOpenFailed;
  }
  outputs_.push_back(std::move(o));
  out_ = h;
  out_aside_ = true;
  return 0;
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  return write_all(out_, data, n) || failed();
}

bool FileHost::close_output(int) {
  const HANDLE h = out_;
  out_ = nullptr;
  if (out_standard_) return true;
  // What is put in place by a rename is on the disk before it, so that no crash leaves a part
  // of it under the target's name. A copy's target is sent to the disk after the copy.
  bool ok = true;
  if (out_aside_ && outputs_.back().way != Way::kCopy) ok = FlushFileBuffers(h) || failed();
  out_aside_ = false;
  return (CloseHandle(h) || failed()) && ok;
}

void FileHost::close_aside() {
  if (out_ && out_aside_) CloseHandle(out_);
  if (out_aside_) out_ = nullptr;
  out_aside_ = false;
}

bool FileHost::placeable(const Output& o) {
  const DWORD attributes = GetFileAttributesW(o.target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
    // Gone since: put there as a new file, which a copy cannot make in its folder.
    return o.way != Way::kCopy || failed_with(ERROR_FILE_NOT_FOUND);
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    return failed_with(ERROR_ACCESS_DENIED);
  // Held by a program since, without sharing it.
  const DWORD access = GENERIC_WRITE | (o.way == Way::kCopy ? 0 : DELETE);
  const HANDLE h =
      CreateFileW(o.target.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!valid(h)) return failed();
  CloseHandle(h);
  return true;
}

bool FileHost::place(const Output& o) {
  const wchar_t* target = o.target.c_str();
  const wchar_t* aside = o.aside.c_str();
  const DWORD move = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  switch (o.way) {
    case Way::kInPlace: return true;
    case Way::kMove: return MoveFileExW(aside, target, move) || failed();
    case Way::kCopy: return copy_into(o);
    case Way::kReplace: break;
  }
  // ReplaceFileW keeps the ACL; the attributes it may leave, set here.
  const DWORD kept = o.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (kept) SetFileAttributesW(aside, kept);
  if (ReplaceFileW(target, aside, nullptr, 0, nullptr, nullptr)) return true;
  const DWORD error = GetLastError();
  // Removed during the run: the output is a new file.
  if (error == ERROR_FILE_NOT_FOUND && GetFileAttributesW(target) == INVALID_FILE_ATTRIBUTES)
    return MoveFileExW(aside, target, move) || failed();
  // The old file is gone and the new one still aside: it goes in place as a new file.
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT && MoveFileExW(aside, target, move)) return true;
  return failed_with(error);
}

bool FileHost::copy_into(const Output& o) {
  const HANDLE from = CreateFileW(o.aside.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (!valid(from)) return failed();
  const HANDLE to = CreateFileW(o.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (!valid(to)) {
    failed();
    CloseHandle(from);
    return false;
  }
  bool ok = true;
  LARGE_INTEGER size, old;
  if (!GetFileSizeEx(from, &size) || !GetFileSizeEx(to, &old)) ok = failed();
  // The room first, so that a full disk fails the run before the old content is touched.
  // Where the file system cannot reserve it, the file is made long enough instead (and made
  // short again if that fails).
  if (ok && size.QuadPart > old.QuadPart) {
    FILE_ALLOCATION_INFO room;
    room.AllocationSize = size;
    if (!SetFileInformationByHandle(to, FileAllocationInfo, &room, sizeof room)) {
      FILE_END_OF_FILE_INFO end;
      end.EndOfFile = size;
      if (!SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end)) {
        ok = failed();
        end.EndOfFile = old;
        SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end);
      }
    }
  }
  std::vector<char> block(ok ? kOutputBlock : 0);
  while (ok) {
    DWORD k = 0;
    if (!ReadFile(from, block.data(), static_cast<DWORD>(block.size()), &k, nullptr)) {
      ok = failed();
    } else if (k == 0) {
      break;
    } else if (!write_all(to, block.data(), k)) {
      ok = failed();
    }
  }
  if (ok) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile = size;
    ok = (SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end) &&
          FlushFileBuffers(to)) ||
         failed();
  }
  CloseHandle(to);
  CloseHandle(from);
  if (ok) DeleteFileW(o.aside.c_str());
  return ok;
}

Host::Placing FileHost::place_outputs(std::uint64_t& failed_at, std::uint64_t& placed) {
  close_aside();
  Held held;
  // Each output was sent to the disk as it was closed (a failure there failed the run). Every
  // target is looked at before the first is replaced: a folder put in the way, a file made
  // read-only, or one that a program holds now.
  failed_at = placed = 0;
  Placing done = kPlaced;
  for (std::size_t i = 0; i < outputs_.size() && done == kPlaced; ++i) {
    if (outputs_[i].way != Way::kInPlace && !placeable(outputs_[i])) {
      failed_at = i;
      done = kNotPlaced;
    }
  }
  for (std::size_t i = 0; i < outputs_.size() && done == kPlaced; ++i) {
    if (outputs_[i].way == Way::kInPlace) continue;
    if (!place(outputs_[i])) {
      failed_at = placed = i;
      done = kNotPlaced;
      break;
    }
    ++g_asides.first;  // in place: the handler's no more
  }
  // Those not put in place are dropped.
  for (std::size_t i = g_asides.first; i < g_asides.names.size(); ++i)
    DeleteFileW(g_asides.names[i].c_str());
  g_asides.names.clear();
  g_asides.first = 0;
  outputs_.clear();
  return done;
}

void FileHost::discard_outputs() {
  close_aside();
  Held held;
  for (std::size_t i = g_asides.first; i < g_asides.names.size(); ++i)
    DeleteFileW(g_asides.names[i].c_str());
  g_asides.names.clear();
  g_asides.first = 0;
  outputs_.clear();
}

bool FileHost::write_stream(Stream& s, const char* text, std::size_t n) {
  const HANDLE h = GetStdHandle(s.which);
  DWORD mode;
  if (!GetConsoleMode(h, &mode)) return write_all(h, text, n) || failed();
  // A console takes characters: a character that a write cuts waits for the rest of it.
  std::string bytes = s.carry + std::string(text, n);
  const std::size_t cut = cut_character(bytes);
  s.carry = bytes.substr(bytes.size() - cut);
  bytes.resize(bytes.size() - cut);
  const std::wstring chars = wide(bytes);
  for (std::size_t at = 0; at < chars.size();) {
    DWORD k = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(chars.size() - at, 8192));
    if (!WriteConsoleW(h, chars.data() + at, ask, &k, nullptr) || k == 0) return failed();
    at += k;
  }
  return true;
}

bool FileHost::folder_exists(const std::string& folder) const {
  if (GetFileAttributesW(wide(folder).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

bool FileHost::say(const char* text, std::size_t n) { return write_stream(out_stream_, text, n); }

bool FileHost::warn(const char* text, std::size_t n) { return write_stream(err_stream_, text, n); }

}  // namespace mml2voz
