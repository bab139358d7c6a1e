// The language server: the protocol's requests and notifications on the bodies that the
// message reader hands over, and the song's warnings, commands and tracks through the
// converter's in-memory query. One message at a time, from one thread; nothing is written to
// disk.
//
// What it does:
//   initialize (positionEncoding utf-8 where the client offers it, else UTF-16; -r and -c from
//   initializationOptions "reverse" and "passComments"), initialized, shutdown, exit;
//   textDocument/didOpen, didChange (ranges of the text, as it asks for, or the full text),
//   didClose; workspace/didChangeConfiguration (settings.mml2voz.reverse, .passComments);
//   textDocument/publishDiagnostics: exactly the warnings of -w, each at its byte, the note of
//   the cap of 100 per kind as related information of the warning it follows;
//   textDocument/hover: what the command at the position is, what it writes (as its items would
//   begin a data line) and its track, with the warnings at its bytes; a skipped byte says so;
//   textDocument/documentSymbol: one symbol per track, "track 0", "track 1", ... (numbered in
//   hexadecimal, as in the track headers), spanning its text;
//   textDocument/codeAction: quick fixes of the warnings whose fix is plain (lsp_fixes.h), each
//   attached to the diagnostic of the request's context that it fixes.
// Requests it does not know are answered with MethodNotFound, notifications it does not know
// are dropped; a message that is no JSON or no valid request gets an error response where it
// can have one and a line in the log.
#ifndef MML2VOZ_LSP_SERVER_H
#define MML2VOZ_LSP_SERVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mml2voz {
namespace lsp {

// Songs larger than this are not checked: a check takes time and memory in proportion to the
// song (the query keeps a record of every command), and typing must stay fluent.
constexpr std::size_t kMaxChecked = 4u << 20;
// Songs up to this size are also timed (the player's model, on a request for the symbols or a
// hover), which takes about ten times as long as a check: 45 ms for 64 KiB on the machine
// measured.
constexpr std::size_t kMaxTimed = 64u << 10;
// And each of their tracks as far as this many steps of the player's model (a few milliseconds):
// repeats inside repeats past any song are timed no further.
constexpr std::uint64_t kTimedSteps = std::uint64_t{1} << 20;
// The most symbols listed for one document.
constexpr std::size_t kMaxSymbols = 10000;

class Server {
 public:
  using Send = std::function<void(const std::string& body)>;  // one message to the client
  using Log = std::function<void(const std::string& line)>;   // one line for standard error

  Server(Send send, Log log, std::string version);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Handles the body of one message.
  void handle(const std::string& body);
  // No further message is at hand: checks the documents changed since the last call and
  // publishes their diagnostics. A request on a document checks it first, so that changes
  // that come in quick succession are checked once. After exit, nothing.
  void idle();
  // The reader dropped a message of `size` bytes, over its limit of `limit`: the log and the
  // client are told (window/showMessage), as the client would otherwise wait for an answer.
  void message_too_large(std::uint64_t size, std::size_t limit);

  // The exit notification has come: the process ends with exit_code().
  bool ended() const;
  // 0 where shutdown was requested before the end (of the input, or exit), else 1.
  int exit_code() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lsp
}  // namespace mml2voz

#endif
