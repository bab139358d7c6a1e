// The one UTF-8 decoder: the warnings, the Windows names and the language server's positions
// read characters through it.
#ifndef MML2VOZ_UTF8_H
#define MML2VOZ_UTF8_H

#include <cstddef>

namespace mml2voz {
namespace utf8 {

// The length (1 to 4) of the well-formed character at the start of the `size` bytes at `p`,
// and its code point in `code_point`; 0 where none begins there: a byte that leads no
// character, one cut short or broken, an overlong form, an encoded surrogate (ED A0..BF) and a
// code point above U+10FFFF (F4 90.. and above) are not well-formed.
inline std::size_t decode(const unsigned char* p, std::size_t size, char32_t& code_point) {
  if (size == 0) return 0;
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  std::size_t n;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // not overlong
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;   // not overlong
    if (lead == 0xF4) high = 0x8F;  // not above U+10FFFF
  } else {
    return 0;
  }
  if (size < n || p[1] < low || p[1] > high) return 0;
  char32_t v = lead & (0x7Fu >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    v = v << 6 | (p[i] & 0x3Fu);
  }
  code_point = v;
  return n;
}

}  // namespace utf8
}  // namespace mml2voz

#endif
