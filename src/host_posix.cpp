// The host of the real program on Linux and other POSIX systems: the input and the output files
// on the file system, standard input, output and error. Every call goes straight to the system:
// the converter reads and writes in blocks of its own.
#include "host_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "writer.h"

namespace mml2voz {

namespace {

// ---- What the signal handler finds ------------------------------------------------------------
//
// The temporaries are found from the names' pattern and a count, not from a list, so that the
// memory of a run stays the same for any number of tracks: track t's temporary in the folder of
// the pattern is named from the track's file name and the run's random tag. Outputs that are
// made otherwise (written in place, beside the file a link leads to, copied at the end) are
// "special" and kept in a short array. The handler may run at any point: the pattern is set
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
Pattern g_pattern;
// Tracks first to first + count - 1 are opened, or the last of them is being made: each may have
// a temporary named from the pattern, but for those in the special array.
std::atomic<std::uint64_t> g_first{0};
std::atomic<std::uint64_t> g_count{0};

enum Kind : int {
  kPatterned,  // a temporary in the pattern's folder, named from the pattern
  kInPlace,    // written where it is (standard output, a device, a pipe): nothing to place
  kAside,      // a temporary named on its own, beside the target, in `dir`
  kCopy,       // a temporary in the system's temporary folder, copied into `target` at the end
};

// An output made otherwise than from the pattern; plain data, copied as the array grows.
struct Special {
  std::uint64_t track = 0;
  int kind = kInPlace;
  int folder = -1;         // kAside, and a created file: the folder's index in the host's table
  int dir = -1;            // and its descriptor
  int target = -1;         // kCopy: the target, open for writing
  int temp = -1;           // kCopy: the temporary
  std::uint64_t size = 0;  // kCopy: what the temporary holds
  // The target was created through a link that led nowhere: a run that fails removes it (if it
  // is still that file, and empty).
  bool created = false;
  dev_t dev = 0;
  ino_t ino = 0;
  char temp_name[kNameMax + 1] = {};  // kAside
  char base[kNameMax + 1] = {};       // kAside, created: the target's name in `dir`
};
Special* volatile g_special = nullptr;
std::atomic<std::size_t> g_specials{0};
std::size_t g_special_capacity = 0;

// Every signal whose default action ends the process and that can be caught, but SIGPIPE and
// SIGXFSZ, which are failed writes.
const int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// Signals held back while the published state or the targets change.
class SignalsHeld {
 public:
  SignalsHeld() {
    static const sigset_t set = ending_signals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Adds a special output to the array; with the signals held.
void publish(const Special& e) {
  const std::size_t n = g_specials.load();
  if (n == g_special_capacity) {
    const std::size_t capacity = g_special_capacity ? 2 * g_special_capacity : 8;
    auto* grown = static_cast<Special*>(std::malloc(capacity * sizeof(Special)));
    if (!grown) std::abort();
    if (n) std::memcpy(static_cast<void*>(grown), g_special, n * sizeof(Special));
    Special* old = g_special;
    g_special = grown;
    g_special_capacity = capacity;
    std::free(old);
  }
  g_special[n] = e;
  g_specials.store(n + 1);
}

// The name of track t's file in the pattern's folder, at out (kNameMax + 1 bytes), ended by 0;
// its size, which is more than kNameMax when it is too long to be a name.
std::size_t pattern_base(char* out, std::uint64_t t) {
  const Pattern& p = g_pattern;
  char digits[16];
  const std::size_t d = p.split ? writer::hex(t, digits) : 0;
  const std::size_t size = p.head_size + d + p.tail_size;
  if (size > kNameMax) return size;
  std::memcpy(out, p.head, p.head_size);
  std::memcpy(out + p.head_size, digits, d);
  std::memcpy(out + p.head_size + d, p.tail, p.tail_size);
  out[size] = '\0';
  return size;
}

// The temporary's name for the target `base` (n bytes) of track t, at out (kNameMax + 1 bytes):
// "." base "." tag, or where that is too long, "." the start of base "." tag "." t.
void temp_name(char* out, const char* base, std::size_t n, const char* tag, std::uint64_t t) {
  std::size_t at = 0;
  out[at++] = '.';
  const bool cut = 1 + n + 1 + kTagSize > kNameMax;
  const std::size_t keep = cut ? kNameMax - (1 + 1 + kTagSize + 1 + 16) : n;
  std::memcpy(out + at, base, keep);
  at += keep;
  out[at++] = '.';
  std::memcpy(out + at, tag, kTagSize);
  at += kTagSize;
  if (cut) {
    out[at++] = '.';
    at += writer::hex(t, out + at);
  }
  out[at] = '\0';
}

// Removes a file created through a link that led nowhere, if it is still that file and empty.
void remove_created(const Special& e) {
  struct stat st;
  if (e.dir >= 0 && ::fstatat(e.dir, e.base, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == e.dev &&
      st.st_ino == e.ino && S_ISREG(st.st_mode) && st.st_size == 0)
    ::unlinkat(e.dir, e.base, 0);
}

// Removes every temporary of the run, and the files it created. Safe in a signal handler.
void remove_temporaries() {
  const std::uint64_t first = g_first.load(), count = g_count.load();
  const std::size_t n = g_specials.load();
  const Special* special = g_special;
  char base[kNameMax + 1], name[kNameMax + 1];
  std::size_t k = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t track = first + i;
    while (k < n && special[k].track < track) ++k;
    if (k < n && special[k].track == track) continue;
    const std::size_t size = pattern_base(base, track);
    if (size > kNameMax) continue;
    temp_name(name, base, size, g_pattern.tag, track);
    ::unlinkat(g_pattern.dir, name, 0);
  }
  for (k = 0; k < n; ++k) {
    const Special& e = special[k];
    if (e.kind == kAside && e.temp_name[0]) ::unlinkat(e.dir, e.temp_name, 0);
    if (e.created) remove_created(e);
  }
}

void on_signal(int sig) {
  const int saved = errno;
  remove_temporaries();
  // Dies of the signal itself, so that the shell sees it.
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  errno = saved;
  _exit(128 + sig);
}

// ---- Small helpers -----------------------------------------------------------------------------

// Writes all n bytes, through short writes and interruptions.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool is_standard(const char* name) { return std::strcmp(name, kStandardStream) == 0; }

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A sync that the file system cannot do counts as done: nothing more can be.
bool synced(int result) {
  return result == 0 || errno == EINVAL || errno == EROFS || errno == ENOSYS || errno == EOPNOTSUPP;
}

// The state of a small random generator, for the names of temporaries.
std::uint64_t g_random = 0;

std::uint64_t next_random() {
  if (!g_random) {
    if (::getrandom(&g_random, sizeof g_random, GRND_NONBLOCK) != sizeof g_random) {
      struct timespec ts {};
      clock_gettime(CLOCK_REALTIME, &ts);
      g_random = static_cast<std::uint64_t>(ts.tv_nsec) ^
                 (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
                 (static_cast<std::uint64_t>(::getpid()) << 40);
    }
    g_random |= 1;
  }
  // xorshift64*
  g_random ^= g_random >> 12;
  g_random ^= g_random << 25;
  g_random ^= g_random >> 27;
  return g_random * 2685821657736338717ull;
}

void random_tag(char* tag) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t r = next_random();
  for (std::size_t i = 0; i < kTagSize; ++i, r /= 62) tag[i] = kChars[r % 62];
  tag[kTagSize] = '\0';
}

// What the current output is.
enum Current : int { kNone, kStdout, kOutputInPlace, kOutputTemp, kOutputCopy };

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
  bool holds = false;    // it holds a temporary
};

}  // namespace

struct FileHost::State {
  bool stdin_open = true;
  mode_t new_mode = 0644;  // of a new file without a default ACL: 0666 less the umask
  uid_t euid = 0;
  gid_t egid = 0;
  const char* reason = nullptr;

