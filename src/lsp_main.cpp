// mml2voz-lsp: the language server as a process. It reads the client's messages from standard
// input, answers on standard output, and logs on standard error; it ends with the protocol's
// exit, at the end of its input, or when its client can no longer be written to.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_host.h"
#include "lsp_reader.h"
#include "lsp_server.h"
#include "mml2voz.h"

namespace {

const char kUsage[] =
    "Usage: mml2voz-lsp [--stdio]\n"
    "The language server of mml2voz: speaks the Language Server Protocol on standard input and\n"
    "output, for an editor to start. It shows the warnings of mml2voz -w while a song is typed,\n"
    "what each command writes on hover, and the tracks as symbols.\n"
    "\n"
    "  --stdio    talk over standard input and output (the only way; the default)\n"
    "  -h, --help show this help\n"
    "  --version  show the version\n";

void log_line(const std::string& line) {
  const std::string text = "mml2voz-lsp: " + line + "\n";
  // Nothing is to be done where standard error is gone.
  if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) return;
  std::fflush(stderr);
}

bool write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(1, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Whether standard input holds bytes that can be read at once.
bool input_waiting() {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  mml2voz::open_standard_descriptors();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 ? mml2voz::kExitOk : mml2voz::kExitStream;
    }
    if (a == "--version") {
      std::fputs("mml2voz-lsp " MML2VOZ_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? mml2voz::kExitOk : mml2voz::kExitStream;
    }
    // A client may name the transport, or pass its own process.
    if (a == "--stdio" || a.compare(0, 18, "--clientProcessId=") == 0) continue;
    std::fprintf(stderr, "mml2voz-lsp: unknown argument '%s'\n%s", argv[i], kUsage);
    return mml2voz::kExitUsage;
  }
  // A client that has gone is a failed write, not a signal.
  ::signal(SIGPIPE, SIG_IGN);

  bool write_failed = false;
  int write_error = 0;
  mml2voz::lsp::Server server(
      [&](const std::string& body) {
        if (write_failed) return;
        const std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        write_failed = !write_all(head.data(), head.size()) || !write_all(body.data(), body.size());
        write_error = errno;
      },
      log_line, MML2VOZ_VERSION);
  auto gone = [&] {
    log_line(std::string("standard output: ") +
             (write_error ? std::strerror(write_error) : "closed"));
    return mml2voz::kExitStream;
  };
  mml2voz::lsp::MessageReader reader;
  std::vector<mml2voz::lsp::Event> events;
  std::vector<char> buf(64 * 1024);
  // Changes that come faster than they are checked are checked once: the check waits while
  // more input stands ready, for a few blocks at most.
  int unchecked = 0;
  for (;;) {
    const ssize_t n = ::read(0, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) log_line(std::string("standard input: ") + std::strerror(errno));
      reader.finish(events);
    } else {
      reader.feed(buf.data(), static_cast<std::size_t>(n), events);
    }
    for (const mml2voz::lsp::Event& e : events) {
      if (e.kind == mml2voz::lsp::Event::kFault) {
        log_line(e.text);
      } else if (e.kind == mml2voz::lsp::Event::kTooLarge) {
        server.message_too_large(e.size, reader.limit());
      } else {
        server.handle(e.text);
      }
      if (server.ended() || write_failed) break;
    }
    events.clear();
    if (write_failed) return gone();
    if (server.ended() || n <= 0) break;
    if (++unchecked >= 16 || !input_waiting()) {
      server.idle();
      unchecked = 0;
      if (write_failed) return gone();
    }
  }
  return server.exit_code();
}
