// The assembler data writer: the output format's items, inline, and the rest of the writer
// (track headers and footers, comments, the output files). Every byte of output text is
// spelled here; the translator says which items a command writes, never how.
//
// The translator calls the item operations for nearly every command, so a call, a printf or a
// loop per item would cost more than the rest of the conversion: they work on a cursor that the
// translator keeps in registers, and make no room in the buffer themselves (the translator
// makes room for a stretch of commands at once; see kCommandBytes).
#ifndef MML2VOZ_WRITER_H
#define MML2VOZ_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "conversion.h"

namespace mml2voz {
namespace writer {

// Names the run's outputs from -o, -d and -s (the writer's `names`, and `name` for one file).
void name_outputs(Conversion& s);
// Names the outputs, hands the names to the host, opens the first output file and writes the
// header of its track into it; false, and reported, when it cannot be opened.
bool start_output(Conversion& s);
// Writes the pending track header, if any; in split mode it opens the track's file first
// (and when it cannot be opened, tells the run and writes none).
void header(Conversion& s);
// The end of the current track: its footer; in split mode its file is closed.
void footer(Conversion& s, bool looping);
// Ends the run's output: closes an open quoted run, flushes and closes the current file.
void finish_output(Conversion& s);
// The run has succeeded: puts its outputs in place, and reports the one that could not be.
void put_in_place(Conversion& s);
// What the buffer holds of one data line or one footer, spelled as its items would begin a new
// data line: behind the line's start, up to its last item (without the blank behind a number
// or the footer's comment), a run left open closed. Empty when it holds neither (a line end,
// comment text).
std::string items(const Conversion& s);

// The most hexadecimal digits of a track number.
constexpr std::size_t kHexDigits = 16;
// Writes v in upper-case hexadecimal at p, with at least `digits` digits (leading zeros where
// it has fewer); returns the digit count. Track numbers are written so, without leading zeros.
std::size_t hex(std::uint64_t v, char* p, std::size_t digits = 1);

// The most bytes that one command writes (a note with its length, accidental and dot, numbers
// of up to five digits, the copies of four or eight bytes that write them), and a track header,
// which the first item of a track writes in between ("\n ;track ", up to 16 hexadecimal
// digits, " \n"): the translator makes room for both in every stretch of commands.
constexpr std::size_t kCommandBytes = 40;
constexpr std::size_t kHeaderBytes = 28;
static_assert(kCommandBytes + kHeaderBytes <= kOutputRoom, "a command must fit behind a block");

// Writes the first block of the buffered output to the file when the buffer holds a whole one,
// and moves the bytes behind it to the front: then what the writer adds has room behind it.
void write_full_block(Conversion& s);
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

// The largest number item that a .db byte holds; -w warns of a larger one.
constexpr unsigned kLargestByte = 255;

// The value of a number item: n reduced to 16 bits.
inline unsigned item_value(int n) { return static_cast<unsigned>(n) & 0xFFFFu; }

// Writes the text of a number item, n reduced to 16 bits, and its blank at p (copying up to
// eight bytes); returns the byte count.
inline std::size_t number_text(char* p, int n) {
  const unsigned v = item_value(n);
  if (v >= 1000) return put_large(p, v);
  std::memcpy(p, kNumbers.text[v], 4);
  return kNumbers.size[v];
}

// The text of one number item, at hand in eight bytes (a register): the default length, which
// every note with a length of its own writes again behind it.
struct NumberText {
  explicit NumberText(int n) {
    char t[8] = {};
    size = number_text(t, n);
    std::memcpy(&bytes, t, sizeof bytes);
  }
  std::uint64_t bytes;
  std::size_t size;
};

// The writer's line state and the next free byte of its buffer, held in registers by the
// translator between calls to the rest of the writer: a store into the buffer may alias any
// field of the conversion, so working on the fields themselves would reload them after every
// byte.
struct Cursor {
  char* o;
  Line line;
};

inline Cursor load(Conversion& s) { return {s.writer.buf + s.writer.out_len, s.writer.line}; }

inline void store(Conversion& s, const Cursor& cursor) {
  s.writer.out_len = static_cast<std::size_t>(cursor.o - s.writer.buf);
  s.writer.line = cursor.line;
}

// The first item of a line: the pending track header, if any, then the line's prefix. Returns
// true when it had to write the header, which may have stopped the run.
inline bool begin_line(Conversion& s, Cursor& cursor, const char* prefix, std::size_t n) {
  bool called = false;
  s.writer.track_data = true;
  if (s.writer.header_pending) {
    store(s, cursor);
    header(s);
    cursor.o = s.writer.buf + s.writer.out_len;
    called = true;
  }
  std::memcpy(cursor.o, prefix, n);
  cursor.o += n;
  return called;
}

// A character item, and behind it a second one when `has_second` is 1 (it joins the run; the
// caller tells whether there is one, as it knows already): `two` holds the first in its low
// byte, the second in the byte above. Returns true when the track header was written first (see
// begin_line).
inline bool put_chars(Conversion& s, Cursor& cursor, unsigned two, std::size_t has_second) {
  bool called = false;
  if (cursor.line == kNewLine) {
    called = begin_line(s, cursor, " .db \"", 6);
  } else {
    // After a number the run is opened with ", \""; inside an open run nothing goes before c.
    static_assert(kRunOpen == 0 && kNumberLast == 3, "the state is the separator's length");
    std::memcpy(cursor.o, ", \"\"", 4);
    cursor.o += cursor.line;
  }
  // Both characters at once: the second is overwritten later when it is none.
  cursor.o[0] = static_cast<char>(two & 0xff);
  cursor.o[1] = static_cast<char>(two >> 8);
  cursor.o += 1 + has_second;
  cursor.line = kRunOpen;
  return called;
}

inline bool put_char(Conversion& s, Cursor& cursor, char c) {
  return put_chars(s, cursor, static_cast<unsigned char>(c), 0);
}

// The separator before a number, or the line's prefix (see begin_line).
inline bool begin_number(Conversion& s, Cursor& cursor) {
  bool called = false;
  if (cursor.line == kNewLine) {
    called = begin_line(s, cursor, " .db ", 5);
  } else {
    // "\", " closes an open run; after a number only ", " separates.
    *cursor.o = '"';
    cursor.o += cursor.line == kRunOpen;
    std::memcpy(cursor.o, ", ", 2);
    cursor.o += 2;
  }
  cursor.line = kNumberLast;
  return called;
}

// A number item below 1000, as three digits give.
inline bool put_small(Conversion& s, Cursor& cursor, unsigned v) {
  bool called = begin_number(s, cursor);
  std::memcpy(cursor.o, kNumbers.text[v], 4);
  cursor.o += kNumbers.size[v];
  return called;
}

// A number item of any value: n is reduced to 16 bits.
inline bool put_num(Conversion& s, Cursor& cursor, int n) {
  bool called = begin_number(s, cursor);
  cursor.o += number_text(cursor.o, n);
  return called;
}

// A note with a length of its own (below 1000): the length, then the note's run (its dot, if it
// has one, before its letter, then its accidental mark, if any), then the default length again.
// Behind the number the line goes on in a known way, so the run and the default length are
// written in one go: ", \"", the characters, "\", " and the default length's text.
//
// The length comes as its decimal text, the first `digits` of the four bytes copied into `text`
// (no leading zero unless it is 0): the text of a number below 1000 as it stands in the input,
// which it is. A number written behind its text's blank.
inline bool put_note(Conversion& s, Cursor& cursor, std::uint32_t text, std::size_t digits,
                     std::size_t dot, unsigned letter_and_mark, std::size_t has_mark,
                     const NumberText& default_length) {
  const bool called = begin_number(s, cursor);
  std::memcpy(cursor.o, &text, 4);
  cursor.o[digits] = ' ';
  char* o = cursor.o + digits + 1;
  std::memcpy(o, ", \".", 4);
  o += 3 + dot;
  o[0] = static_cast<char>(letter_and_mark & 0xff);
  o[1] = static_cast<char>(letter_and_mark >> 8);
  o += 1 + has_mark;
  std::memcpy(o, "\", ", 4);  // one copy: its fourth byte, the 0, is written over next
  std::memcpy(o + 3, &default_length.bytes, sizeof default_length.bytes);
  cursor.o = o + 3 + default_length.size;
  return called;
}

// A line end in command mode: it closes an open run and is copied, unless the track's header
// is still to come (line ends between tracks are dropped).
inline void put_eol(Conversion& s, Cursor& cursor, char c) {
  if (!s.writer.header_pending) {
    *cursor.o = '"';
    cursor.o += cursor.line == kRunOpen;
    *cursor.o++ = c;
  }
  cursor.line = kNewLine;
}

// outraw when the bytes reach the end of a block.
void outraw_blocks(Conversion& s, const char* p, std::size_t n);

// Writes raw bytes to the current output, bypassing the item rules (comment text). Comment
// text comes in runs of a line or less: most of them fit as they are.
inline void outraw(Conversion& s, const char* p, std::size_t n) {
  Writer& writer = s.writer;
  if (writer.out_len + n >= kOutputBlock) return outraw_blocks(s, p, n);
  std::memcpy(writer.buf + writer.out_len, p, n);
  writer.out_len += n;
}

// The '/' command: writes the pending header and closes an open run before the comment text,
// which would swallow it and the line end.
inline void begin_comment(Conversion& s) {
  if (s.writer.header_pending) header(s);
  if (s.writer.line == kRunOpen) {
    outraw(s, "\"", 1);
    s.writer.line = kNewLine;  // the comment runs to the line end: no item comes before it
  }
}

// Comment text, as it stands: one byte of it, for the writer's rule below.
inline void comment_byte(Conversion& s, char c) { outraw(s, &c, 1); }

// A further '/' inside a comment starts the comment again: " ;" as an assembler comment, or a
// blank when comments pass through as data (-c).
inline void comment_restart(Conversion& s) {
  if (s.options.pass_comments)
    outraw(s, " ", 1);
  else
    outraw(s, " ;", 2);
}

// The line end that ends a comment: copied, and the next item begins a new data line.
inline void end_comment(Conversion& s, char line_end) {
  outraw(s, &line_end, 1);
  s.writer.line = kNewLine;
}

}  // namespace writer
}  // namespace mml2voz

#endif
