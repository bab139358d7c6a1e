// What the files of the POSIX host share: the state the signal handler reads (the names'
// pattern and the outputs made otherwise), the host's own state, and the calls one file makes
// of another. Nothing outside the host includes it.
#ifndef MML2VOZ_HOST_POSIX_STATE_H
#define MML2VOZ_HOST_POSIX_STATE_H

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file_host.h"

namespace mml2voz {
namespace posix_host {

// ---- What the signal handler finds ------------------------------------------------------------
//
// The temporaries are found from the names' pattern and a count, not from a list, so that the
// memory of a run stays the same for any number of tracks: track t's temporary in the folder of
// the pattern is named from the track's file name and the run's random tag. Outputs that are
// made otherwise (written in place, beside the file a link leads to, copied at the end) are
// "unpatterned" and kept in a short array. The handler may run at any point: the pattern is set
// before the first temporary exists, a count takes in a temporary before it is made (a signal in
// between finds nothing to remove), and the array only grows or changes with the signals held.

constexpr std::size_t kNameMax = 255;  // the longest name a temporary gets
constexpr std::size_t kTagSize = 6;

struct Pattern {
  int dir = -1;           // the folder of the names
  const char* head = "";  // the part of the names' head behind its folder
  std::size_t head_size = 0;
  const char* tail = "";
  std::size_t tail_size = 0;
  bool split = false;
  char tag[kTagSize + 1] = {};
};
extern Pattern g_pattern;
// Tracks first to first + count - 1 are opened, or the last of them is being made: each may have
// a temporary named from the pattern, but for those in the array of unpatterned outputs.
extern std::atomic<std::uint64_t> g_first;
extern std::atomic<std::uint64_t> g_count;

enum OutputKind : int {
  kPatterned,        // a temporary in the pattern's folder, named from the pattern
  kWrittenInPlace,   // written where it is (standard output, a device, a pipe): nothing to place
  kAsideNamedAlone,  // a temporary named on its own, beside the target, in `dir`
  kCopiedIn,  // a temporary in the system's temporary folder, copied into `target` at the end
};

// An output made otherwise than from the pattern; plain data, copied as the array grows.
struct UnpatternedOutput {
  std::uint64_t track = 0;
  int kind = kWrittenInPlace;
  int folder = -1;  // kAsideNamedAlone, and a created file: the folder's index in the host's table
  int dir = -1;     // and its descriptor
  int target = -1;  // kCopiedIn: the target, open for writing
  int temp = -1;    // kCopiedIn: the temporary
  std::uint64_t size = 0;  // kCopiedIn: what the temporary holds
  // kCopiedIn: the target is a link that led nowhere at the open; its file is made through the link
  // (target) when the outputs are placed.
  bool dangling = false;
  // The target was created through a link that led nowhere: a run that fails removes it (if it
  // is still that file, and empty).
  bool created = false;
  dev_t dev = 0;
  ino_t ino = 0;
  char temp_name[kNameMax + 1] = {};  // kAsideNamedAlone
  char base[kNameMax + 1] = {};       // kAsideNamedAlone, created: the target's name in `dir`
};
extern UnpatternedOutput* volatile g_unpatterned;
extern std::atomic<std::size_t> g_unpatterned_count;

// Signals held back while the published state or the targets change.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Adds an unpatterned output to the array; with the signals held.
void publish(const UnpatternedOutput& e);
// The name of track t's file in the pattern's folder, at out (kNameMax + 1 bytes), ended by 0;
// its size, which is more than kNameMax when it is too long to be a name.
std::size_t pattern_base(char* out, std::uint64_t t);
// The temporary's name for the target `base` (n bytes) of track t, at out (kNameMax + 1 bytes):
// "." base "." tag, or where that is too long, "." the start of base "." tag "." t.
void temp_name(char* out, const char* base, std::size_t n, const char* tag, std::uint64_t t);
// A new random tag at `tag` (kTagSize + 1 bytes).
void random_tag(char* tag);
// Removes a file created through a link that led nowhere, if it is still that file and empty.
void remove_created(const UnpatternedOutput& e);
// Removes every temporary of the run, and the files it created. Safe in a signal handler.
void remove_temporaries();

// What the current output is; kStdoutOrStderr: standard output or error, never closed.
enum CurrentOutput : int { kNone, kStdoutOrStderr, kOutputInPlace, kOutputTemp, kOutputCopy };

// A folder of targets, held open from its first output on.
struct Folder {
  int fd = -1;
  bool readable = false;  // opened for reading, which syncing it needs
  dev_t dev = 0;
  ino_t ino = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  int default_acl = -1;  // whether new files in it get an access control list: 1, 0, -1 unknown
  bool renamed = false;  // a temporary was renamed in it
};

// Writes all n bytes, through short writes and interruptions.
bool write_all(int fd, const char* p, std::size_t n);

inline bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A sync that the file system cannot do counts as done: nothing more can be.
inline bool synced(int result) {
  return result == 0 || errno == EINVAL || errno == EROFS || errno == ENOSYS || errno == EOPNOTSUPP;
}

void close_if_open(int& fd);

}  // namespace posix_host

struct FileHost::State {
  bool stdin_open = true;
  mode_t new_mode = 0644;  // of a new file without a default ACL: 0666 less the umask
  uid_t euid = 0;
  gid_t egid = 0;
  const char* reason = nullptr;
  bool failed_in_spare = false;  // the call that failed was on a temporary in spare_folder()

