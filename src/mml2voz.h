// mml2voz: converts a music macro language (MML) text into VOZMML assembler data.
//
// One `Conversion` holds the whole state of one run; the reader and translator, the writer and
// the driver all work on it. The outside world (the input, the output files, standard output)
// is reached only through a `Host`, so a conversion can run on files or in memory.
#ifndef MML2VOZ_H
#define MML2VOZ_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mml2voz {

// The process exit codes, and the outcome of a conversion.
enum Exit : int {
  kExitOk = 0,      // the conversion ran to its end
  kExitUsage = 1,   // no input file was named
  kExitInput = 2,   // the input could not be opened or read
  kExitOutput = 5,  // an output file could not be opened or written
};

// What a conversion reads from and writes to. Calls are made in block sizes, never per byte.
class Host {
 public:
  virtual ~Host() = default;
  // Opens the input for reading; false when it cannot be opened.
  virtual bool open_input(const char* name) = 0;
  // Reads up to n bytes into buf: the count, 0 at the end of the input, -1 on a read error.
  virtual long read_input(char* buf, std::size_t n) = 0;
  virtual void close_input() = 0;

  // Results of `open_output`; a handle is 0 or more.
  static constexpr int kOpenFailed = -1;   // cannot be opened for writing
  static constexpr int kOpenIsInput = -2;  // the name is the input file itself
  // Creates or truncates the named output file.
  virtual int open_output(const char* name) = 0;
  // Writes n bytes to an open output; false when the write failed.
  virtual bool write_output(int handle, const char* data, std::size_t n) = 0;
  // Closes an output; false when its last bytes could not be written.
  virtual bool close_output(int handle) = 0;

  // Writes a message to standard output.
  virtual void say(const char* text, std::size_t n) = 0;
  // Writes one warning line (-w) to standard error. A host that has none drops it.
  virtual void warn(const char*, std::size_t) {}
};

constexpr std::size_t kInputBlock = 64 * 1024;
// The output goes to the files in whole blocks (but for a file's last bytes): the file system
// takes them at less cost than pieces cut anywhere.
constexpr std::size_t kOutputBlock = 64 * 1024;
// Room behind a full block, for what the writer adds before it hands the block on.
constexpr std::size_t kOutputRoom = 16 * 1024;
// "VOZMML-" + up to 16 hexadecimal digits + ".asm" + terminator.
constexpr std::size_t kNameSize = 32;

// The state of one conversion. The start values are those of a new run.
struct Conversion {
  Host* host = nullptr;
  const char* prog = "mml2voz";  // the program's name as invoked, for messages
  const char* input = "";        // the input's name as given, for messages
  int status = kExitOk;          // first failure of the run, or kExitOk
  int write_failed = 0;          // a write to an output failed; later bytes are dropped

  // Options, set from the command line and never cleared.
  int separate = 0;      // -s: one output file per track
  int reverse = 0;       // -r: '<' and '>' are written swapped
  int passcomments = 0;  // -c: comment text goes out as data
  int warnings = 0;      // -w: warnings about input that was probably not meant

  // Driver.
  int Sane = 0;  // 1 while the character loop may go on

  // Reader: `F` is the input, read in blocks into `in_buf`.
  struct Input {
    std::size_t pos = 0;  // next byte to read in `buf`
    std::size_t end = 0;  // bytes held in `buf`
    bool eof = false;     // the input has ended (or failed); every further read meets the end
    unsigned char buf[kInputBlock + 1];  // behind the bytes held: a 0 that ends scans of them
  } F;

  // Translator.
  unsigned char A = 0;       // the character in hand
  int Ain = 0;               // raw result of the last getA: a byte value, or -1 at the end
  int Param = 0;             // the last number read; kept when a number is missing
  int length = 4;            // default note length
  std::uint64_t loopon = 0;  // loop points seen in the current track
  int mute = 0;              // comment mode
  // The note being read one byte at a time: Buf[0] its letter, Buf[1] its accidental or 0. The
  // fast loop keeps a note's parts in registers.
  char Buf[4] = {' ', ' ', ' ', ' '};

  // Writer: `O` is the handle of the current output, or -1 when none is open.
  int O = -1;
  int newline = 1;                         // nothing written yet on the current data line
  int waschar = 0;                         // a quoted run is open
  int wasnum = 0;                          // the last item on the line is a number
  int defer = 0;                           // the current track's header is still to be written
  std::uint64_t j = 0;                     // current track number
  char FNAME[kNameSize] = "VOZMML-0.asm";  // name of the current track's file
  const char* Hex = "0123456789ABCDEF";
  char Oname[kNameSize] = "";  // name of the file open as O, for messages
  std::size_t out_len = 0;     // bytes waiting in `out_buf`
  char out_buf[kOutputBlock + kOutputRoom];

  // Warnings (-w). Line ends are counted only up to where a warning needs a position, and the
  // rest of a block just before it is replaced, so that runs without -w never count them.
  struct Warnings {
    std::uint64_t block = 0;       // input offset of F.buf[0]
    std::size_t counted = 0;       // bytes of the block whose line ends are counted
    std::uint64_t line = 1;        // the line at the counted point
    std::uint64_t line_start = 0;  // input offset where that line begins
    bool cr = false;               // the last byte counted is a CR: a line feed next ends no line
    unsigned char before = 0;      // the last byte of the previous block
    std::uint64_t count = 0;       // warnings written
    // A run of skipped digits or of bytes that are not text gets one warning, written when
    // the run has ended, so that it can say how long the run is.
    int run = 0;                // what the open run holds, 0 for none
    unsigned char first = 0;    // its first byte
    std::uint64_t end = 0;      // input offset behind its last byte
    std::uint64_t bytes = 0;    // its length
    std::uint64_t at_line = 0;  // position of its first byte
    std::uint64_t at_col = 0;
  } W;
};

