// What the files of the Windows host share: the host's state, the state the console's handler
// reads, and the calls one file makes of another. Nothing outside the host includes it but its
// tests of the system's calls.
#ifndef MML2VOZ_HOST_WINDOWS_STATE_H
#define MML2VOZ_HOST_WINDOWS_STATE_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>

#include "file_host.h"
#include "windows_rules.h"

namespace mml2voz {
namespace windows_host {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows names are UTF-16");

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

std::wstring wide(const std::string& s);
std::string narrow(const wchar_t* s, std::size_t n);
// The system's words for an error, without the line end that they come with.
std::string system_words(DWORD error);
// The full path of a name, in the form that reaches names longer than MAX_PATH too.
bool full_path(const std::string& name, std::wstring& full);
// Writes all n bytes, through short writes.
bool write_all(HANDLE h, const char* p, std::size_t n);

// Which file a handle is open on: its volume and its index there (128 bits, as the file systems
// with the widest ones have them).
struct FileId {
  unsigned long long volume = 0;
  unsigned long long index[2] = {0, 0};
  bool known = false;  // a file on a disk, whose identity could be read
};
FileId identify(HANDLE h, DWORD* attributes = nullptr);
// One file: the same index on the same volume. A volume that the system does not tell (0) is
// taken for the other's, so that the doubt refuses the output rather than destroy the input.
bool same(const FileId& a, const FileId& b);

// Where an output is written, and so how it is put in place.
enum class OutputKind {
  kWrittenInPlace,          // standard output, a device: nothing to place
  kAsideBesideTarget,       // renamed onto its target (ReplaceFileW over an existing file)
  kAsideInTemporaryFolder,  // the target is overwritten from it at the end
};

// An output and its temporary, by their full paths.
struct Output {
  std::uint64_t track = 0;
  OutputKind kind = OutputKind::kAsideBesideTarget;
  std::wstring target;
  std::wstring aside;
};

// Standard output or error as messages reach it: a console is written in UTF-16.
struct Stream {
  DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
  windows::ConsoleText text;
};

}  // namespace windows_host

struct FileHost::State {
  bool stdin_open = true;
  bool sync = false;    // --sync: each output is sent to the disk before it is put in place
  HANDLE in = nullptr;  // the input's handle; nullptr when none is open
  bool in_standard = false;
  bool in_folder = false;  // the input is a folder: opened, and no read succeeds
  windows_host::FileId in_id;
  windows::TextInput text;

  HANDLE out = nullptr;     // one output is open at a time
  bool out_aside = false;   // it is a temporary
  bool out_copied = false;  // in the temporary folder, copied into its target at the end
  bool out_standard = false;
  std::string reason;
  bool failed_in_spare = false;  // the call that failed was in the user's temporary folder
  std::string spare_folder;      // that folder, once a temporary was to be made there
  windows_host::Stream out_stream{STD_OUTPUT_HANDLE, {}}, err_stream{STD_ERROR_HANDLE, {}};

  // The outputs: tracks first to first + count - 1 are opened and neither placed nor dropped.
  // Each is the patterned one (its target named by `names`, its temporary beside it with the
  // run's tag) but for those in `unpatterned`, in track order: written in place, found through a
  // link, named with another tag, or copied. So the memory stays the same for any number of
  // tracks. The console's handler reads them, with the lock held.
  OutputNames names;
  bool standard = false;  // the one output is standard output
  std::wstring tag;       // the run's tag, in the names of its temporaries
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::deque<windows_host::Output> unpatterned;
};

namespace windows_host {

// The system's calls behind windows::place_beside, for the temporary `aside` beside `target`;
// with `sync` the rename is written through.
class SystemPlacing final : public windows::PlacingCalls {
 public:
  SystemPlacing(const wchar_t* target, const wchar_t* aside, bool sync)
      : target_(target), aside_(aside), sync_(sync) {}
  bool target_exists() override;
  unsigned long replace() override;
  unsigned long move() override;

 private:
  const wchar_t* target_;
  const wchar_t* aside_;
  bool sync_;
};

// The system's call behind windows::check_target, for the target `target`.
class SystemTarget final : public windows::TargetCalls {
 public:
  explicit SystemTarget(const wchar_t* target) : target_(target) {}
  unsigned long open(bool for_deleting) override;

 private:
  const wchar_t* target_;
};

// Keeps the system's reason for the call that failed; returns false.
inline bool failed_with(FileHost::State& h, DWORD error) {
  h.failed_in_spare = false;
  h.reason = system_words(error);
  return false;
}
inline bool failed(FileHost::State& h) { return failed_with(h, GetLastError()); }
// The same for a call in the user's temporary folder, where a copy's temporary goes: the failure
// is the folder's (see FileHost::failed_folder).
inline bool failed_in_spare(FileHost::State& h) {
  failed(h);
  h.failed_in_spare = true;
  return false;
}

// The lock over the outputs: held while they change and while they are put in place, so that
// the console's handler, which runs in a thread of its own, waits for that.
class OutputsLocked {
 public:
  OutputsLocked();
  ~OutputsLocked();
  OutputsLocked(const OutputsLocked&) = delete;
  OutputsLocked& operator=(const OutputsLocked&) = delete;
};
// The host whose outputs the console's handler removes; set and read with the lock held.
void watch_outputs(const FileHost::State* h);

// The `i`th output opened (from 0), patterned or unpatterned; `k` walks the unpatterned outputs: 0
// at the first call, each call after taking a higher i. False where its path cannot be made.
bool output_at(const FileHost::State& h, std::uint64_t i, std::size_t& k, Output& o);
// Removes the temporaries of outputs `from` to count - 1 and forgets every output; with the
// lock held.
void drop_outputs(FileHost::State& h, std::uint64_t from);

}  // namespace windows_host
}  // namespace mml2voz

#endif
