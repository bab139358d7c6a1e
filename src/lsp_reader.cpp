// The framing of the language server's messages, byte by byte in the header and in bulk in the
// body, so that the events never depend on where the stream was cut.
#include "lsp_reader.h"

#include <algorithm>

namespace mml2voz {
namespace lsp {

namespace {

// The text feed() looks for while resynchronising, in lower case because each byte is lowered
// before it is compared.
constexpr char kLengthField[] = "content-length:";
constexpr std::size_t kLengthFieldSize = sizeof kLengthField - 1;

// ASCII letters alone change, whatever the locale; bytes of 128 and above pass as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both words must end at the same index, so a name that is just the beginning of the other does
// not match.
bool same_word(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return i == a.size() && !b[i];
}

std::string trim(const std::string& s) {
  // Past the npos test at least one character is kept, so find_last_not_of below cannot fail.
  std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return std::string();
  return s.substr(from, s.find_last_not_of(" \t") + 1 - from);
}

// A piece of a faulty line for a message: printable ASCII as it is, any other byte as \xHH.
std::string quoted(const std::string& s) {
  // Counts bytes of the input, not of the output: forty unprintable bytes become 160 characters.
  constexpr std::size_t kMost = 40;
  std::string out = "'";
  for (std::size_t i = 0; i < s.size() && i < kMost; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= ' ' && c < 127) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (s.size() > kMost) out += "...";
  return out + "'";
}

// The decimal number of a Content-Length value; false when it is none or does not fit.
bool read_length(const std::string& value, std::uint64_t& n) {
  // Eighteen digits at most, leading zeros included, keep n below 10^18, so the multiplication
  // below cannot overflow 64 bits. A sign or a blank inside the value fails in the loop.
  if (value.empty() || value.size() > 18) return false;
  n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The charset of a Content-Type value, lower case, or empty when it names none.
std::string charset_of(const std::string& value) {
  std::string low;
  for (char c : value) low += lower(c);
  const std::size_t at = low.find("charset=");
  if (at == std::string::npos) return std::string();
  // In "text/x; charset=UTF-8; a=b" the match is at 8 and the semicolon at 21, so 5 characters
  // from 16 are taken: "utf-8". Without a semicolon the count is huge and substr stops at the end.
  std::string cs = trim(low.substr(at + 8, low.find(';', at) - (at + 8)));
  if (cs.size() >= 2 && cs.front() == '"' && cs.back() == '"') cs = cs.substr(1, cs.size() - 2);
  return cs;
}

}  // namespace

// Reports and leaves the state alone: the caller decides whether to resynchronise, to skip the
// body or to stop.
void MessageReader::fault(std::string why, std::vector<Event>& out) {
  out.push_back({Event::kFault, std::move(why)});
}

// Clears length_ and charset_ too, so whoever still needs them must copy them first, as
// header_end() does. The state is left to the caller.
void MessageReader::new_header() {
  line_.clear();
  header_ = 0;
  fields_ = has_length_ = bad_charset_ = false;
  length_ = 0;
  charset_.clear();
}

void MessageReader::resync() {
  new_header();
  state_ = State::kResync;
  matched_ = 0;
}

// Called at each line feed with the line before it. Every way out leaves line_ empty, or the next
// line would be appended to this one.
void MessageReader::header_line(std::vector<Event>& out) {
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  if (line_.empty()) {
    if (fields_) {
      header_end(out);
    } else {
      // Otherwise the line ends of blank lines would add up between messages until they passed
      // kMaxHeader.
      header_ = 0;  // an empty line between messages
    }
    return;
  }
  fields_ = true;
  const std::size_t colon = line_.find(':');
  if (colon == std::string::npos) {
    fault("a header line that is no field: " + quoted(line_), out);
    resync();
    return;
  }
  const std::string name = trim(line_.substr(0, colon));
  const std::string value = trim(line_.substr(colon + 1));
  if (same_word(name, "content-length")) {
    std::uint64_t n = 0;
    // A repeated Content-Length is accepted when it gives the same number; two different ones
    // leave the end of the body undecided.
    if (!read_length(value, n) || (has_length_ && n != length_)) {
      fault("a Content-Length that is no length: " + quoted(line_), out);
      resync();
      return;
    }
    has_length_ = true;
    length_ = n;
  } else if (same_word(name, "content-type")) {
    const std::string cs = charset_of(value);
    // The fault waits for header_end(), because the length by which the body is skipped may stand
    // in a later line.
    if (!cs.empty() && cs != "utf-8" && cs != "utf8") {
      bad_charset_ = true;
      charset_ = cs;
    }
  }
  line_.clear();
}

void MessageReader::header_end(std::vector<Event>& out) {
  const bool has_length = has_length_, bad_charset = bad_charset_;
  const std::uint64_t length = length_;
  const std::string charset = charset_;
  new_header();
  if (!has_length) {
    fault("a header without a Content-Length", out);
    resync();
    return;
  }
  // Tested before the charset, so that a body over the limit is never skipped by its length. A
  // length equal to the limit passes.
  if (length > max_body_) {
    out.push_back({Event::kTooLarge, std::string(), length});
    resync();
    return;
  }
  if (bad_charset) {
    fault("a message of " + std::to_string(length) + " bytes in the charset " + quoted(charset) +
              ": skipped",
          out);
    skip_ = length;
    state_ = skip_ ? State::kSkip : State::kHeader;
    return;
  }
  body_.clear();
  // Room for what has arrived grows with it: a length alone claims no memory.
  body_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, 64 * 1024)));
  // new_header() has set it to zero; feed() needs it to know where the body ends.
  length_ = length;
  state_ = State::kBody;
  // An empty body is complete already. Left to feed(), its event would wait for the next piece
  // whenever this one ends with the header.
  if (length == 0) {
    out.push_back({Event::kMessage, std::string()});
    state_ = State::kHeader;
  }
}

