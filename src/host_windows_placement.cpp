// The Windows host puts a run's outputs in place: every target is looked at, and then each
// temporary is renamed onto its target (ReplaceFileW over an existing file) or copied into it;
// or, for a run that failed, they are dropped.
#include <algorithm>
#include <vector>

#include "host_windows_state.h"

namespace mml2voz {
namespace windows_host {

namespace {

// Whether the target of `o` may still be put in place as it was planned at its open.
bool placeable(FileHost::State& h, const Output& o) {
  const DWORD attributes = GetFileAttributesW(o.target.c_str());
  const bool copied = o.kind == OutputKind::kAsideInTemporaryFolder;
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed(h);
    // Gone since: put there as a new file, which a copy cannot make in its folder.
    return !copied || failed_with(h, ERROR_FILE_NOT_FOUND);
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    return failed_with(h, ERROR_ACCESS_DENIED);
  // Held by a program since without sharing it, or denying now what placing needs.
  SystemTarget calls(o.target.c_str());
  bool as_copied = copied;
  const unsigned long error = windows::check_target(calls, false, as_copied);
  return error == 0 || failed_with(h, error);
}

// Makes sure of the room for `size` bytes in the file open on `to` (now `old` long, in the folder
// `folder`), so that a full disk fails the run before the old content is touched: reserved where
// the file system can, else counted among the free bytes of its volume (Wine's file systems
// reserve none).
bool room_for_copy(FileHost::State& h, HANDLE to, const std::wstring& folder, LARGE_INTEGER size,
                   LARGE_INTEGER old) {
  if (size.QuadPart <= old.QuadPart) return true;
  FILE_ALLOCATION_INFO room;
  room.AllocationSize = size;
  FILE_STANDARD_INFO held;
  const bool known = GetFileInformationByHandleEx(to, FileStandardInfo, &held, sizeof held);
  if (SetFileInformationByHandle(to, FileAllocationInfo, &room, sizeof room) &&
      GetFileInformationByHandleEx(to, FileStandardInfo, &held, sizeof held) &&
      held.AllocationSize.QuadPart >= size.QuadPart)
    return true;
  const LONGLONG had = known ? std::max(held.AllocationSize.QuadPart, old.QuadPart) : old.QuadPart;
  ULARGE_INTEGER free_bytes;
  if (!GetDiskFreeSpaceExW(folder.c_str(), &free_bytes, nullptr, nullptr)) return failed(h);
  if (had >= size.QuadPart || free_bytes.QuadPart >= static_cast<ULONGLONG>(size.QuadPart - had))
    return true;
  return failed_with(h, ERROR_DISK_FULL);
}

// Overwrites the target open on `to` with what `from` holds (`size` bytes), cuts it to that size
// and, with --sync, sends it to the disk.
bool copy_bytes(FileHost::State& h, HANDLE from, HANDLE to, LARGE_INTEGER size) {
  std::vector<char> block(kOutputBlock);
  for (;;) {
    DWORD k = 0;
    if (!ReadFile(from, block.data(), static_cast<DWORD>(block.size()), &k, nullptr))
      return failed(h);
    if (k == 0) break;
    if (!write_all(to, block.data(), k)) return failed(h);
  }
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile = size;
  return (SetFileInformationByHandle(to, FileEndOfFileInfo, &end, sizeof end) &&
          (!h.sync || FlushFileBuffers(to))) ||
         failed(h);
}

bool copy_into(FileHost::State& h, const Output& o) {
  const HANDLE from = CreateFileW(o.aside.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (!valid(from)) return failed(h);
  const HANDLE to = CreateFileW(o.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  if (!valid(to)) {
    failed(h);
    CloseHandle(from);
    return false;
  }
  LARGE_INTEGER size, old;
  bool ok = (GetFileSizeEx(from, &size) && GetFileSizeEx(to, &old)) || failed(h);
  const std::wstring folder = o.target.substr(0, o.target.find_last_of(L"\\/") + 1);
  ok = ok && room_for_copy(h, to, folder, size, old) && copy_bytes(h, from, to, size);
  CloseHandle(to);
  CloseHandle(from);
  if (ok) DeleteFileW(o.aside.c_str());
  return ok;
}

static_assert(windows::kErrorFileNotFound == ERROR_FILE_NOT_FOUND &&
                  windows::kErrorUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
                  windows::kErrorAccessDenied == ERROR_ACCESS_DENIED,
              "the codes that placing tells apart are the system's");

// A failure's code, never 0.
unsigned long error_code() {
  const DWORD e = GetLastError();
  return e ? e : ERROR_GEN_FAILURE;
}

bool place(FileHost::State& h, const Output& o) {
  const wchar_t* target = o.target.c_str();
  const wchar_t* aside = o.aside.c_str();
  switch (o.kind) {
    case OutputKind::kWrittenInPlace: return true;
    case OutputKind::kAsideInTemporaryFolder: return copy_into(h, o);
    case OutputKind::kAsideBesideTarget: break;
  }
  // A new file is renamed into place: one look-up of its name, which in a large folder is what
  // costs (the emulator's look-ups read the folder).
  if (MoveFileExW(aside, target, h.sync ? MOVEFILE_WRITE_THROUGH : 0)) return true;
  const DWORD error_of_move = GetLastError();
  if (error_of_move != ERROR_ALREADY_EXISTS && error_of_move != ERROR_FILE_EXISTS)
    return failed_with(h, error_of_move);
  const DWORD attributes = GetFileAttributesW(target);
  const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
  // ReplaceFileW keeps the ACL; the attributes it may leave, set here.
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (existed && kept) SetFileAttributesW(aside, kept);
  SystemPlacing calls(target, aside, h.sync);
  const unsigned long error = windows::place_beside(calls, existed);
  return error == 0 || failed_with(h, error);
}

void close_aside(FileHost::State& h) {
  if (h.out && h.out_aside) CloseHandle(h.out);
  if (h.out_aside) h.out = nullptr;
  h.out_aside = false;
}

}  // namespace

bool SystemPlacing::target_exists() {
  return GetFileAttributesW(target_) != INVALID_FILE_ATTRIBUTES;
}

unsigned long SystemPlacing::replace() {
  return ReplaceFileW(target_, aside_, nullptr, 0, nullptr, nullptr) ? 0 : error_code();
}

unsigned long SystemPlacing::move() {
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync_ ? MOVEFILE_WRITE_THROUGH : 0);
  return MoveFileExW(aside_, target_, flags) ? 0 : error_code();
}

unsigned long SystemTarget::open(bool for_deleting) {
  const DWORD access = GENERIC_WRITE | (for_deleting ? DELETE : 0);
  const HANDLE file = CreateFileW(target_, access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!valid(file)) return error_code();
  CloseHandle(file);
  return 0;
}

}  // namespace windows_host

using namespace windows_host;

Host::Placing FileHost::place_outputs(std::uint64_t& failed_at, std::uint64_t& placed) {
  State& h = *state_;
  close_aside(h);
  OutputsLocked locked;
  // With --sync each output was sent to the disk as it was closed (a failure there failed the
  // run). Every
  // target is looked at before the first is replaced: a folder put in the way, a file made
  // read-only, or one that a program holds now.
  failed_at = placed = 0;
  std::size_t k = 0;
  Output o;
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (!output_at(h, i, k, o)) {
      failed(h);
    } else if (o.kind == OutputKind::kWrittenInPlace || placeable(h, o)) {
      continue;
    }
    failed_at = i;
    drop_outputs(h, 0);
    return kNotPlaced;
  }
  for (std::uint64_t i = 0; i < h.count; ++i) {
    if (output_at(h, i, k, o) && place(h, o)) continue;
    failed_at = placed = i;
    drop_outputs(h, i);  // those not put in place
    return kNotPlaced;
  }
  drop_outputs(h, h.count);
  return kPlaced;
}

void FileHost::discard_outputs() {
  State& h = *state_;
  close_aside(h);
  OutputsLocked locked;
  drop_outputs(h, 0);
}

}  // namespace mml2voz