  int in = -1;
  bool in_regular = false;  // the input is a regular file, which an output must not be
  struct stat in_stat {};

  const OutputNames* names = nullptr;
  std::string head_base;  // the part of names->head behind its folder
  int pattern = -1;       // the pattern's folder in `folders`, once opened
  std::vector<Folder> folders;
  std::uint64_t first = 0;  // the first output's track
  std::uint64_t count = 0;  // outputs opened

  int out = -1;  // the current output's descriptor
  Current current = kNone;
  bool write_out = false;  // its bytes are sent to the disk as they are written (see write_output)
  unsigned long long written = 0, started = 0;
  int held = -1;             // one file: its temporary, kept open until it is synced at the end
  std::vector<char> buffer;  // xattr values, copies
};

namespace {

// Bytes of a temporary that is renamed at the end are sent to the disk every kWriteOutEvery
// bytes, and at its close once kWriteOutAtClose are waiting.
constexpr unsigned long long kWriteOutEvery = 8u << 20;
constexpr unsigned long long kWriteOutAtClose = 1u << 20;

// Asks the system to begin writing out what the current output holds beyond what it was asked
// before; false on an error, which is a failed write.
bool start_write_out(FileHost::State& h, int fd) {
  const off_t from = static_cast<off_t>(h.started);
  const off_t size = static_cast<off_t>(h.written - h.started);
  h.started = h.written;
  if (size == 0) return true;
  return ::sync_file_range(fd, from, size, SYNC_FILE_RANGE_WRITE) == 0 || errno == ENOSYS ||
         errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP;
}

// Opens the folder at `path` (through links), or finds it among those open; its index, or -1
// with errno.
int open_folder(FileHost::State& h, const char* path) {
  bool readable = true;
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {  // searchable, but not readable
    fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    readable = false;
  }
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  for (std::size_t i = 0; i < h.folders.size(); ++i) {
    if (h.folders[i].dev == st.st_dev && h.folders[i].ino == st.st_ino) {
      ::close(fd);
      return static_cast<int>(i);
    }
  }
  Folder f;
  f.fd = fd;
  f.readable = readable;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.uid = st.st_uid;
  f.gid = st.st_gid;
  f.mode = st.st_mode;
  if (readable) {
    if (::fgetxattr(fd, "system.posix_acl_default", nullptr, 0) > 0)
      f.default_acl = 1;
    else if (errno == ENODATA || errno == EOPNOTSUPP)
      f.default_acl = 0;
  }
  h.folders.push_back(f);
  return static_cast<int>(h.folders.size() - 1);
}

// Whether a temporary could be renamed onto the existing file `st` in folder `f`: in a sticky
// folder only the owner of the file or of the folder, or a privileged process, may.
bool renamable(const FileHost::State& h, const Folder& f, const struct stat& st) {
  return !(f.mode & S_ISVTX) || st.st_uid == h.euid || f.uid == h.euid || h.euid == 0;
}

// Copies the extended attributes of `from` to `to` (the access control list among them, where
// the process may set each); returns whether an access control list was set.
bool copy_xattrs(FileHost::State& h, int from, int to) {
  ssize_t n = ::flistxattr(from, nullptr, 0);
  if (n <= 0) return false;
  std::vector<char> names(static_cast<std::size_t>(n));
  n = ::flistxattr(from, names.data(), names.size());
  if (n <= 0) return false;
  if (h.buffer.size() < 64 * 1024) h.buffer.resize(64 * 1024);  // the largest value Linux takes
  bool acl = false;
  for (const char* p = names.data(); p < names.data() + n; p += std::strlen(p) + 1) {
    const ssize_t v = ::fgetxattr(from, p, h.buffer.data(), h.buffer.size());
    if (v < 0) continue;
    if (::fsetxattr(to, p, h.buffer.data(), static_cast<std::size_t>(v), 0) == 0 &&
        std::strcmp(p, "system.posix_acl_access") == 0)
      acl = true;
  }
  return acl;
}

// Gives the temporary `to` the owner, group, attributes and mode of the file it replaces.
void copy_attributes(FileHost::State& h, const Folder& f, int from, const struct stat& st, int to) {
  // The owner first: a change of owner clears the set-user-ID bits that fchmod then sets.
  const gid_t gid = (f.mode & S_ISGID) ? f.gid : h.egid;
  if (st.st_uid != h.euid || st.st_gid != gid) {
    if (::fchown(to, st.st_uid, st.st_gid) != 0)
      (void)!::fchown(to, static_cast<uid_t>(-1), st.st_gid);
  }
  const bool acl = copy_xattrs(h, from, to);
  // One the folder's default ACL gave the temporary, where the file had none.
  if (!acl && f.default_acl != 0) ::fremovexattr(to, "system.posix_acl_access");
  // Set after the ACL, whose mask it then keeps as the file had it.
  if (acl || f.default_acl != 0 || (st.st_mode & 07777) != h.new_mode)
    ::fchmod(to, st.st_mode & 07777);
}

// A temporary in the system's temporary folder, without a name where the system allows; -1
// with errno when none can be made.
int open_spare() {
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string path = std::string(dir) + "/.mml2voz.XXXXXX";
  fd = ::mkostemp(&path[0], O_CLOEXEC);
  if (fd >= 0) ::unlink(path.c_str());
  return fd;
}

// Writes n bytes at offset `at`, through short writes and interruptions.
bool pwrite_all(int fd, const char* p, std::size_t n, off_t at) {
  while (n) {
    const ssize_t k = ::pwrite(fd, p, n, at);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    at += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Copies what a kCopy output's temporary holds into its target, cuts the target to that size
// and makes it stay on the disk.
bool copy_into(FileHost::State& h, const Special& e) {
  if (h.buffer.size() < kOutputBlock) h.buffer.resize(kOutputBlock);
  for (std::uint64_t at = 0; at < e.size;) {
    const std::size_t want =
        e.size - at < h.buffer.size() ? static_cast<std::size_t>(e.size - at) : h.buffer.size();
    const ssize_t k = ::pread(e.temp, h.buffer.data(), want, static_cast<off_t>(at));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      if (k == 0) errno = EIO;
      return false;
    }
    if (!pwrite_all(e.target, h.buffer.data(), static_cast<std::size_t>(k), static_cast<off_t>(at)))
      return false;
    at += static_cast<std::uint64_t>(k);
  }
  return ::ftruncate(e.target, static_cast<off_t>(e.size)) == 0 && synced(::fdatasync(e.target));
}

// Where the regular file open on `fd` (described by `st`) is, as the system tells it: its
// folder's index, with its name there in `base`; -1 when the system cannot tell (no /proc), the
// file has no name any more, or it is no longer found there.
int real_place(FileHost::State& h, int fd, const struct stat& st, std::string& base) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(proc, path, sizeof path - 1);
  if (n <= 1 || n >= static_cast<ssize_t>(sizeof path - 1) || path[0] != '/') return -1;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  base.assign(slash + 1);
  if (base.empty() || base.size() > kNameMax) return -1;
  if (slash == path)
    slash[1] = '\0';  // in the root folder
  else
    *slash = '\0';
  const int fi = open_folder(h, path);
  struct stat now;
  if (fi < 0 || ::fstatat(h.folders[fi].fd, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_inode(now, st))
    return -1;
  return fi;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool open_standard_descriptors() {
  bool stdin_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 0) stdin_open = false;
    // The lowest free number is fd itself.
    if (::open("/dev/null", O_RDWR) != fd) _exit(kExitStream);
  }
  return stdin_open;
}

void handle_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_mask = ending_signals();
  auto take = [&sa](int sig) {
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) != 0) return;
    // One ignored at start (nohup, a background job) stays ignored; one that already has a
    // handler (a sanitizer's) keeps it.
    if (old.sa_handler != SIG_DFL) sigaction(sig, &old, nullptr);
  };
  for (int sig : kEnding) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
  // A reader that has gone and a file size limit are failed writes, not the end.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

FileHost::FileHost(bool stdin_open) : state_(new State) {
  State& h = *state_;
  h.stdin_open = stdin_open;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  h.new_mode = 0666 & ~mask;
  h.euid = ::geteuid();
  h.egid = ::getegid();
}

FileHost::~FileHost() {
  discard_outputs();
  close_input();
}

const char* FileHost::reason() const { return state_->reason; }

bool FileHost::folder_exists(const std::string& folder) const {
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 || errno != ENOENT;
}

namespace {

// Keeps the system's reason for the call that failed; returns false.
bool failed(FileHost::State& h) {
  h.reason = std::strerror(errno);
  return false;
}

}  // namespace

bool FileHost::open_input(const char* name) {
  State& h = *state_;
  if (is_standard(name)) {
    if (!h.stdin_open) return errno = EBADF, failed(h);
    h.in = STDIN_FILENO;
  } else {
    h.in = ::open(name, O_RDONLY | O_CLOEXEC);
    if (h.in < 0) return failed(h);
  }
  // Only a regular file can be overwritten while it is read; /dev/null, say, is both at once
  // safely.
  h.in_regular = ::fstat(h.in, &h.in_stat) == 0 && S_ISREG(h.in_stat.st_mode);
  return true;
}

long FileHost::read_input(char* buf, std::size_t n) {
  State& h = *state_;
  for (;;) {
    const ssize_t k = ::read(h.in, buf, n);
    if (k >= 0) return static_cast<long>(k);
    if (errno != EINTR) return failed(h), -1;
  }
}

void FileHost::close_input() {
  State& h = *state_;
  if (h.in > STDIN_FILENO) ::close(h.in);
  h.in = -1;
}

bool FileHost::is_standard_output(const char* name) {
  if (is_standard(name)) return true;
  struct stat a, b;
  if (::stat(name, &a) != 0 || ::fstat(STDOUT_FILENO, &b) != 0 || !same_inode(a, b)) return false;
  // A device that keeps nothing (/dev/null) is no place where messages could mix into data.
  return S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode) || S_ISSOCK(a.st_mode) ||
         (S_ISCHR(a.st_mode) && ::isatty(STDOUT_FILENO));
}

