// The framing of the language server's messages: header fields ("Content-Length: N"), each on
// a line of its own, a blank line, and N bytes of body. The reader takes the stream in pieces of
// any size and hands back whole bodies and the faults it met, in stream order; it knows nothing
// of what a body holds, so that the fuzzer can drive it alone.
#ifndef MML2VOZ_LSP_READER_H
#define MML2VOZ_LSP_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mml2voz {
namespace lsp {

// The largest body taken by default; a larger one is dropped, unread, and reported.
constexpr std::size_t kMaxBody = 64u << 20;
// The most bytes a message's header lines may take.
constexpr std::size_t kMaxHeader = 8 * 1024;

struct Event {
  // kTooLarge: a header announced a body over the limit, which is dropped (the server words it).
  enum Kind { kMessage, kFault, kTooLarge } kind;
  std::string text;        // the body, or what was wrong, in words
  std::uint64_t size = 0;  // kTooLarge: the length the header gave
};

class MessageReader {
 public:
  explicit MessageReader(std::size_t max_body = kMaxBody) : max_body_(max_body) {}

  // Takes the next n bytes of the stream and appends to `out` every message they complete and
  // every fault they show. The events are the same however the stream is cut into pieces.
  //
  // Header lines end with CR LF or a lone line feed; field names are matched in any case. A
  // header without a valid Content-Length, a line that is no field, or a header longer than
  // kMaxHeader is a fault, after which the reader drops bytes up to the next "Content-Length:".
  // A length over the limit is reported at once (kTooLarge) and the reader resynchronises the
  // same way, without waiting for bytes that a wrong or hostile length may never send. A body of
  // a charset other than UTF-8 is a fault and is skipped by its length, so that the next message
  // is read as usual. Empty lines between messages are passed over.
  void feed(const char* data, std::size_t n, std::vector<Event>& out);
  // The stream has ended; a message cut short is a fault.
  void finish(std::vector<Event>& out);

  std::size_t limit() const { return max_body_; }

 private:
  enum class State { kHeader, kBody, kSkip, kResync };
  void header_line(std::vector<Event>& out);
  void header_end(std::vector<Event>& out);
  void fault(std::string why, std::vector<Event>& out);
  void new_header();  // forgets the header read so far
  void resync();      // drops bytes up to the next "Content-Length:"

  std::size_t max_body_;
  State state_ = State::kHeader;
  std::string line_;         // the header line being read
  std::size_t header_ = 0;   // bytes of header read for this message
  bool fields_ = false;      // a field of this message's header has been read
  bool has_length_ = false;  // its Content-Length
  std::uint64_t length_ = 0;
  bool bad_charset_ = false;
  std::string charset_;
  std::string body_;
  std::uint64_t skip_ = 0;   // body bytes still to drop
  std::size_t matched_ = 0;  // of "content-length:" while resynchronising
};

}  // namespace lsp
}  // namespace mml2voz

#endif
