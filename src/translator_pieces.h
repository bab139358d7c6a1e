// The small pieces of the translator's loop that need nothing of the conversion: a number's
// digits as the loop reads them in the block. translator.cpp alone includes it.
#ifndef MML2VOZ_TRANSLATOR_PIECES_H
#define MML2VOZ_TRANSLATOR_PIECES_H

#include <cstddef>
#include <cstdint>

#include "commands.h"
#include "compiler_hints.h"

namespace mml2voz {
namespace translator {
// Internal to the one file that includes it, as the loop's other pieces are: with linkage of
// their own, the compiler lays the loop out another way.
namespace {

// Up to kDigitsRead digits from p on, as one number: how many there are (0 to 3), and their
// value in `value` when there is one. All three bytes are in the block (kLookAhead).
MML2VOZ_INLINE unsigned digits(const unsigned char* p, unsigned& value) {
  const unsigned d0 = p[0] - 0u - '0', d1 = p[1] - 0u - '0', d2 = p[2] - 0u - '0';
  if (d0 > 9) return 0;
  if (d1 > 9) return value = d0, 1;
  if (d2 > 9) return value = d0 * 10 + d1, 2;
  value = (d0 * 10 + d1) * 10 + d2;
  return 3;
}

// How many digits a note's own length has, whose first digit the caller has seen: how many
// follow it is random in a song, so it is worked out without a branch, which would guess.
MML2VOZ_INLINE std::size_t length_digits(const unsigned char* p) {
  const std::size_t has2 = commands::is_digit(p[1]), has3 = has2 & commands::is_digit(p[2]);
  return 1 + has2 + has3;
}

// The value of up to kDigitsRead digits at p (0 where there are none).
MML2VOZ_INLINE unsigned value_of(const unsigned char* p) {
  unsigned value = 0;
  digits(p, value);
  return value;
}

// The first of the four bytes that `bytes` was copied from.
constexpr unsigned first_of(std::uint32_t bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return bytes >> 24;
#else
  return bytes & 0xFFu;
#endif
}

}  // namespace
}  // namespace translator
}  // namespace mml2voz

#endif
