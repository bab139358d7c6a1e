// The assembler data writer: the output format's items, inline, and the rest of the writer
// (track headers and footers, comments, the output files).
//
// The translator calls the item operations for nearly every command, so a call, a printf or a
// loop per item would cost more than the rest of the conversion: they work on a cursor that the
// translator keeps in registers, and make no room in the buffer themselves (the translator
// makes room for a stretch of commands at once; see kCommandBytes).
#ifndef MML2VOZ_WRITER_H
#define MML2VOZ_WRITER_H

#include <cstddef>
#include <cstring>

#include "conversion.h"

namespace mml2voz {

// Names the run's outputs from -o, -d and -s (the writer's `names`, and `name` for one file).
void name_outputs(Conversion& s);
// Names the outputs, hands the names to the host, opens the first output file and writes the
// header of its track into it; false, and reported, when it cannot be opened.
bool start_output(Conversion& s);
// Writes the pending track header, if any; in split mode it opens the track's file first.
// Returns kExitOutput when that file cannot be opened (and stops the run), else 0.
int header(Conversion& s);
// The end of the current track: its footer; in split mode its file is closed.
void footer(Conversion& s, bool looping);
// Ends the run's output: closes an open quoted run, flushes and closes the current file.
void finish_output(Conversion& s);
// The run has succeeded: puts its outputs in place, and reports the one that could not be.
void put_in_place(Conversion& s);

namespace items {

// The most bytes that one command writes (a note with its length, accidental and dot, numbers
// of up to five digits, the copies of four or eight bytes that write them), and a track header,
// which the first item of a track writes in between ("\n ;track ", up to 16 hexadecimal
// digits, " \n"): the translator makes room for both in every stretch of commands.
constexpr std::size_t kCommandBytes = 40;
constexpr std::size_t kHeaderBytes = 28;
static_assert(kCommandBytes + kHeaderBytes <= kOutputRoom, "a command must fit behind a block");

// Hands the first block of the buffered output to the host when the buffer holds one, and
// keeps the bytes behind it.
void spill(Conversion& s);
// Writes v (1000 or more) and a blank at p; returns the byte count.
std::size_t put_large(char* p, unsigned v);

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

// The writer's line state and the next free byte of its buffer, held in registers by the
// translator between calls to the rest of the writer: a store into the buffer may alias any
// field of the conversion, so working on the fields themselves would reload them after every
// byte.
struct Cursor {
  char* o;
  Line line;
};

inline Cursor load(Conversion& s) { return {s.writer.buf + s.writer.out_len, s.writer.line}; }

inline void store(Conversion& s, const Cursor& k) {
  s.writer.out_len = static_cast<std::size_t>(k.o - s.writer.buf);
  s.writer.line = k.line;
}

// The first item of a line: the pending track header, if any, then the line's prefix. Returns
// true when it had to write the header, which may have stopped the run.
inline bool begin_line(Conversion& s, Cursor& k, const char* prefix, std::size_t n) {
  bool called = false;
  if (s.writer.header_pending) {
    store(s, k);
    header(s);
    k.o = s.writer.buf + s.writer.out_len;
    called = true;
  }
  std::memcpy(k.o, prefix, n);
  k.o += n;
  return called;
}

// A character item. Returns true when the track header was written first (see begin_line).
inline bool put_char(Conversion& s, Cursor& k, char c) {
  bool called = false;
  if (k.line == kNewLine) {
    called = begin_line(s, k, " .db \"", 6);
  } else {
    // After a number the run is opened with ", \""; inside an open run nothing goes before c.
    std::memcpy(k.o, ", \"", 3);
    k.o += k.line == kNumberLast ? 3 : 0;
  }
  *k.o++ = c;
  k.line = kRunOpen;
  return called;
}

// A second character behind put_char, when c is not 0: it joins the open run.
inline void put_more(Cursor& k, char c) {
  *k.o = c;
  k.o += c != 0;
}

// The separator before a number, or the line's prefix (see begin_line).
inline bool begin_number(Conversion& s, Cursor& k) {
  bool called = false;
  if (k.line == kNewLine) {
    called = begin_line(s, k, " .db ", 5);
  } else {
    // "\", " closes an open run; after a number only ", " separates.
    *k.o = '"';
    k.o += k.line == kRunOpen ? 1 : 0;
    std::memcpy(k.o, ", ", 2);
    k.o += 2;
  }
  k.line = kNumberLast;
  return called;
}

// A number item below 1000, as three digits give.
inline bool put_small(Conversion& s, Cursor& k, unsigned v) {
  bool called = begin_number(s, k);
  std::memcpy(k.o, kNumbers.text[v], 4);
  k.o += kNumbers.size[v];
  return called;
}

// Writes the text of a number item, n reduced to 16 bits, and its blank at p (copying up to
// eight bytes); returns the byte count.
// The value of a number item: n reduced to 16 bits.
inline unsigned item_value(int n) { return static_cast<unsigned>(n) & 0xFFFFu; }

inline std::size_t number_text(char* p, int n) {
  const unsigned v = item_value(n);
  if (v >= 1000) return put_large(p, v);
  std::memcpy(p, kNumbers.text[v], 4);
  return kNumbers.size[v];
}

// A number item of any value: n is reduced to 16 bits.
inline bool put_num(Conversion& s, Cursor& k, int n) {
  bool called = begin_number(s, k);
  k.o += number_text(k.o, n);
  return called;
}

// A line end in command mode: it closes an open run and is copied, unless the track's header
// is still to come (line ends between tracks are dropped).
inline void put_eol(Conversion& s, Cursor& k, char c) {
  if (!s.writer.header_pending) {
    *k.o = '"';
    k.o += k.line == kRunOpen;
    *k.o++ = c;
  }
  k.line = kNewLine;
}

// outraw when the bytes reach the end of a block.
void outraw_blocks(Conversion& s, const char* p, std::size_t n);

}  // namespace items

// Writes raw bytes to the current output, bypassing the item rules (comment text). Comment
// text comes in runs of a line or less: most of them fit as they are.
inline void outraw(Conversion& s, const char* p, std::size_t n) {
  Writer& w = s.writer;
  if (w.out_len + n >= kOutputBlock) return items::outraw_blocks(s, p, n);
  std::memcpy(w.buf + w.out_len, p, n);
  w.out_len += n;
}

// The '/' command: writes the pending header and closes an open run before the comment text,
// which would swallow it and the line end.
inline void begin_comment(Conversion& s) {
  if (s.writer.header_pending) header(s);
  if (s.writer.line == kRunOpen) {
    outraw(s, "\"", 1);
    s.writer.line = kRunClosed;
  }
}

// The line end that ends a comment: copied, and the next item begins a new data line.
inline void end_comment(Conversion& s, char line_end) {
  outraw(s, &line_end, 1);
  s.writer.line = kNewLine;
}

}  // namespace mml2voz

#endif
