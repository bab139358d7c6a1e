// Lines and characters of a document for the protocol's positions.
#include "lsp_text.h"

#include <algorithm>

#include "utf8.h"

namespace mml2voz {
namespace lsp {

namespace {

// The bytes of the character at `at`; a byte that starts no well-formed one is one on its own.
std::size_t sequence(std::string_view t, std::size_t at) {
  char32_t code_point;
  const std::size_t n = utf8::decode(reinterpret_cast<const unsigned char*>(t.data()) + at,
                                     t.size() - at, code_point);
  return n ? n : 1;
}

// The code units of a character of `n` bytes.
std::uint64_t units(std::size_t n, Encoding e) {
  if (e == Encoding::kUtf8) return n;
  return n == 4 ? 2 : 1;
}

}  // namespace

Lines::Lines(std::string_view text) : text_(text) {
  starts_.push_back(0);
  const char* p = text.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\n') {
      starts_.push_back(i + 1);
    } else if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') ++i;
      starts_.push_back(i + 1);
    }
  }
}

std::uint64_t Lines::start(std::uint64_t line) const {
  return line < starts_.size() ? starts_[line] : text_.size();
}

std::uint64_t Lines::end(std::uint64_t line) const {
  if (line + 1 >= starts_.size()) return text_.size();
  std::uint64_t e = starts_[line + 1] - 1;  // its line feed or lone CR
  if (text_[e] == '\n' && e > starts_[line] && text_[e - 1] == '\r') --e;
  return e;
}

std::size_t Lines::char_size(std::uint64_t offset) const {
  return offset < text_.size() ? sequence(text_, static_cast<std::size_t>(offset)) : 0;
}

Position Lines::position(std::uint64_t offset, Encoding e) const {
  offset = std::min<std::uint64_t>(offset, text_.size());
  const std::uint64_t line =
      static_cast<std::uint64_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                                 starts_.begin()) -
      1;
  std::uint64_t at = starts_[line];
  Position p{line, 0};
  if (last_encoding_ == e && last_.line == line && last_offset_ >= at && last_offset_ <= offset) {
    at = last_offset_;
    p = last_;
  }
  // Behind the line's end (inside a CR LF pair) is the position of the line end.
  const std::uint64_t end = this->end(line);
  while (at < offset && at < end) {
    const std::size_t n = sequence(text_, static_cast<std::size_t>(at));
    if (at + n > offset) break;  // inside this character: its position
    at += n;
    p.character += units(n, e);
  }
  last_offset_ = at;
  last_ = p;
  last_encoding_ = e;
  return p;
}

std::uint64_t Lines::offset(Position p, Encoding e) const {
  if (p.line >= starts_.size()) return text_.size();
  std::uint64_t at = starts_[p.line];
  const std::uint64_t end = this->end(p.line);
  std::uint64_t u = 0;
  while (at < end && u < p.character) {
    const std::size_t n = sequence(text_, static_cast<std::size_t>(at));
    at += n;
    u += units(n, e);
  }
  return at;
}

}  // namespace lsp
}  // namespace mml2voz