// Converts the named input as one run: opens it and "VOZMML-0.asm", writes the header of track 0,
// translates every character, closes what is open. The options must be set in `s` beforehand;
// failures are reported through the host. Returns the exit code.
int convert(Conversion& s, Host& host, const char* input_name);

// Reader and translator.
int getA(Conversion& s);     // reads the next character into A and Ain; clears Sane at the end
void getnum(Conversion& s);  // reads up to three digits into Param; keeps Param without one
void VOZMML_Write(Conversion& s);  // translates the character in A

// Writer. Each returns 0, or kExitOutput when a track file cannot be opened.
int PrtHeader(Conversion& s);               // writes the pending track header, if any
inline int outchar(Conversion& s, int c);   // one character item
inline int outnum(Conversion& s, int n);    // one number item, reduced to 16 bits
inline int outeol(Conversion& s, int c);    // a line end in command mode
int PrtFooter(Conversion& s, int looping);  // the end of the current track
// Ends the run's output: closes an open quoted run, flushes and closes the current file.
void finish_output(Conversion& s);
// Opens the first output file, named by FNAME, and writes the header of track 0 into it;
// false, and reported, when it cannot be opened.
bool start_output(Conversion& s);
// Writes the given pieces, in order, as one message on standard output.
void say_line(Conversion& s, const char* a, const char* b = nullptr, const char* c = nullptr,
              const char* d = nullptr, const char* e = nullptr);
// Writes raw bytes to the current output, bypassing the item rules (comment text).
inline void outraw(Conversion& s, const char* p, std::size_t n);

// Warnings (-w) about input that was probably not meant. The reader and the translator call
// these only while `warnings` is set, and off the path that every byte takes.
// Counts the line ends in the rest of the input block, which is about to be replaced.
void warn_block_end(Conversion& s);
// The byte in A, just read by the loop, is skipped by the command table.
void warn_skipped(Conversion& s);
// The value command in A, read right before the byte pushed back, has no digit behind it: it
// reuses Param.
void warn_no_number(Conversion& s);
// The loop has ended: writes the run still open, and the track left without an end marker.
void warn_input_end(Conversion& s);
// The last line: how many warnings were written.
void warn_summary(Conversion& s);

// The writer's item operations, inline: the translator calls them for nearly every command, so a
// call, a printf or a loop per item would cost more than the rest of the conversion. The cold
// parts (track headers, flushing) stay in writer.cpp.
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

// Hands the first block of the buffered output to the host when the buffer holds one, and
// keeps the bytes behind it.
void spill(Conversion& s);
// Hands all the buffered output to the host.
void flush(Conversion& s);
// outraw when the bytes do not fit behind what the buffer holds.
void outraw_blocks(Conversion& s, const char* p, std::size_t n);
// Writes v (1000 or more) and a blank at p; returns the byte count.
std::size_t put_large(char* p, unsigned v);

// The most bytes that one command writes (a note with its length, accidental and dot, numbers
// of up to five digits, the copies of four or eight bytes that write them), and a track header,
// which the first item of a track writes in between ("\n ;track ", up to 16 hexadecimal
// digits, " \n"): the item operations make room for both, and the translator's fast loop for a
// whole stretch of commands.
constexpr std::size_t kCommandBytes = 40;
constexpr std::size_t kHeaderBytes = 28;
static_assert(kCommandBytes + kHeaderBytes <= kOutputRoom, "a command must fit behind a block");

// Makes sure that the buffer has room for one more command.
inline void room(Conversion& s) {
  if (s.out_len >= kOutputBlock) spill(s);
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

// The separator before a number, or the line's prefix.
inline int begin_number(Conversion& s, Cursor& k) {
  int r = 0;
  if (k.line == kNewLine) {
    r = begin_line(s, k, " .db ", 5);
  } else {
    // "\", " closes an open run; after a number only ", " separates.
    *k.o = '"';
    k.o += k.line == kRunOpen ? 1 : 0;
    std::memcpy(k.o, ", ", 2);
    k.o += 2;
  }
  k.line = kNumberLast;
  return r;
}

// put_num for a number below 1000, as three digits read give.
inline int put_small(Conversion& s, Cursor& k, unsigned v) {
  int r = begin_number(s, k);
  std::memcpy(k.o, kNumbers.text[v], 4);
  k.o += kNumbers.size[v];
  return r;
}

// Writes the text of a number item, n reduced to 16 bits, and its blank at p (copying up to
// eight bytes); returns the byte count.
inline std::size_t number_text(char* p, int n) {
  const unsigned v = static_cast<unsigned>(n) & 0xFFFFu;
  if (v >= 1000) return put_large(p, v);
  std::memcpy(p, kNumbers.text[v], 4);
  return kNumbers.size[v];
}

inline int put_num(Conversion& s, Cursor& k, int n) {
  int r = begin_number(s, k);
  k.o += number_text(k.o, n);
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
  // The buffer may hold a whole block already (a command writes before the next room check).
  if (s.out_len + n >= kOutputBlock) return items::outraw_blocks(s, p, n);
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
