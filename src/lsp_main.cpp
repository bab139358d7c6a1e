// mml2voz-lsp: the language server as a process. It reads the client's messages from standard
// input, answers on standard output, and logs on standard error; it ends with the protocol's
// exit, at the end of its input, or when its client can no longer be written to.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "file_host.h"
#include "lsp_reader.h"
#include "lsp_server.h"
#include "lsp_stdio.h"
#include "mml2voz.h"

namespace {

namespace lsp = mml2voz::lsp;

const char kUsage[] =
    "Usage: mml2voz-lsp [--stdio]\n"
    "The language server of mml2voz: speaks the Language Server Protocol on standard input and\n"
    "output, for an editor to start. It shows the warnings of mml2voz -w while a song is typed,\n"
    "what each command writes on hover, the tracks as symbols, and quick fixes for the\n"
    "warnings whose fix is plain.\n"
    "\n"
    "  --stdio    talk over standard input and output (the only way; the default)\n"
    "  -h, --help show this help\n"
    "  --version  show the version\n"
    "\n"
    "Exit status:\n"
    "  0  the client asked for shutdown before exit\n"
    "  1  the protocol ended without shutdown, or an unknown argument\n"
    "  4  standard output could not be written: the client has gone\n";

void log_line(const std::string& line) {
  const std::string text = "mml2voz-lsp: " + line + "\n";
  // Nothing is to be done where standard error is gone.
  if (std::fwrite(text.data(), 1, text.size(), stderr) != text.size()) return;
  std::fflush(stderr);
}

// The exit code where the arguments are answered without serving: help, the version, a usage
// error; nothing where the server is to run.
std::optional<int> answer_arguments(int argc, char** argv) {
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
  return std::nullopt;
}

// Standard output as the client reads it: each message behind its header. After a failed write
// nothing more is written.
struct ClientOutput {
  bool failed = false;
  std::string reason;  // of the failed write

  void send(const std::string& body) {
    if (failed) return;
    const std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    failed = !lsp::stdio::write_output(head.data(), head.size(), reason) ||
             !lsp::stdio::write_output(body.data(), body.size(), reason);
  }
  int gone() const {
    log_line("standard output: " + reason);
    return mml2voz::kExitStream;
  }
};

// Hands the messages and faults read to the server, up to the end or a failed write.
void take_events(const std::vector<lsp::Event>& events, const lsp::MessageReader& reader,
                 lsp::Server& server, const ClientOutput& out) {
  for (const lsp::Event& e : events) {
    if (e.kind == lsp::Event::kFault) {
      log_line(e.text);
    } else if (e.kind == lsp::Event::kTooLarge) {
      server.message_too_large(e.size, reader.limit());
    } else {
      server.handle(e.text);
    }
    if (server.ended() || out.failed) return;
  }
}

int serve() {
  ClientOutput out;
  lsp::Server server([&](const std::string& body) { out.send(body); }, log_line, MML2VOZ_VERSION);
  lsp::MessageReader reader;
  std::vector<lsp::Event> events;
  std::vector<char> buf(64 * 1024);
  // Changes that come faster than they are checked are checked once: the check waits while
  // more input stands ready, for a few blocks at most.
  int unchecked = 0;
  for (;;) {
    std::string reason;
    const std::optional<std::size_t> n = lsp::stdio::read_input(buf.data(), buf.size(), reason);
    const bool input_ended = !n || *n == 0;
    if (!n) log_line("standard input: " + reason);
    if (input_ended) {
      reader.finish(events);
    } else {
      reader.feed(buf.data(), *n, events);
    }
    take_events(events, reader, server, out);
    events.clear();
    if (out.failed) return out.gone();
    if (server.ended() || input_ended) break;
    if (++unchecked >= 16 || !lsp::stdio::input_waiting()) {
      server.idle();
      unchecked = 0;
      if (out.failed) return out.gone();
    }
  }
  return server.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
  mml2voz::open_standard_descriptors();
  lsp::stdio::prepare();
  if (const std::optional<int> answered = answer_arguments(argc, argv)) return *answered;
  return serve();
}
