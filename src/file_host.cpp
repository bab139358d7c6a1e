// The host of the real program: the input and the output files on the file system, standard
// input, output and error. Every call goes straight to the system: the converter reads and
// writes in blocks of its own.
#include "file_host.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace mml2voz {

namespace {

// The temporaries that SIGINT, SIGTERM and SIGHUP remove, published for a handler that may run
// at any point: a slot is filled before the count takes it in, and the array only grows with
// the signals blocked.
const char* volatile* volatile g_aside = nullptr;
volatile std::sig_atomic_t g_count = 0;
std::size_t g_capacity = 0;

sigset_t cleanup_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

// Signals held back while the published list or the targets change.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = cleanup_signals();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

void publish(const char* path) {
  const std::size_t n = static_cast<std::size_t>(g_count);
  if (n == g_capacity) {
    const std::size_t capacity = g_capacity ? 2 * g_capacity : 64;
    auto* grown = static_cast<const char* volatile*>(std::malloc(capacity * sizeof(char*)));
    if (!grown) std::abort();
    for (std::size_t i = 0; i < n; ++i) grown[i] = g_aside[i];
    SignalsHeld held;
    auto* old = g_aside;
    g_aside = grown;
    g_capacity = capacity;
    std::free(const_cast<const char**>(old));
  }
  g_aside[n] = path;
  g_count = static_cast<std::sig_atomic_t>(n + 1);
}

void on_signal(int sig) {
  const int saved = errno;
  for (std::sig_atomic_t i = 0; i < g_count; ++i) ::unlink(g_aside[i]);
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

// Whether fd and the file at `name` (standard output for nullptr) are one regular file, a link
// to it included. Only a regular file can be overwritten while it is read; /dev/null, say, is
// both at once safely.
bool same_file(int fd, const char* name) {
  struct stat a, b;
  if (fd < 0 || ::fstat(fd, &a) != 0 || !S_ISREG(a.st_mode)) return false;
  const int r = name ? ::stat(name, &b) : ::fstat(STDOUT_FILENO, &b);
  return r == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file that `name` stands for: itself, or the end of its chain of links. `exists` tells
// whether that file is there, and `st` then describes it. False, with errno, for a loop.
bool follow_links(const std::string& name, std::string& target, struct stat& st, bool& exists) {
  std::string path = name;
  for (int hops = 0; hops <= 40; ++hops) {
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      exists = false;  // a new file, or the end of a dangling link
      target = path;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      target = path;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n < 0) return false;
    std::string next(link, static_cast<std::size_t>(n));
    if (next[0] != '/') next.insert(0, path.substr(0, path.rfind('/') + 1));
    path = next;
  }
  errno = ELOOP;
  return false;
}

// Whether an existing target may be replaced: not a folder, and writable (as opening it for
// writing would need).
bool replaceable(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) return errno = EISDIR, false;
  return !S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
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
  sa.sa_mask = cleanup_signals();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // One ignored at start (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  // A reader that has gone and a file size limit are failed writes, not the end.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

FileHost::FileHost(bool stdin_open) : stdin_open_(stdin_open) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  new_mode_ = 0666 & ~mask;
}

FileHost::~FileHost() {
  discard_outputs();
  close_input();
  if (out_ > STDERR_FILENO) ::close(out_);
}

bool FileHost::failed() {
  reason_ = std::strerror(errno);
  return false;
}

bool FileHost::failed_with(int error) {
  errno = error;
  return failed();
}

bool FileHost::open_input(const char* name) {
  if (is_standard(name)) {
    if (!stdin_open_) return failed_with(EBADF);
    in_ = STDIN_FILENO;
    return true;
  }
  in_ = ::open(name, O_RDONLY | O_CLOEXEC);
  return in_ >= 0 || failed();
}

long FileHost::read_input(char* buf, std::size_t n) {
  for (;;) {
    const ssize_t k = ::read(in_, buf, n);
    if (k >= 0) return static_cast<long>(k);
    if (errno != EINTR) return failed(), -1;
  }
}

void FileHost::close_input() {
  if (in_ > STDIN_FILENO) ::close(in_);
  in_ = -1;
}

int FileHost::open_aside(Output& o, const struct stat* existing) {
  const std::size_t part = o.target.rfind('/') + 1;
  o.aside = o.target.substr(0, part) + "." + o.target.substr(part) + ".XXXXXX";
  // Published before the file exists: a signal in between finds nothing to remove.
  publish(o.aside.c_str());
  const int fd = ::mkostemp(&o.aside[0], O_CLOEXEC);
  if (fd < 0) {
    g_count = g_count - 1;
    return -1;
  }
  if (existing) {
    // The owner first: a change of owner clears the set-user-ID bits that fchmod then sets.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0)
      (void)!::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    ::fchmod(fd, existing->st_mode & 07777);
  } else {
    ::fchmod(fd, new_mode_);
  }
  return fd;
}

int FileHost::open_output(const char* name) {
  // Opening the input for writing would truncate it before it is read.
  const bool standard = is_standard(name);
  if (same_file(in_, standard ? nullptr : name)) return kOpenIsInput;
  if (standard) {
    out_ = STDOUT_FILENO;
    return 0;
  }
  std::string target;
  struct stat st;
  bool exists = false;
  if (!follow_links(name, target, st, exists)) return failed(), kOpenFailed;
  if (exists && S_ISDIR(st.st_mode)) return failed_with(EISDIR), kOpenFailed;
  if (exists && !S_ISREG(st.st_mode)) {  // a device or a FIFO: nothing to rename
    out_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    return out_ >= 0 ? 0 : (failed(), kOpenFailed);
  }
  // An existing file that may not be written is refused, as opening it would be.
  if (exists && !replaceable(target)) return failed(), kOpenFailed;
  outputs_.push_back({name, target, std::string()});
  out_ = open_aside(outputs_.back(), exists ? &st : nullptr);
  written_ = started_ = 0;
  replacing_ = exists;
  if (out_ >= 0) return 0;
  replacing_ = false;
  // No temporary can be made in that folder: in place, then.
  outputs_.pop_back();
  out_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return out_ >= 0 ? 0 : (failed(), kOpenFailed);
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  if (!write_all(out_, data, n)) return failed();
  // A file that replaces another is written out when it is renamed onto it (ext4 does so
  // that a crash does not leave it empty): begun as it goes, that work overlaps the
  // conversion instead of waiting at the end. A new file is left to the system's own pace.
  written_ += n;
  if (replacing_ && written_ - started_ >= kWriteOutEvery) {
    ::sync_file_range(out_, static_cast<off_t>(started_), static_cast<off_t>(written_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  return true;
}

bool FileHost::close_output(int) {
  const int fd = out_;
  out_ = -1;
  if (fd == STDOUT_FILENO) return true;
  return ::close(fd) == 0 || failed();
}

bool FileHost::place_outputs(std::string& failed_name, std::vector<std::string>& placed) {
  // Every target is looked at before the first is replaced: a folder put in the way, or a
  // file made read-only, during the run.
  for (const Output& o : outputs_) {
    if (!replaceable(o.target)) {
      failed();
      failed_name = o.name;
      discard_outputs();
      return false;
    }
  }
  SignalsHeld held;
  for (const Output& o : outputs_) {
    if (::rename(o.aside.c_str(), o.target.c_str()) != 0) {
      failed();
      failed_name = o.name;
      discard_outputs();  // those placed are gone already; the rest are removed
      return false;
    }
    placed.push_back(o.name);
  }
  g_count = 0;
  outputs_.clear();
  return true;
}

void FileHost::discard_outputs() {
  SignalsHeld held;
  for (const Output& o : outputs_) ::unlink(o.aside.c_str());
  g_count = 0;
  outputs_.clear();
}

bool FileHost::say(const char* text, std::size_t n) {
  return write_all(STDOUT_FILENO, text, n) || failed();
}

bool FileHost::warn(const char* text, std::size_t n) {
  return write_all(STDERR_FILENO, text, n) || failed();
}

}  // namespace mml2voz
