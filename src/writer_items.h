// The writer's item operations, inline: the translator calls them for nearly every command, so a
// call, a printf or a loop per item would cost more than the rest of the conversion. Included at
// the end of mml2voz.h; the cold parts (track headers, flushing) stay in writer.cpp.
#ifndef MML2VOZ_WRITER_ITEMS_H
#define MML2VOZ_WRITER_ITEMS_H

#include <cstring>

namespace mml2voz {
namespace items {

// Every number from 0 to 999 in decimal with its trailing blank, padded to four bytes, so that
// one four-byte copy writes it.
struct Numbers {
  char text[1000][4];
  unsigned char size[1000];
};

constexpr Numbers make_numbers() {
  Numbers t{};
  for (int v = 0; v < 1000; ++v) {
    int n = v >= 100 ? 3 : v >= 10 ? 2 : 1;
    for (int i = n - 1, x = v; i >= 0; --i, x /= 10) t.text[v][i] = static_cast<char>('0' + x % 10);
    t.text[v][n] = ' ';
    t.size[v] = static_cast<unsigned char>(n + 1);
  }
  return t;
}

inline constexpr Numbers kNumbers = make_numbers();

// Hands the buffered output to the host.
void flush(Conversion& s);
// outraw when the bytes do not fit behind what the buffer holds.
void outraw_blocks(Conversion& s, const char* p, std::size_t n);
// Writes v (1000 or more) and a blank at p; returns the byte count.
std::size_t put_large(char* p, unsigned v);

// The most bytes that one command writes (a note with its length, accidental and dot, numbers
// of up to five digits, four-byte copies of them), and a track header, which the first item of
// a track writes in between ("\n ;track ", up to 16 hexadecimal digits, " \n"): the fast loop
// makes room for both once per command.
constexpr std::size_t kCommandBytes = 40;
constexpr std::size_t kHeaderBytes = 28;
static_assert(kCommandBytes + kHeaderBytes <= kOutputSlack, "a command must fit in the slack");

// Makes sure that the buffer has room for one more command.
inline void room(Conversion& s) {
  if (s.out_len > kOutputBlock - kOutputSlack) flush(s);
}

// The item state of the current line, held in registers by the translator's fast loop between
// calls to the rest of the writer: a store into the buffer may alias any field of Conversion,
// so working on the fields themselves would reload them after every byte.
// kNeither: a comment has closed the run and the line goes on; no item comes before its end.
enum Line { kNewLine = 0, kRunOpen = 1, kNumberLast = 2, kNeither = 3 };
struct Cursor {
  char* o;  // next free byte of out_buf
  int line;
};

inline Cursor load(Conversion& s) {
  int line = s.newline ? kNewLine : s.waschar ? kRunOpen : s.wasnum ? kNumberLast : kNeither;
  return {s.out_buf + s.out_len, line};
}

inline void store(Conversion& s, const Cursor& k) {
  s.out_len = static_cast<std::size_t>(k.o - s.out_buf);
  s.newline = k.line == kNewLine;
  s.waschar = k.line == kRunOpen;
  s.wasnum = k.line == kNumberLast;
}

// The first item of a line: the pending track header, if any, then the line's prefix.
inline int begin_line(Conversion& s, Cursor& k, const char* prefix, std::size_t n) {
  int r = 0;
  if (s.defer) {
    store(s, k);
    r = PrtHeader(s);
    k.o = s.out_buf + s.out_len;
  }
  std::memcpy(k.o, prefix, n);
  k.o += n;
  return r;
}

inline int put_char(Conversion& s, Cursor& k, int c) {
  int r = 0;
  if (k.line == kNewLine) {
    r = begin_line(s, k, " .db \"", 6);
  } else {
    // After a number the run is opened with ", \""; inside an open run nothing goes before c.
    std::memcpy(k.o, ", \"", 3);
    k.o += k.line == kNumberLast ? 3 : 0;
  }
  *k.o++ = static_cast<char>(c);
  k.line = kRunOpen;
  return r;
}

// A second character behind put_char, when c is not 0: it joins the open run.
inline void put_more(Cursor& k, char c) {
  *k.o = c;
  k.o += c != 0;
}

inline int put_num(Conversion& s, Cursor& k, int n) {
  int r = 0;
  unsigned v = static_cast<unsigned>(n) & 0xFFFFu;
  if (k.line == kNewLine) {
    r = begin_line(s, k, " .db ", 5);
  } else {
    // "\", " closes an open run; after a number only ", " separates.
    *k.o = '"';
    k.o += k.line == kRunOpen ? 1 : 0;
    std::memcpy(k.o, ", ", 2);
    k.o += 2;
  }
  if (v < 1000) {
    std::memcpy(k.o, kNumbers.text[v], 4);
    k.o += kNumbers.size[v];
  } else {
    k.o += put_large(k.o, v);
  }
  k.line = kNumberLast;
  return r;
}

// A line end in command mode: it closes an open run and is copied, unless the track's header
// is still to come (line ends between tracks are dropped).
inline void put_eol(Conversion& s, Cursor& k, int c) {
  if (!s.defer) {
    *k.o = '"';
    k.o += k.line == kRunOpen;
    *k.o++ = static_cast<char>(c);
  }
  k.line = kNewLine;
}

}  // namespace items

// Comment text comes in runs of a line or less: most of them fit as they are.
inline void outraw(Conversion& s, const char* p, std::size_t n) {
  if (n > kOutputBlock - kOutputSlack - s.out_len) return items::outraw_blocks(s, p, n);
  std::memcpy(s.out_buf + s.out_len, p, n);
  s.out_len += n;
}

inline int outeol(Conversion& s, int c) {
  items::room(s);
  items::Cursor k = items::load(s);
  items::put_eol(s, k, c);
  items::store(s, k);
  return 0;
}

inline int outchar(Conversion& s, int c) {
  items::room(s);
  items::Cursor k = items::load(s);
  int r = items::put_char(s, k, c);
  items::store(s, k);
  return r;
}

inline int outnum(Conversion& s, int n) {
  items::room(s);
  items::Cursor k = items::load(s);
  int r = items::put_num(s, k, n);
  items::store(s, k);
  return r;
}

}  // namespace mml2voz

#endif
