// Comment text as the translator's loop scans it, eight bytes at a time, for the bytes that may
// end it. Derived from the command table by byte at compile time; translator.cpp alone
// includes it.
#ifndef MML2VOZ_TRANSLATOR_COMMENTS_H
#define MML2VOZ_TRANSLATOR_COMMENTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "translator_table.h"

namespace mml2voz {
namespace translator {

// Comment text is scanned eight bytes at a time for the bytes that may end it: those below
// `below` (the line ends and the 0 byte) and the comment's byte. What the word finds is then
// told by the table, so that a byte below `below` that ends nothing (a tab) is stepped over.
struct CommentEnds {
  unsigned below;
  unsigned comment;
  int comment_bytes;
};

constexpr CommentEnds make_comment_ends() {
  CommentEnds ends{0, 0, 0};
  for (unsigned c = 0; c < 256; ++c) {
    if (kClass.action[c] == kComment) ends.comment = c, ++ends.comment_bytes;
    if (kClass.comment_end[c] && kClass.action[c] != kComment && c + 1 > ends.below)
      ends.below = c + 1;
  }
  return ends;
}

constexpr CommentEnds kCommentEnds = make_comment_ends();
static_assert(kCommentEnds.comment_bytes == 1 && kCommentEnds.below <= 0x80,
              "the word scan knows one comment byte and ends below 0x80");

constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = kEachByte * 0x7f, kHigh = kEachByte * 0x80;

// The high bit of each byte of v that may end comment text. Each byte's sum stays below 0x100,
// so no byte carries into the next: the bytes are told apart exactly.
constexpr std::uint64_t may_end_comment(std::uint64_t v) {
  const std::uint64_t below = ~((v & kLow7) + kEachByte * (0x80 - kCommentEnds.below)) & ~v;
  const std::uint64_t x = v ^ (kEachByte * kCommentEnds.comment);
  const std::uint64_t comment = ~(((x & kLow7) + kLow7) | x);
  return (below | comment) & kHigh;
}

// The first byte from q on that ends comment text; the 0 behind the block's bytes ends it at
// `end` at the latest. Words are read only within [q, end).
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline const unsigned char*
comment_end_from(const unsigned char* q, const unsigned char* end) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Behind "//" the text begins with the second '/': a byte that a word would cost more for.
  if (kClass.comment_end[*q]) return q;
  // The bytes left in front of `end`, counted down a word at a time: a cheaper test than their
  // distance worked out anew for each word.
  for (std::size_t left = static_cast<std::size_t>(end - q); left >= 8;) {
    std::uint64_t v;
    std::memcpy(&v, q, sizeof v);
    const std::uint64_t found = may_end_comment(v);
    if (!found) {
      q += 8;
      left -= 8;
      continue;
    }
    q += static_cast<unsigned>(__builtin_ctzll(found)) / 8;  // the first byte the word found
    if (kClass.comment_end[*q]) return q;
    ++q;
    left = static_cast<std::size_t>(end - q);
  }
#endif
  while (!kClass.comment_end[*q]) ++q;
  return q;
}

}  // namespace translator
}  // namespace mml2voz

#endif
