// The assembler data writer: the output text format, track headers and footers, output files.
#include <cstring>
#include <initializer_list>

#include "mml2voz.h"

namespace mml2voz {

void say_line(Conversion& s, const char* a, const char* b, const char* c, const char* d,
              const char* e) {
  for (const char* p : {a, b, c, d, e})
    if (p) s.host->say(p, std::strlen(p));
}

namespace {

// A write that failed stops the run: its output would be incomplete.
void fail_write(Conversion& s) {
  if (!s.write_failed) say_line(s, s.prog, ": Can't write file '", s.Oname, "'.\n");
  s.write_failed = 1;
  if (s.status == kExitOk) s.status = kExitOutput;
  s.Sane = 0;
}

using items::flush;

inline void room(Conversion& s) { items::room(s); }

inline void put(Conversion& s, char c) { s.out_buf[s.out_len++] = c; }

inline void put(Conversion& s, const char* p, std::size_t n) {
  std::memcpy(s.out_buf + s.out_len, p, n);
  s.out_len += n;
}

template <std::size_t N>
inline void put(Conversion& s, const char (&text)[N]) {
  put(s, text, N - 1);
}

// Writes v in upper-case hexadecimal without leading zeros at p; returns the digit count.
std::size_t hex(const Conversion& s, std::uint64_t v, char* p) {
  char digits[16];
  std::size_t n = 0;
  do {
    digits[n++] = s.Hex[v & 15];
    v >>= 4;
  } while (v);
  for (std::size_t i = 0; i < n; ++i) p[i] = digits[n - 1 - i];
  return n;
}

void put_hex(Conversion& s, std::uint64_t v) { s.out_len += hex(s, v, s.out_buf + s.out_len); }

// Opens the file named by FNAME as the current output, refusing the input file itself.
int open_output(Conversion& s, bool first) {
  int h = s.host->open_output(s.FNAME);
  if (h == Host::kOpenIsInput) {
    say_line(s, s.prog, ": Can't overwrite the input file '", s.FNAME, "'.\n");
    return -1;
  }
  if (h < 0) {
    if (first)
      say_line(s, s.prog, ": Can't open file for writing.\n");
    else
      say_line(s, "Can't open file for writing.\n");
    return -1;
  }
  s.O = h;
  std::memcpy(s.Oname, s.FNAME, sizeof s.Oname);
  return 0;
}

void close_output(Conversion& s) {
  flush(s);
  if (s.O < 0) return;
  if (!s.host->close_output(s.O) && !s.write_failed) fail_write(s);
  s.O = -1;
}

// FNAME names the current track's file: the track number in upper-case hexadecimal.
void name_track_file(Conversion& s) {
  std::size_t n = 7 + hex(s, s.j, s.FNAME + 7);
  std::memcpy(s.FNAME + n, ".asm", 5);
}

void header(Conversion& s) {
  room(s);
  put(s, "\n ;track ");
  put_hex(s, s.j);
  put(s, " \n");
  s.defer = 0;
}

// Hands n bytes to the current output; they are dropped when none is open.
void hand_on(Conversion& s, const char* p, std::size_t n) {
  if (n && s.O >= 0 && !s.write_failed && !s.host->write_output(s.O, p, n)) fail_write(s);
}

}  // namespace

void items::spill(Conversion& s) {
  static_assert(kOutputRoom <= kOutputBlock, "the buffer holds one block at most");
  if (s.out_len < kOutputBlock) return;
  hand_on(s, s.out_buf, kOutputBlock);
  s.out_len -= kOutputBlock;
  std::memmove(s.out_buf, s.out_buf + kOutputBlock, s.out_len);
}

void items::flush(Conversion& s) {
  spill(s);
  hand_on(s, s.out_buf, s.out_len);
  s.out_len = 0;
}

std::size_t items::put_large(char* p, unsigned v) {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (std::size_t i = 0; i < n; ++i) p[i] = digits[n - 1 - i];
  p[n] = ' ';
  return n + 1;
}

bool start_output(Conversion& s) {
  if (open_output(s, true) != 0) {
    s.status = kExitOutput;
    return false;
  }
  header(s);
  return true;
}

void items::outraw_blocks(Conversion& s, const char* p, std::size_t n) {
  while (n) {
    room(s);
    std::size_t k = kOutputBlock - s.out_len;
    if (k > n) k = n;
    put(s, p, k);
    p += k;
    n -= k;
  }
}

int PrtHeader(Conversion& s) {
  if (!s.defer) return 0;
  if (s.separate) {
    // After an output failure no further file is opened: the run is ending. A read error
    // ends it too, but what was read before it is still written.
    if (s.status == kExitOutput) return kExitOutput;
    if (open_output(s, false) != 0) {
      s.status = kExitOutput;
      s.Sane = 0;
      return kExitOutput;
    }
  }
  header(s);
  return 0;
}

int PrtFooter(Conversion& s, int looping) {
  int r = PrtHeader(s);
  room(s);
  if (s.waschar) put(s, '"');
  s.waschar = 0;
  s.wasnum = 0;
  put(s, "\n .db");
  if (looping) put(s, " \")\",");
  put(s, " -1   ;end of ");
  if (looping) put(s, "looping ");
  put(s, "track ");
  put_hex(s, s.j);
  put(s, " \n\n");
  s.newline = 1;
  ++s.j;
  name_track_file(s);
  s.defer = 1;
  if (s.separate) close_output(s);
  return r;
}

void finish_output(Conversion& s) {
  // A run still open at the end of the input is closed, or the file would not assemble.
  if (s.waschar && s.O >= 0) {
    room(s);
    put(s, '"');
    s.waschar = 0;
  }
  close_output(s);
}

}  // namespace mml2voz
