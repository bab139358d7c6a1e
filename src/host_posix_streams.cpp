// The POSIX host's input and standard streams, and the host itself: made, ended, and its
// reasons.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_posix_state.h"

namespace mml2voz {

using namespace posix_host;

namespace {

bool is_standard(const char* name) { return std::strcmp(name, kStandardStream) == 0; }

}  // namespace

namespace posix_host {

// On failure errno is still that of the write, so a caller such as say() can hand it straight to
// failed().
bool write_all(int fd, const char* p, std::size_t n) {
  while (n) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write moves on by what was taken: with n = 10 and k = 4, the next call gets p + 4
    // and 6 bytes.
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Setting -1 makes a second call on the same variable do nothing, so a number since reused by
// another file is not closed.
void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace posix_host

bool open_standard_descriptors() {
  bool stdin_open = true;
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means that the descriptor is closed. Going upwards keeps every lower number
    // taken, which the check on open's result relies on; left closed, 0 to 2 would go to files
    // opened later, and messages could end up in them.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 0) stdin_open = false;
    // The lowest free number is fd itself.
    if (::open("/dev/null", O_RDWR) != fd) _exit(kExitStream);
  }
  return stdin_open;
}

FileHost::FileHost(bool stdin_open, bool sync) : state_(new State) {
  State& h = *state_;
  h.stdin_open = stdin_open;
  h.sync = sync;
  // umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0666 &
  // ~022 = 0644.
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

// Only ENOENT counts as missing: a path that cannot be examined, for lack of permission say, is
// reported as existing, and so is one that is not a folder.
bool FileHost::folder_exists(const std::string& folder) const {
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 || errno != ENOENT;
}

// When nullptr is returned, `variable` is left unset.
const char* FileHost::failed_folder(const char** variable) const {
  return state_->failed_in_spare ? spare_folder(variable) : nullptr;
}

std::size_t FileHost::last_part(const std::string& name) const { return Host::last_part(name); }

std::string FileHost::in_folder(const std::string& directory, const std::string& name) const {
  return Host::in_folder(directory, name);
}

bool FileHost::open_input(const char* name) {
  State& h = *state_;
  if (is_standard(name)) {
    // errno is set by hand because no call has failed here, and failed() takes its words from it.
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

// Returns 0 at the end of the input and -1 with the reason kept; an interrupted read is tried
// again.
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
  // Leaves out both -1 (nothing open) and descriptor 0, which stays open for the process.
  if (h.in > STDIN_FILENO) ::close(h.in);
  h.in = -1;
}

bool FileHost::is_standard_output(const char* name) {
  if (is_standard(name)) return true;
  struct stat a, b;
  // stat follows links, so a link to the file that standard output is redirected to matches as
  // well.
  if (::stat(name, &a) != 0 || ::fstat(STDOUT_FILENO, &b) != 0 || !same_inode(a, b)) return false;
  // A device that keeps nothing (/dev/null) is no place where messages could mix into data.
  return S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode) || S_ISSOCK(a.st_mode) ||
         (S_ISCHR(a.st_mode) && ::isatty(STDOUT_FILENO));
}

const char* FileHost::stream_kind(const std::string& name) const {
  struct stat st, stream;
  if (::stat(name.c_str(), &st) != 0) return nullptr;
  // The streams are compared before the file types, so a terminal that is standard output is named
  // as that and not as a device.
  if (::fstat(STDOUT_FILENO, &stream) == 0 && same_inode(st, stream)) return "standard output";
  if (::fstat(STDERR_FILENO, &stream) == 0 && same_inode(st, stream)) return "standard error";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return nullptr;
}

bool FileHost::say(const char* text, std::size_t n) {
  return write_all(STDOUT_FILENO, text, n) || failed(*state_);
}

bool FileHost::warn(const char* text, std::size_t n) {
  return write_all(STDERR_FILENO, text, n) || failed(*state_);
}

}  // namespace mml2voz