void FileHost::begin_outputs(const OutputNames& names) {
  State& h = *state_;
  h.names = &names;
  const std::size_t slash = names.head.rfind('/');
  h.head_base = names.head.substr(slash == std::string::npos ? 0 : slash + 1);
  Pattern& p = g_pattern;
  p.head = h.head_base.c_str();
  p.head_size = h.head_base.size();
  p.tail = names.tail.c_str();
  p.tail_size = names.tail.size();
  p.split = names.split;
  random_tag(p.tag);
}

namespace {

// The output failed to open: the reason, or that it is the input itself (a file that may not
// be written is refused as such first, as before anything else).
int open_failed(FileHost::State& h, int dir, const char* base) {
  const int error = errno;
  struct stat st;
  if (h.in_regular && ::fstatat(dir, base, &st, 0) == 0 && same_inode(st, h.in_stat))
    return Host::kOpenIsInput;
  errno = error;
  failed(h);
  return Host::kOpenFailed;
}

// Makes the temporary of track `track` for the target `base` in folder `fi`: named from the
// pattern where `patterned`, else (or where that name is taken) on its own, published as a
// special output. With the attributes of `existing` (open on `from`), or a new file's. The
// descriptor, or -1 with errno. `e` holds what is known of a special output already.
int make_temp(FileHost::State& h, std::uint64_t track, int fi, const char* base, bool patterned,
              const struct stat* existing, int from, Special e) {
  const Folder& f = h.folders[static_cast<std::size_t>(fi)];
  const std::size_t size = std::strlen(base);
  int t = -1;
  if (patterned) {
    char name[kNameMax + 1];
    temp_name(name, base, size, g_pattern.tag, track);
    g_count.store(h.count + 1);  // published before it exists
    t = ::openat(f.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (t < 0) {
      const int error = errno;
      g_count.store(h.count);
      errno = error;
      if (error != EEXIST) return -1;
    }
  }
  if (t < 0) {
    // Named on its own: a new tag for each try, until a name is free.
    SignalsHeld held;
    e.track = track;
    e.kind = kAside;
    e.folder = fi;
    e.dir = f.fd;
    std::snprintf(e.base, sizeof e.base, "%s", base);
    for (int tries = 0; tries < 100 && t < 0; ++tries) {
      char tag[kTagSize + 1];
      random_tag(tag);
      temp_name(e.temp_name, base, size, tag, track);
      t = ::openat(f.fd, e.temp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (t < 0 && errno != EEXIST) break;
    }
    if (t < 0) return -1;
    publish(e);
    g_count.store(h.count + 1);
  }
  h.folders[static_cast<std::size_t>(fi)].holds = true;
  if (existing) copy_attributes(h, h.folders[static_cast<std::size_t>(fi)], from, *existing, t);
  return t;
}

// Makes the output being opened, and what the signal handler must know of it, known to the
// handler at once.
void publish_output(const FileHost::State& h, const Special& e) {
  SignalsHeld held;
  publish(e);
  g_count.store(h.count + 1);
}

// The output is written to `fd` where it is.
int in_place(FileHost::State& h, std::uint64_t track, int fd, Current current) {
  Special e;
  e.track = track;
  e.kind = kInPlace;
  publish_output(h, e);
  h.out = fd;
  h.current = current;
  return 0;
}

// The output goes to a temporary in the system's temporary folder and is copied into the file
// open on `target` at the end; `e` holds what is known of it already (a file created through a
// link).
int copy_later(FileHost::State& h, std::uint64_t track, int target, Special e) {
  const int t = open_spare();
  if (t < 0) {
    const int error = errno;
    ::close(target);
    if (e.created) remove_created(e);
    errno = error;
    failed(h);
    return Host::kOpenFailed;
  }
  e.track = track;
  e.kind = kCopy;
  e.target = target;
  e.temp = t;
  publish_output(h, e);
  h.out = t;
  h.current = kOutputCopy;
  return 0;
}

}  // namespace

namespace {

// A regular file open on `fd` (described by `st`) is the target: it is replaced by a temporary
// beside it, where one can be made and renamed onto it, or else copied into at the end. `base`
// is its name in the pattern's folder, or `linked`, the name of a link that leads to it;
// `created`, the run made it through that link.
int replace(FileHost::State& h, std::uint64_t track, const char* base, int fd,
            const struct stat& st, bool linked, bool created) {
  Special e;
  int fi = h.pattern;
  std::string real = base;
  if (linked) fi = real_place(h, fd, st, real);
  if (created) {
    e.created = true;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    if (fi >= 0) {
      e.folder = fi;
      e.dir = h.folders[static_cast<std::size_t>(fi)].fd;
      std::snprintf(e.base, sizeof e.base, "%s", real.c_str());
    }
  }
  if (fi >= 0 && renamable(h, h.folders[static_cast<std::size_t>(fi)], st)) {
    const int t = make_temp(h, track, fi, real.c_str(), !linked, created ? nullptr : &st, fd, e);
    if (t >= 0) {
      ::close(fd);
      h.out = t;
      h.current = kOutputTemp;
      h.write_out = true;
      return 0;
    }
  }
  // No temporary beside it, for any reason.
  return copy_later(h, track, fd, e);
}

// A target behind a link that leads nowhere yet: its file is made through the link, and held
// as made by this run from the start, so that a run that fails, or a signal, removes it.
int open_dangling(FileHost::State& h, std::uint64_t track, int dir, const char* base) {
  SignalsHeld held;
  const int fd = ::openat(dir, base, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return open_failed(h, dir, base);
  struct stat st;
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {  // not a file this run made
    if (stated) errno = EEXIST;
    failed(h);
    ::close(fd);
    return Host::kOpenFailed;
  }
  return replace(h, track, base, fd, st, true, true);
}

// The output of the track named by the pattern, in the pattern's folder `dir`.
int open_named(FileHost::State& h, std::uint64_t track, int dir) {
  char base[kNameMax + 1];
  const std::size_t size = pattern_base(base, track);
  if (size == 0) {  // "out/" names a folder, "" nothing
    errno = h.names->head.empty() ? ENOENT : EISDIR;
    return failed(h), Host::kOpenFailed;
  }
  if (size > kNameMax) return errno = ENAMETOOLONG, failed(h), Host::kOpenFailed;

  // The target itself, not following a link: a new file, a file to replace, a device or
  // pipe, or a link, which is then opened through the system, so that its protections apply.
  int fd = ::openat(dir, base, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const int t = make_temp(h, track, h.pattern, base, true, nullptr, -1, Special());
    if (t < 0) return failed(h), Host::kOpenFailed;
    h.out = t;
    h.current = kOutputTemp;
    h.write_out = true;
    return 0;
  }
  const bool linked = fd < 0 && errno == ELOOP;
  if (linked) {
    fd = ::openat(dir, base, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return open_dangling(h, track, dir, base);
  }
  if (fd < 0) return open_failed(h, dir, base);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    failed(h);
    ::close(fd);
    return Host::kOpenFailed;
  }
  if (h.in_regular && same_inode(st, h.in_stat)) {
    ::close(fd);
    return Host::kOpenIsInput;
  }
  if (!S_ISREG(st.st_mode)) return in_place(h, track, fd, kOutputInPlace);
  return replace(h, track, base, fd, st, linked, false);
}

}  // namespace

int FileHost::open_output(std::uint64_t track) {
  State& h = *state_;
  h.out = -1;
  h.current = kNone;
  h.write_out = false;
  h.written = h.started = 0;
  if (h.count == 0) {
    h.first = track;
    g_first.store(track);
  }
  const int result = [&]() -> int {
    // Standard output, by its name or as the file, pipe or terminal it is.
    if (!h.names->split && is_standard_output(h.names->head.c_str())) {
      struct stat st;
      if (h.in_regular && ::fstat(STDOUT_FILENO, &st) == 0 && same_inode(st, h.in_stat))
        return kOpenIsInput;
      return in_place(h, track, STDOUT_FILENO, kStdout);
    }
    if (h.pattern < 0) {
      const std::string& head = h.names->head;
      const std::size_t slash = head.rfind('/');
      const std::string dir = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : head.substr(0, slash);
      h.pattern = open_folder(h, dir.c_str());
      if (h.pattern < 0) return failed(h), kOpenFailed;
      g_pattern.dir = h.folders[static_cast<std::size_t>(h.pattern)].fd;
    }
    return open_named(h, track, h.folders[static_cast<std::size_t>(h.pattern)].fd);
  }();
  if (result == 0) {
    ++h.count;
    g_count.store(h.count);
  }
  return result;
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  State& h = *state_;
  if (!write_all(h.out, data, n)) return failed(h);
  // A temporary's bytes are written out as it goes, so that the work overlaps the conversion
  // instead of waiting at the end, where they are made to stay on the disk.
  h.written += n;
  if (h.write_out && h.written - h.started >= kWriteOutEvery && !start_write_out(h, h.out))
    return failed(h);
  return true;
}

bool FileHost::close_output(int) {
  State& h = *state_;
  const int fd = h.out;
  const Current current = h.current;
  h.out = -1;
  h.current = kNone;
  switch (current) {
    case kNone:
    case kStdout: return true;
    case kOutputCopy:
      // It and its target stay open until the copy at the end (its special entry is the last).
      g_special[g_specials.load() - 1].size = h.written;
      return true;
    case kOutputTemp:
      if (!h.names->split) {  // synced and closed at the end
        h.held = fd;
        return true;
      }
      if (h.written - h.started >= kWriteOutAtClose && !start_write_out(h, fd)) {
        failed(h);
        ::close(fd);
        return false;
      }
      break;
    case kOutputInPlace: break;
  }
  return ::close(fd) == 0 || failed(h);
}

namespace {

// One output as placing sees it: what it is, and for a temporary its folder, its name there
// and its target's name.
struct Placed {
  int kind = kPatterned;
  const Special* e = nullptr;
  int folder = -1;
  int dir = -1;
  char temp[kNameMax + 1];
  char base[kNameMax + 1];
};

// Goes through the outputs in the order they were opened.
class Outputs {
 public:
  explicit Outputs(const FileHost::State& h) : h_(h) {}
  std::uint64_t count() const { return h_.count; }
  // Output i; i counts up from 0 in each pass.
  const Placed& at(std::uint64_t i) {
    if (i == 0) k_ = 0;
    const std::uint64_t track = h_.first + i;
    const std::size_t n = g_specials.load();
    while (k_ < n && g_special[k_].track < track) ++k_;
    o_.e = k_ < n && g_special[k_].track == track ? &g_special[k_] : nullptr;
    o_.kind = o_.e ? o_.e->kind : kPatterned;
    if (o_.kind == kPatterned) {
      o_.folder = h_.pattern;
      o_.dir = g_pattern.dir;
      temp_name(o_.temp, o_.base, pattern_base(o_.base, track), g_pattern.tag, track);
    } else if (o_.kind == kAside) {
      o_.folder = o_.e->folder;
      o_.dir = o_.e->dir;
      std::memcpy(o_.temp, o_.e->temp_name, sizeof o_.temp);
      std::memcpy(o_.base, o_.e->base, sizeof o_.base);
    }
    return o_;
  }

 private:
  const FileHost::State& h_;
  std::size_t k_ = 0;
  Placed o_;
};

bool has_temp(const Placed& o) { return o.kind == kPatterned || o.kind == kAside; }

// Closes what the outputs hold open and forgets them, removing nothing.
void close_outputs(FileHost::State& h) {
  SignalsHeld held;
  close_if_open(h.held);
  // The current output, if it was not closed; a copy's temporary is closed with its entry.
  if (h.current == kOutputTemp || h.current == kOutputInPlace) ::close(h.out);
  h.out = -1;
  h.current = kNone;
  const std::size_t n = g_specials.load();
  for (std::size_t k = 0; k < n; ++k) {
    close_if_open(g_special[k].target);
    close_if_open(g_special[k].temp);
  }
  g_specials.store(0);
  g_count.store(0);
  h.count = 0;
  for (Folder& f : h.folders) close_if_open(f.fd);
  h.folders.clear();
  h.pattern = -1;
  g_pattern.dir = -1;
}

// What each temporary holds is made to stay on the disk before any is renamed: the one file
// through its descriptor, the files of split mode by one sync of each file system that holds
// them (a sync of each file costs a flush of the disk's cache each). False, with the output that
// a failure names in `failed_at`, when that fails.
bool sync_outputs(FileHost::State& h, Outputs& outputs, std::uint64_t count,
                  std::uint64_t& failed_at) {
  failed_at = 0;
  if (h.held >= 0) {
    const int fd = h.held;
    h.held = -1;
    const bool done = synced(::fdatasync(fd));
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    if (!done) errno = error;
    return done && closed;
  }
  for (std::size_t fi = 0; fi < h.folders.size(); ++fi) {
    const Folder& f = h.folders[fi];
    bool seen = false;  // a folder on the same file system is synced already
    for (std::size_t j = 0; j < fi; ++j)
      seen = seen || (h.folders[j].holds && h.folders[j].dev == f.dev);
    if (!f.holds || seen) continue;
    // The first output there, which a failure names; its temporary stands in for a folder
    // that may not be read.
    int fd = f.readable ? f.fd : -1;
    for (std::uint64_t i = 0; i < count; ++i) {
      const Placed& o = outputs.at(i);
      if (has_temp(o) && h.folders[static_cast<std::size_t>(o.folder)].dev == f.dev) {
        failed_at = i;
        if (fd < 0) fd = ::openat(o.dir, o.temp, O_RDONLY | O_CLOEXEC);
        break;
      }
    }
    if (fd < 0) continue;  // nothing there may be read, which a sync needs
    const bool done = synced(::syncfs(fd));
    const int error = errno;
    if (fd != f.fd) ::close(fd);
    errno = error;
    if (!done) return false;
  }
  return true;
}

// Every target is looked at before the first is replaced: a folder put in the way during the
// run. A file that is copied into gets the room it will need first, so that a full disk fails
// the run before the file is touched. False, with the output in `failed_at`, where one fails.
bool ready_targets(Outputs& outputs, std::uint64_t count, std::uint64_t& failed_at) {
  for (std::uint64_t i = 0; i < count; ++i) {
    failed_at = i;
    const Placed& o = outputs.at(i);
    if (has_temp(o)) {
      struct stat st;
      if (::fstatat(o.dir, o.base, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) return errno = EISDIR, false;
      } else if (errno != ENOENT) {
        return false;
      }
    } else if (o.kind == kCopy && o.e->size > 0) {
      if (::fallocate(o.e->target, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(o.e->size)) != 0 &&
          errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    }
  }
  return true;
}

}  // namespace

Host::Placing FileHost::place_outputs(std::uint64_t& failed_at, std::uint64_t& placed) {
  State& h = *state_;
  failed_at = placed = 0;
  Outputs outputs(h);
  const std::uint64_t count = h.count;
  auto fail = [&](std::uint64_t i, std::uint64_t done, Placing result) {
    failed(h);
    failed_at = i;
    placed = done;
    discard_outputs();
    return result;
  };
  std::uint64_t at = 0;
  if (!sync_outputs(h, outputs, count, at)) return fail(at, 0, kNotWritten);
  if (!ready_targets(outputs, count, at)) return fail(at, 0, kNotPlaced);

  // In place, with the signals held: one that comes now is acted on once all are.
  SignalsHeld held;
  for (std::uint64_t i = 0; i < count; ++i) {
    const Placed& o = outputs.at(i);
    if (has_temp(o)) {
      if (::renameat(o.dir, o.temp, o.dir, o.base) != 0) return fail(i, i, kNotPlaced);
      h.folders[static_cast<std::size_t>(o.folder)].renamed = true;
    } else if (o.kind == kCopy) {
      if (!copy_into(h, *o.e)) return fail(i, i, kNotPlaced);
    }
  }
  // The renames themselves are made to stay on the disk.
  for (const Folder& f : h.folders)
    if (f.renamed && f.readable && !synced(::fsync(f.fd)))
      return fail(count - 1, count - 1, kNotPlaced);
  close_outputs(h);
  return kPlaced;
}

void FileHost::discard_outputs() {
  SignalsHeld held;
  close_if_open(state_->held);
  remove_temporaries();
  close_outputs(*state_);
}

bool FileHost::say(const char* text, std::size_t n) {
  return write_all(STDOUT_FILENO, text, n) || failed(*state_);
}

bool FileHost::warn(const char* text, std::size_t n) {
  return write_all(STDERR_FILENO, text, n) || failed(*state_);
}

}  // namespace mml2voz