  int in = -1;
  bool in_regular = false;  // the input is a regular file, which an output must not be
  struct stat in_stat {};

  const OutputNames* names = nullptr;
  std::string head_base;  // the part of names->head behind its folder
  int pattern = -1;       // the pattern's folder in `folders`, once opened
  std::vector<posix_host::Folder> folders;
  std::uint64_t first = 0;  // the first output's track
  std::uint64_t count = 0;  // outputs opened
  // No target of an output named from the pattern existed when it was opened (split mode into a
  // new folder): there is nothing to look at again before the renames.
  bool all_targets_new = true;
  // Split mode: the pattern's folder held no file named from the pattern at the first output
  // (a new folder, or the song's own), so that no target is there to be looked for (another
  // program that makes one during the run is a race that the rename settles, as with two runs at
  // once).
  bool folder_holds_no_target = false;

  int out = -1;  // the current output's descriptor
  posix_host::CurrentOutput current = posix_host::kNone;
  bool sync = false;       // --sync: each output is made to stay on the disk, and its folder
  bool write_out = false;  // its bytes are sent to the disk as they are written (see write_output)
  // The temporary of a file that it replaces is made 0600 and gets the file's attributes after
  // its last write, at its close: the file is open on `replaced` (-1: none, a new file), the
  // temporary in folder `temp_folder`.
  int temp_folder = -1;
  int replaced = -1;
  struct stat replaced_stat {};
  unsigned long long written = 0, started = 0;
  std::vector<char> buffer;  // xattr values, copies
};

namespace posix_host {

// Keeps the system's reason for the call that failed; returns false.
inline bool failed(FileHost::State& h) {
  h.reason = std::strerror(errno);
  h.failed_in_spare = false;
  return false;
}
// The same for a call on a temporary in the system's temporary folder: the failure is the
// folder's (see failed_folder).
inline bool failed_in_spare(FileHost::State& h) {
  failed(h);
  h.failed_in_spare = true;
  return false;
}

// Opens the folder at `path` (through links), or finds it among those open; its index, or -1
// with errno.
int open_folder(FileHost::State& h, const char* path);

// Whether a temporary could be renamed onto the existing file `st` in folder `f`: in a sticky
// folder only the owner of the file or of the folder, or a privileged process, may.
bool renamable(const FileHost::State& h, const Folder& f, const struct stat& st);
// Gives the temporary `temp`, whose last byte is written, the owner, group, extended attributes
// (the ACL among them) and mode of the file it replaces (h.replaced), and closes that file. Set
// after the writes, which would clear the set-user-ID and set-group-ID bits.
void give_attributes(FileHost::State& h, int temp);

// Where the regular file open on `fd` (described by `st`) is, as the system tells it: its
// folder's index, with its name there in `base`; -1 when the system cannot tell (no /proc), the
// file has no name any more, or it is no longer found there.
int real_place(FileHost::State& h, int fd, const struct stat& st, std::string& base);

// The system's temporary folder: TMPDIR's (`variable` "TMPDIR"), else /tmp (nullptr).
const char* spare_folder(const char** variable);
// A temporary in the system's temporary folder, without a name where the system allows; -1
// with errno when none can be made.
int open_spare();

}  // namespace posix_host
}  // namespace mml2voz

#endif
