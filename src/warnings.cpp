// The -w warnings: what they say, where they point, and the count at the end.
#include "warnings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "commands.h"
#include "writer.h"

namespace mml2voz {
namespace warnings {
namespace {

using commands::is_digit;
using commands::not_text;

// A position in the input: line and column, both from 1, the column in bytes.
struct Where {
  std::uint64_t line, col;
};

// The kinds of warning, each a row of the table in README.md: at most kShownPerKind of each are
// written. A run of skipped bytes is held as its kind.
enum Kind : int {
  kNoRun = -1,
  kLetter = 0,   // a letter that is no command
  kLongNumber,   // digits behind the three that a number takes
  kStrayDigits,  // digits behind no command
  kNoNumber,     // a value command without a digit: the last number again
  kNotText,      // bytes that are neither printable ASCII nor tab, CR or line feed
  kTrackOpen,    // the input ends inside a track
  kLargeNumber,  // a number item above 255, which a .db byte cannot hold
  kLoneDot,      // a '.' that no note took
  kSingleSlash,  // a single '/' behind items: the rest of the line passes to the assembler
};
static_assert(kSingleSlash + 1 == kWarningKinds, "every kind is counted");

// The input offset of a byte in the reader's block.
inline std::uint64_t offset_of(const Conversion& s, const unsigned char* at) {
  return s.reader.offset + static_cast<std::uint64_t>(at - s.reader.buf);
}

// Appends v in upper-case hexadecimal, as the writer spells track numbers, with at least
// `digits` digits.
void hex(std::string& t, std::uint64_t v, std::size_t digits = 1) {
  char d[writer::kHexDigits];
  t.append(d, writer::hex(v, d, digits));
}

std::string quoted(unsigned char c) { return std::string("'") + static_cast<char>(c) + "'"; }

// Appends n bytes to the buffer, which is handed to the host when they do not fit; what is
// larger than the buffer goes to the host at once.
void emit(Conversion& s, const char* p, std::size_t n) {
  Warnings& w = s.warnings;
  if (w.out_len + n > kWarningBuffer) flush(s);
  if (n > kWarningBuffer) {
    run::write_error_stream(s, p, n);
    return;
  }
  std::memcpy(w.out + w.out_len, p, n);
  w.out_len += n;
}

// Counts a warning of the given kind: true when it is to be written. The count at the end
// counts them all.
bool counted(Conversion& s, int kind) {
  ++s.warnings.count;
  return ++s.warnings.of_kind[kind] <= kShownPerKind;
}

// Writes one warning line that `counted` let through; behind the last one of its kind that is
// written, a note says that no more are.
void put(Conversion& s, int kind, Where at, const std::string& text) {
  std::string line = s.input;
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.col) + ':';
  const std::size_t head = line.size();
  // Under -W a warning fails the run: it reads as the error it is, as compilers write them.
  line += s.options.fail_on_warnings ? " error: " : " warning: ";
  line += text + '\n';
  if (s.warnings.of_kind[kind] == kShownPerKind) {
    line.append(line, 0, head);
    line += " note: further warnings like this one are not shown (at most " +
            std::to_string(kShownPerKind) + " of each kind are)\n";
  }
  emit(s, line.data(), line.size());
}

// Writes the warning of the open run, if any; its position was taken at its first byte.
void end_run(Conversion& s) {
  Warnings& w = s.warnings;
  if (w.run == kNoRun) return;
  const int run = w.run;
  const bool one = w.bytes == 1;
  w.run = kNoRun;
  if (!counted(s, run)) return;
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
  put(s, run, {w.at_line, w.at_col}, t);
}

// Every warning but a run's own begins here: a run before it ends first, so that the lines
// stay in the order of the input. True when the warning is to be written.
bool begin(Conversion& s, int kind) {
  end_run(s);
  return counted(s, kind);
}

// Counts the line ends up to input offset `to`, whose bytes are still in the block. A CR LF
// pair, a lone CR and a lone line feed each end one line: every CR, and every line feed that no
// CR stands right before. Every byte of the input passes here with -w, so the count is one pass
// of compares that the compiler does many bytes at a time; the line's start is then looked for
// backwards from the end, and only where a line end was met.
void count(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  if (to <= w.counted) return;
  const unsigned char* b = s.reader.buf;
  const std::size_t from = static_cast<std::size_t>(w.counted - s.reader.offset);
  const std::size_t end = static_cast<std::size_t>(to - s.reader.offset);
  const unsigned first = b[from];
  std::uint64_t lines = first == '\r' || (first == '\n' && !w.cr);
  const bool ends = first == '\r' || first == '\n';
  // In pieces short enough for a byte to hold their count.
  for (std::size_t i = from + 1; i < end;) {
    const std::size_t stop = end - i > 255 ? i + 255 : end;
    unsigned char n = 0;
    for (; i < stop; ++i)
      n += static_cast<unsigned char>((b[i] == '\r') | ((b[i] == '\n') & (b[i - 1] != '\r')));
    lines += n;
  }
  if (lines || ends) {
    std::size_t j = end - 1;
    while (b[j] != '\n' && b[j] != '\r') --j;  // a line end stands at `from` or behind it
    w.line += lines;
    w.line_start = s.reader.offset + j + 1;
  }
  w.cr = b[end - 1] == '\r';
  w.counted = to;
}

// The position of the byte at input offset `at`. Positions are asked for in input order; a
// byte before the counted point stands on its line (no line end lies between them).
Where where(Conversion& s, std::uint64_t at) {
  count(s, at);
  return {s.warnings.line, at - s.warnings.line_start + 1};
}

}  // namespace

void leave(Conversion& s, std::size_t to) { count(s, s.reader.offset + to); }

void skipped(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  const unsigned char c = *at;
  const std::uint64_t off = offset_of(s, at);
  const bool digit = is_digit(c);
  if (!digit && !not_text(c)) {
    if (begin(s, kLetter))
      put(s, kLetter, where(s, off), "skipped letter " + quoted(c) + ": not a command");
    return;
  }
  // The byte goes on the open run when it stands right behind it and is of its kind.
  if (w.run != kNoRun && off == w.run_end && digit == (w.run != kNotText)) {
    ++w.bytes;
    ++w.run_end;
    return;
  }
  end_run(s);
  int run = kNotText;
  // A digit right before this one was taken by a number, or it would be on the run. The byte
  // before is in the block: the reader keeps some in front of the next one.
  if (digit) run = off > 0 && is_digit(at[-1]) ? kLongNumber : kStrayDigits;
  w.run = run;
  w.first = c;
  w.run_end = off + 1;
  w.bytes = 1;
  // A run that will not be written needs no position.
  if (w.of_kind[run] >= kShownPerKind) return;
  const Where here = where(s, off);
  w.at_line = here.line;
  w.at_col = here.col;
}

void no_number(Conversion& s, const unsigned char* letter) {
  if (!begin(s, kNoNumber)) return;
  put(s, kNoNumber, where(s, offset_of(s, letter)),
      quoted(*letter) + " has no number: uses " + std::to_string(s.translator.last_number) +
          ", the last number read");
}

void large_number(Conversion& s, const unsigned char* letter, unsigned written) {
  if (!begin(s, kLargeNumber)) return;
  const std::string read = std::to_string(s.translator.last_number);
  std::string t = quoted(*letter) + " writes " + std::to_string(written);
  // How the command made its item of the number read, where that is not the number itself.
  const commands::Number rule = commands::find(*letter)->number;
  if (rule == commands::Number::kMinusOne) {
    t += " (" + read + " minus 1)";
  } else if (rule == commands::Number::kTimesEight &&
             written != static_cast<unsigned>(s.translator.last_number)) {
    t += " (" + read + " times 8 on track ";
    hex(t, s.translator.track);
    t += ')';
  }
  t += ": a .db byte holds 0-255, the assembler stores " + std::to_string(written & 255);
  put(s, kLargeNumber, where(s, offset_of(s, letter)), t);
}

void lone_dot(Conversion& s, const unsigned char* dot) {
  if (!begin(s, kLoneDot)) return;
  put(s, kLoneDot, where(s, offset_of(s, dot)),
      "stand-alone '.' dots the next note, not the one before it");
}

void single_slash(Conversion& s, const unsigned char* slash) {
  if (!begin(s, kSingleSlash)) return;
  put(s, kSingleSlash, where(s, offset_of(s, slash)),
      "single '/' passes the rest of the line to the assembler: '//' makes a comment");
}

void input_end(Conversion& s) {
  end_run(s);
  // Only an input read to its end leaves a track open; a run that failed stopped early.
  if (s.failed || s.writer.header_pending) return;
  if (!begin(s, kTrackOpen)) return;
  std::string t = "track ";
  hex(t, s.translator.track);
  t += " is not ended by ';': it gets no -1 end marker";
  put(s, kTrackOpen, where(s, s.reader.offset + s.reader.end), t);
}

void summary(Conversion& s) {
  const Warnings& w = s.warnings;
  // A clean input says so, but not to a quiet run.
  if (!w.count && s.options.quiet) return flush(s);
  std::uint64_t hidden = 0;
  for (std::uint64_t n : w.of_kind)
    if (n > kShownPerKind) hidden += n - kShownPerKind;
  std::string t = s.input;
  t += ": " + std::to_string(w.count) + (w.count == 1 ? " warning" : " warnings");
  if (hidden) t += " (" + std::to_string(hidden) + " not shown)";
  if (w.count && s.options.fail_on_warnings)
    t += w.count == 1 ? ", treated as an error" : ", treated as errors";
  t += '\n';
  emit(s, t.data(), t.size());
  flush(s);
}

void flush(Conversion& s) {
  Warnings& w = s.warnings;
  if (!w.out_len) return;
  run::write_error_stream(s, w.out, w.out_len);
  w.out_len = 0;
}

}  // namespace warnings
}  // namespace mml2voz