void MessageReader::feed(const char* data, std::size_t n, std::vector<Event>& out) {
  std::size_t i = 0;
  while (i < n) {
    switch (state_) {
      case State::kHeader: {
        const char c = data[i++];
        // Line ends count as well: byte 8193 raises the fault and is itself dropped.
        if (++header_ > kMaxHeader) {
          fault("a header of more than " + std::to_string(kMaxHeader) + " bytes", out);
          resync();
        } else if (c == '\n') {
          header_line(out);
        } else {
          line_ += c;
        }
        break;
      }
      case State::kBody: {
        // With length_ 100, 60 bytes held and 50 at hand, 40 are taken and the other 10 begin the
        // next header.
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - i, length_ - body_.size()));
        body_.append(data + i, take);
        i += take;
        if (body_.size() == length_) {
          out.push_back({Event::kMessage, std::move(body_)});
          // A string moved from has no specified content, and the next body is measured by
          // body_.size().
          body_ = std::string();
          length_ = 0;
          state_ = State::kHeader;
        }
        break;
      }
      case State::kSkip: {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n - i, skip_));
        i += take;
        skip_ -= take;
        if (skip_ == 0) state_ = State::kHeader;
        break;
      }
      case State::kResync: {
        const char c = lower(data[i++]);
        if (c == kLengthField[matched_]) {
          if (++matched_ == kLengthFieldSize) {
            state_ = State::kHeader;
            // The matched text is put back as the start of a header line, so that header_line()
            // parses it with the value that follows; its 15 bytes count towards the limit.
            line_ = "Content-Length:";
            header_ = kLengthFieldSize;
          }
        } else {
          // The text holds a single 'c', at its start, so a failed match can begin again at this
          // byte at the earliest: in "concontent-length:" the second 'c' sets matched_ to 1.
          matched_ = c == kLengthField[0] ? 1 : 0;
        }
        break;
      }
    }
  }
}

void MessageReader::finish(std::vector<Event>& out) {
  // While skipping or resynchronising the trouble has been reported already, so the end of the
  // input adds no second event.
  if (state_ == State::kBody || (state_ == State::kHeader && (fields_ || !line_.empty())))
    fault("the input ended inside a message", out);
  new_header();
  body_.clear();
  state_ = State::kHeader;
}

}  // namespace lsp
}  // namespace mml2voz
