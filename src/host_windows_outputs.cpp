// The Windows host's outputs as a run opens, writes and closes them: each target looked at, its
// temporary made beside it (or in the user's temporary folder, to be copied into it at the end),
// and the console's handler that removes the temporaries.
#include <cstring>

#include "host_windows_state.h"
#include "writer.h"

namespace mml2voz {
namespace windows_host {

namespace {

// The exit code of a console program that Ctrl-C has stopped.
constexpr UINT kStoppedByCtrlC = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// The longest last part of a name that NTFS and FAT take, in UTF-16 units.
constexpr std::size_t kLongestPart = 255;
constexpr std::size_t kTagSize = 6;

SRWLOCK g_lock = SRWLOCK_INIT;
const FileHost::State* g_watched = nullptr;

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
  AcquireSRWLockExclusive(&g_lock);
  if (g_watched) {
    std::size_t k = 0;
    Output o;
    for (std::uint64_t i = 0; i < g_watched->count; ++i)
      if (output_at(*g_watched, i, k, o) && o.kind != OutputKind::kWrittenInPlace)
        DeleteFileW(o.aside.c_str());  // opened to be shared for deleting: it goes
  }
  TerminateProcess(GetCurrentProcess(), kStoppedByCtrlC);
  return TRUE;
}

// A random tag for the names of temporaries: letters and digits, as a name that differs only in
// case is the same name.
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

// Where the last part of a full path begins: behind its last separator.
std::size_t last_part_of(const std::wstring& path) { return path.find_last_of(L"\\/") + 1; }

// Track `track`'s output as the run's names give it: its target's full path, and its temporary
// beside it, named with the run's tag.
bool patterned(const FileHost::State& h, std::uint64_t track, Output& o) {
  o.track = track;
  o.kind = OutputKind::kAsideBesideTarget;
  if (!full_path(output_name(h.names, track), o.target)) return false;
  const std::size_t part = last_part_of(o.target);
  o.aside = o.target.substr(0, part) + aside_name(o.target.substr(part), h.tag, track);
  return true;
}

// A full path without its "\\?\" form, to compare with another.
std::wstring plain_form(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

// Creates the new file `folder` + name(tag) for writing, shared for deleting only, as o.aside:
// named with the run's tag, or where that name is taken, with new tags until one is free. The
// output is counted, and kept as an unpatterned one unless it is `as_patterned` and took the run's
// tag, before the lock is let go. Fails as CreateFileW fails.
template <class Name>
HANDLE create_aside(FileHost::State& h, Output& o, bool as_patterned, const std::wstring& folder,
                    Name name, DWORD access, DWORD flags) {
  OutputsLocked locked;
  for (int attempt = 0; attempt < 100; ++attempt) {
    o.aside = folder + name(attempt ? random_tag() : h.tag);
    const HANDLE file = CreateFileW(o.aside.c_str(), access, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                    flags, nullptr);
    if (valid(file)) {
      if (!as_patterned || attempt > 0) h.unpatterned.push_back(o);
      ++h.count;
      return file;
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

// Where the file open on `file` really is, links and junctions followed, in the long form; empty
// where the system cannot tell.
std::wstring final_path(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    const DWORD n = GetFinalPathNameByHandleW(file, &path[0], static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < path.size()) return path.substr(0, n);
    path.assign(n, L'\0');
  }
  return std::wstring();
}

// An output written where it is, counted and kept as an unpatterned one.
void publish_in_place(FileHost::State& h, Output o) {
  OutputsLocked locked;
  o.kind = OutputKind::kWrittenInPlace;
  h.unpatterned.push_back(std::move(o));
  ++h.count;
}

// What stands at the target, looked at without opening it for reading or writing: the input
// itself, a file, a folder, a device, or nothing. 0, or the open's failure.
int look_at_target(FileHost::State& h, Output& o, bool& exists, DWORD& not_looked) {
  const HANDLE look = CreateFileW(o.target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  not_looked = valid(look) ? ERROR_SUCCESS : GetLastError();
  if (!valid(look)) return 0;
  DWORD attributes = 0;
  const FileId id = identify(look, &attributes);
  // Found through the system: a link stays a link, and the file it leads to is replaced,
  // with its temporary beside it.
  if (id.known) {
    const std::wstring real = final_path(look);
    if (!real.empty() && plain_form(real) != plain_form(o.target)) o.target = real;
  }
  CloseHandle(look);
  if (same(h.in_id, id)) return Host::kOpenIsInput;
  exists = id.known;
  // A folder cannot be written, nor can a read-only file (which a user with the right to
  // write it all the same, such as root under Wine, must not replace either).
  if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
    return failed_with(h, ERROR_ACCESS_DENIED), Host::kOpenFailed;
  return 0;
}

// Whether the existing target is the file that standard error writes to: replaced, the run's
// own messages would go to a file that no longer has the name.
bool is_standard_error(const Output& o) {
  const HANDLE look = CreateFileW(o.target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!valid(look)) return false;
  const bool is = same(identify(look), identify(GetStdHandle(STD_ERROR_HANDLE)));
  CloseHandle(look);
  return is;
}

// A device (NUL, CON, a pipe) is written in place; anything else that cannot be looked at
// fails here (a missing folder, say).
int open_in_place(FileHost::State& h, Output o, DWORD not_looked) {
  const HANDLE file =
      CreateFileW(o.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (!valid(file)) return failed(h), Host::kOpenFailed;
  if (GetFileType(file) == FILE_TYPE_DISK) {  // a file that could not be looked at
    CloseHandle(file);
    return failed_with(h, not_looked), Host::kOpenFailed;
  }
  publish_in_place(h, std::move(o));
  h.out = file;
  return 0;
}

// An existing target is opened for writing and deleting as ReplaceFileW will: a program that
// holds the file without sharing it makes this fail now, with the old file untouched. One that
// may be written but not replaced is overwritten from a copy at the end. False where it cannot
// be written.
bool check_existing(FileHost::State& h, Output& o) {
  SystemTarget calls(o.target.c_str());
  bool copied = false;
  const unsigned long error = windows::check_target(calls, true, copied);
  if (copied) o.kind = OutputKind::kAsideInTemporaryFolder;
  return error == 0 || failed_with(h, error);
}

// The temporary of output `o`: beside its target, or for a copy in the user's temporary folder.
// `as_patterned`: its target is the one the run's names give.
int open_aside(FileHost::State& h, Output o, bool exists, bool as_patterned) {
  const std::size_t part = last_part_of(o.target);
  const std::wstring folder = o.target.substr(0, part), base = o.target.substr(part);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (o.kind == OutputKind::kAsideBesideTarget) {
    const auto name = [&](const std::wstring& tag) { return aside_name(base, tag, o.track); };
    file = create_aside(h, o, as_patterned, folder, name, GENERIC_WRITE, FILE_ATTRIBUTE_NORMAL);
    if (!valid(file)) {
      // A folder that lets no file be made: a new target cannot be made there either.
      if (!exists || GetLastError() != ERROR_ACCESS_DENIED) return failed(h), Host::kOpenFailed;
      o.kind = OutputKind::kAsideInTemporaryFolder;
    }
  }
  if (o.kind == OutputKind::kAsideInTemporaryFolder) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return failed(h), Host::kOpenFailed;
    h.spare_folder = narrow(temp, n);
    const auto name = [&](const std::wstring& tag) {
      return L"mml2voz-" + tag + L"-" + hex(o.track) + L".tmp";
    };
    file = create_aside(h, o, false, std::wstring(temp, n), name, GENERIC_READ | GENERIC_WRITE,
                        FILE_ATTRIBUTE_TEMPORARY);
    if (!valid(file)) return failed_in_spare(h), Host::kOpenFailed;
    h.out_copied = true;
  }
  h.out = file;
  h.out_aside = true;
  return 0;
}

}  // namespace

OutputsLocked::OutputsLocked() { AcquireSRWLockExclusive(&g_lock); }
OutputsLocked::~OutputsLocked() { ReleaseSRWLockExclusive(&g_lock); }

void watch_outputs(const FileHost::State* h) {
  OutputsLocked locked;
  g_watched = h;
}

bool output_at(const FileHost::State& h, std::uint64_t i, std::size_t& k, Output& o) {
  if (i == 0) k = 0;
  const std::uint64_t track = h.first + i;
  while (k < h.unpatterned.size() && h.unpatterned[k].track < track) ++k;
  if (k < h.unpatterned.size() && h.unpatterned[k].track == track) {
    o = h.unpatterned[k];
    return true;
  }
  return patterned(h, track, o);
}

void drop_outputs(FileHost::State& h, std::uint64_t from) {
  std::size_t k = 0;
  Output o;
  for (std::uint64_t i = from; i < h.count; ++i)
    if (output_at(h, i, k, o) && o.kind != OutputKind::kWrittenInPlace)
      DeleteFileW(o.aside.c_str());
  h.unpatterned.clear();
  h.count = 0;
}

}  // namespace windows_host

using namespace windows_host;

void handle_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void FileHost::begin_outputs(const OutputNames& names) {
  State& h = *state_;
  h.names = names;
  h.tag = random_tag();
}

int FileHost::open_output(std::uint64_t track) {
  State& h = *state_;
  h.out_aside = h.out_standard = h.out_copied = false;
  if (h.count == 0) h.first = track;
  // Opening the input for writing would destroy it before it is read.
  if (h.standard && !h.names.split) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (same(h.in_id, identify(out))) return kOpenIsInput;
    Output o;
    o.track = track;
    publish_in_place(h, std::move(o));
    h.out = out;
    h.out_standard = true;
    return 0;
  }
  Output o;
  if (!patterned(h, track, o)) return failed(h), kOpenFailed;
  const std::wstring named = o.target;
  DWORD not_looked = ERROR_SUCCESS;
  bool exists = false;
  if (const int looked = look_at_target(h, o, exists, not_looked)) return looked;
  if (exists && is_standard_error(o)) {
    publish_in_place(h, std::move(o));
    h.out = GetStdHandle(STD_ERROR_HANDLE);
    h.out_standard = true;
    return 0;
  }
  if (!exists && not_looked != ERROR_FILE_NOT_FOUND)
    return open_in_place(h, std::move(o), not_looked);
  if (exists && !check_existing(h, o)) return kOpenFailed;
  const bool as_patterned = o.target == named;
  return open_aside(h, std::move(o), exists, as_patterned);
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  State& h = *state_;
  return write_all(h.out, data, n) || (h.out_copied ? failed_in_spare(h) : failed(h));
}

bool FileHost::close_output(int) {
  State& h = *state_;
  const HANDLE file = h.out;
  h.out = nullptr;
  if (h.out_standard) return true;
  // With --sync what is put in place by a rename is on the disk before it, so that no crash
  // leaves a part of it under the target's name. A copy's target is sent to the disk after the
  // copy.
  bool ok = true;
  if (h.sync && h.out_aside && !h.out_copied) ok = FlushFileBuffers(file) || failed(h);
  h.out_aside = false;
  return (CloseHandle(file) || failed(h)) && ok;
}

}  // namespace mml2voz
