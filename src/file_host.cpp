// The host of the real program: the input and the output files on the file system, standard
// input, output and error. Every call goes straight to the system: the converter reads and
// writes in blocks of its own.
#include "file_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mml2voz {

namespace {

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

// Whether fd and the file at `name` are one regular file (a link to it included). Only a
// regular file can be overwritten while it is read; /dev/null, say, is both at once safely.
bool same_file(int fd, const char* name) {
  struct stat a, b;
  if (fd < 0 || ::fstat(fd, &a) != 0 || !S_ISREG(a.st_mode)) return false;
  const int r = name ? ::stat(name, &b) : ::fstat(STDOUT_FILENO, &b);
  return r == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

FileHost::~FileHost() {
  close_input();
  if (out_ > STDERR_FILENO) ::close(out_);
}

bool FileHost::failed() {
  reason_ = std::strerror(errno);
  return false;
}

bool FileHost::open_input(const char* name) {
  if (is_standard(name)) {
    if (!stdin_open_) {
      errno = EBADF;
      return failed();
    }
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

int FileHost::open_output(const char* name) {
  // Opening the input for writing would truncate it before it is read.
  const bool standard = is_standard(name);
  if (same_file(in_, standard ? nullptr : name)) return kOpenIsInput;
  if (standard) {
    out_ = STDOUT_FILENO;
    return 0;
  }
  out_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out_ < 0) return failed(), kOpenFailed;
  return 0;
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  return write_all(out_, data, n) || failed();
}

bool FileHost::close_output(int) {
  const int fd = out_;
  out_ = -1;
  if (fd == STDOUT_FILENO) return true;
  return ::close(fd) == 0 || failed();
}

bool FileHost::say(const char* text, std::size_t n) {
  return write_all(STDOUT_FILENO, text, n) || failed();
}

bool FileHost::warn(const char* text, std::size_t n) {
  return write_all(STDERR_FILENO, text, n) || failed();
}

}  // namespace mml2voz
