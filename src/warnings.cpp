// Warnings (-w): what they say, where they point, and the count at the end.
#include "warnings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mml2voz {

namespace {

// A position in the input: line and column, both from 1, the column in bytes.
struct Where {
  std::uint64_t line, col;
};

// What an open run of skipped bytes holds.
enum Run : int {
  kNoRun = 0,
  kLongNumber,   // digits behind the three that a number takes
  kStrayDigits,  // digits behind no command
  kNotText,      // bytes that are neither printable ASCII nor tab, CR or line feed
};

inline bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
// Tab, CR and line feed are commands or layout; everything else below a blank, and everything
// from DEL on, is no MML text.
inline bool not_text(unsigned c) { return (c < ' ' && c != '\t') || c >= 127; }

void hex(std::string& t, std::uint64_t v, std::size_t digits = 1) {
  char d[16];
  std::size_t n = 0;
  do {
    d[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v || n < digits);
  while (n) t += d[--n];
}

std::string quoted(unsigned char c) { return std::string("'") + static_cast<char>(c) + "'"; }

// Writes one warning line and counts it.
void put(Conversion& s, Where at, const std::string& text) {
  std::string line = s.input;
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.col) + ": warning: " + text;
  line += '\n';
  s.host->warn(line.data(), line.size());
  ++s.W.count;
}

// Writes the warning of the open run, if any; its position was taken at its first byte.
void end_run(Conversion& s) {
  Conversion::Warnings& w = s.W;
  if (w.run == kNoRun) return;
  const int run = w.run;
  const bool one = w.bytes == 1;
  w.run = kNoRun;
  std::string t = "skipped ";
  if (!one) t += std::to_string(w.bytes) + ' ';
  if (run == kNotText) {
    t += one ? "byte 0x" : "bytes starting with 0x";
    hex(t, w.first, 2);
    t += ": not text";
  } else {
    t += (one ? "digit " : "digits starting with ") + quoted(w.first);
    if (run == kLongNumber)
      t += ": a number has at most three digits";
    else
      t += one ? ": no command takes it" : ": no command takes them";
  }
  put(s, {w.at_line, w.at_col}, t);
}

// Every warning but a run's own goes through here: a run before it has ended by now.
void warn(Conversion& s, Where at, const std::string& text) {
  end_run(s);
  put(s, at, text);
}

// Counts the line ends in the block up to index `to`. A CR LF pair, a lone CR and a lone line
// feed each end one line; the pair may be split between two blocks.
void count(Conversion& s, std::size_t to) {
  Conversion::Warnings& w = s.W;
  const unsigned char* b = s.F.buf;
  for (std::size_t i = w.counted; i < to; ++i) {
    const unsigned char c = b[i];
    if (c > '\r') {
      w.cr = false;
      continue;
    }
    if (c == '\n') {
      if (!w.cr) ++w.line;
      w.line_start = w.block + i + 1;
      w.cr = false;
    } else if (c == '\r') {
      ++w.line;
      w.line_start = w.block + i + 1;
      w.cr = true;
    } else {
      w.cr = false;
    }
  }
  if (to > w.counted) w.counted = to;
}

// The position of the byte `back` bytes before the next one to read (1: the byte just read).
Where where(Conversion& s, std::size_t back) {
  const std::size_t at = s.F.pos - back;
  count(s, at);
  return {s.W.line, s.W.block + at - s.W.line_start + 1};
}

}  // namespace

void warn_block_end(Conversion& s) {
  Conversion::Warnings& w = s.W;
  count(s, s.F.end);
  if (s.F.end) w.before = s.F.buf[s.F.end - 1];
  w.block += s.F.end;
  w.counted = 0;
}

void warn_skipped(Conversion& s) {
  Conversion::Warnings& w = s.W;
  const unsigned char c = s.A;
  const std::uint64_t at = w.block + s.F.pos - 1;
  const bool digit = is_digit(c);
  if (!digit && !not_text(c)) {
    // Letters are warned one by one; blanks, commas and other punctuation are layout.
    const unsigned lower = c | 0x20u;
    if (lower >= 'a' && lower <= 'z')
      warn(s, where(s, 1), "skipped letter " + quoted(c) + ": not a command");
    return;
  }
  // The byte goes on the open run when it stands right behind it and is of its kind.
  if (w.run != kNoRun && at == w.end && digit == (w.run != kNotText)) {
    ++w.bytes;
    ++w.end;
    return;
  }
  end_run(s);
  int run = kNotText;
  if (digit) {
    // A digit right before this one was taken by a number, or it would be on the run.
    const unsigned char prev = s.F.pos >= 2 ? s.F.buf[s.F.pos - 2] : w.before;
    run = is_digit(prev) ? kLongNumber : kStrayDigits;
  }
  const Where here = where(s, 1);
  w.run = run;
  w.first = c;
  w.end = at + 1;
  w.bytes = 1;
  w.at_line = here.line;
  w.at_col = here.col;
}

void warn_no_number(Conversion& s) {
  // The letter stands right before the next byte to read, which may begin a new block (or lie
  // behind the end); then the letter, the last byte of the block, is counted already, and as it
  // ends no line its column follows from where its line begins.
  Conversion::Warnings& w = s.W;
  const std::uint64_t letter = w.block + s.F.pos - 1;
  if (s.F.pos > 0) count(s, s.F.pos - 1);
  const Where at{w.line, letter - w.line_start + 1};
  warn(s, at,
       quoted(s.A) + " has no number: uses " + std::to_string(s.Param) + ", the last number read");
}

void warn_input_end(Conversion& s) {
  end_run(s);
  // Only an input read to its end leaves a track open; a run that failed stopped early.
  if (!s.F.eof || s.status != kExitOk || s.defer) return;
  std::string t = "track ";
  hex(t, s.j);
  t += " is not ended by ';': it gets no -1 end marker";
  warn(s, where(s, 0), t);
}

void warn_summary(Conversion& s) {
  std::string t = s.input;
  t += ": " + std::to_string(s.W.count) + (s.W.count == 1 ? " warning\n" : " warnings\n");
  s.host->warn(t.data(), t.size());
}

}  // namespace mml2voz
