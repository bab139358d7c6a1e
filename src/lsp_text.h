// Positions in a document as the language server protocol counts them: lines that end at a
// line feed, a CR LF pair or a lone CR (as -w counts them), and characters in UTF-16 code units
// or, where the client asks for it, in UTF-8 bytes. The text is UTF-8; bytes that are no valid
// UTF-8 count as one unit each.
#ifndef MML2VOZ_LSP_TEXT_H
#define MML2VOZ_LSP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mml2voz {
namespace lsp {

enum class Encoding { kUtf16, kUtf8 };

struct Position {
  std::uint64_t line = 0, character = 0;  // from 0
};

// The lines of a text, which must outlive it.
class Lines {
 public:
  explicit Lines(std::string_view text = std::string_view());

  std::uint64_t count() const { return starts_.size(); }
  // The offset of the first byte of line `line` (from 0), or the text's size behind the last.
  std::uint64_t start(std::uint64_t line) const;
  // The offset of the line's end (its CR or line feed), or the text's size for the last line.
  std::uint64_t end(std::uint64_t line) const;

  // The position of the byte at `offset` (up to the text's size). A position inside a
  // character is that of the character. Walks the line from its start, or on from the position
  // asked for before where that lies on the same line in front of it, so that offsets asked for
  // in order cost one pass over their lines.
  Position position(std::uint64_t offset, Encoding e) const;
  // The offset of a position; a character past its line's end is the line's end, and a line past
  // the last is the end of the text.
  std::uint64_t offset(Position p, Encoding e) const;
  // The bytes of the character at `offset`: 1 to 4 for valid UTF-8, 1 for any other byte, 0 at
  // the end.
  std::size_t char_size(std::uint64_t offset) const;

 private:
  std::string_view text_;
  std::vector<std::uint64_t> starts_;
  // The last position worked out.
  mutable std::uint64_t last_offset_ = 0;
  mutable Position last_;
  mutable Encoding last_encoding_ = Encoding::kUtf16;
};

}  // namespace lsp
}  // namespace mml2voz

#endif
