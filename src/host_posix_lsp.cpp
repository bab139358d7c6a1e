// The language server's standard streams on POSIX systems, a part of the host: descriptors 0
// and 1.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lsp_stdio.h"

namespace mml2voz {
namespace lsp {
namespace stdio {

void prepare() { ::signal(SIGPIPE, SIG_IGN); }

std::optional<std::size_t> read_input(char* into, std::size_t size, std::string& reason) {
  for (;;) {
    const ssize_t n = ::read(0, into, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    reason = std::strerror(errno);
    return std::nullopt;
  }
}

bool write_output(const char* data, std::size_t size, std::string& reason) {
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? std::strerror(errno) : "closed";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool input_waiting() {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace stdio
}  // namespace lsp
}  // namespace mml2voz
