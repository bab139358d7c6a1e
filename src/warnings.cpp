// The -w warnings: what they say, where they point, and the count at the end.
#include "warnings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "commands.h"
#include "utf8.h"
#include "writer.h"

namespace mml2voz {
namespace warnings {
namespace {

using commands::is_digit;
using commands::not_text;

using Where = WarningPosition;

// The kinds of warning, each a row of the table in README.md, in its order: at most
// kShownPerKind of each are written. A run of skipped bytes is held as its kind.
enum Kind : int {
  kNoRun = -1,
  kLetter = 0,   // a letter that is no command
  kLongNumber,   // digits behind those that a number takes
  kStrayDigits,  // digits behind no command
  kLoopCount,    // digits behind a loop's ']', where other formats put its count
  kNoNumber,     // a value command without a digit: the last number again
  kNotText,      // bytes that are neither printable ASCII nor tab, CR or line feed
  kCharacter,    // well-formed UTF-8 characters outside ASCII
  kShiftJis,     // Shift-JIS characters, whose second bytes are read as commands
  kTrackOpen,    // the input ends inside a track
  kLargeNumber,  // a number item above 255, which a .db byte cannot hold
  kLoneDot,      // a '.' that no note took
  kSingleSlash,  // a single '/' whose text the assembler will not take as meant
  kNoiseNote,    // the note letter that is a rest on tonal tracks, on a noise track
  kLoop,         // a repeat of no times, a ']' without its '[', one never closed, a loop point
                 // in a repeated body
};
static_assert(kLoop + 1 == kWarningKinds, "every kind is counted");

// As each warning line ends with them, and --no-warn takes them.
const char* const kKindNames[kWarningKinds] = {
    "letter",    "long-number", "stray-digit", "loop-count", "no-number", "not-text", "character",
    "shift-jis", "track-end",   "range",       "dot",        "slash",     "noise-r",  "loop"};

// How a single '/' first on its line is looked at, byte by byte behind it: blanks, then a name
// (which a ':' makes a label), then the word that the assembler reads as an instruction.
enum SlashScan : int { kSlashBlanks, kSlashName, kSlashWord };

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

// A small count in words.
const char* in_words(std::size_t n) {
  static const char* const kWords[] = {"no",   "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
  return kWords[n];
}
static_assert(commands::kDigitsRead <= 9, "the most digits of a number, in words");

// Hands n bytes to standard error; the run is told when they cannot be written.
void hand_to_errors(Conversion& s, const char* p, std::size_t n) {
  if (!s.host->warn(p, n)) report::failed(s, {report::Call::kWriteErrors});
}

// Appends n bytes to the buffer, which is handed to the host when they do not fit; what is
// larger than the buffer goes to the host at once.
void emit(Conversion& s, const char* p, std::size_t n) {
  Warnings& w = s.warnings;
  if (w.out_len + n > kWarningBuffer) flush(s);
  if (n > kWarningBuffer) {
    hand_to_errors(s, p, n);
    return;
  }
  std::memcpy(w.out + w.out_len, p, n);
  w.out_len += n;
}

bool silenced(const Conversion& s, int kind) { return s.options.silenced_warnings >> kind & 1u; }

// Counts a warning of the given kind: true when it is to be written. The count at the end
// counts them all; a kind that --no-warn turned off is neither counted nor written.
bool counted(Conversion& s, int kind) {
  if (silenced(s, kind)) return false;
  ++s.warnings.count;
  return ++s.warnings.of_kind[kind] <= kShownPerKind;
}

// Writes one warning line that `counted` let through; behind the last one of its kind that is
// written, a note says that no more are.
void put(Conversion& s, int kind, Where at, const std::string& text, std::uint64_t bytes = 1) {
  std::string line = s.input;
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.col) + ':';
  const std::size_t head = line.size();
  // Under -W a warning fails the run: it reads as the error it is, as compilers write them.
  line += s.options.fail_on_warnings ? " error: " : " warning: ";
  const std::string suffix = std::string(" [") + kKindNames[kind] + "]\n";
  line += text + suffix;
  const bool capped = s.warnings.of_kind[kind] == kShownPerKind;
  const std::string kCapNote = "further warnings like this one are not shown (at most " +
                               std::to_string(kShownPerKind) + " of each kind are)";
  if (capped) {
    line.append(line, 0, head);
    line += " note: " + kCapNote + suffix;
  }
  emit(s, line.data(), line.size());
  // The query takes them as they are, with the bytes they are about and their kind.
  if (std::vector<query::Warning>* told = s.inspection.warnings) {
    told->push_back({at.line, at.col, false, text, at.offset, bytes, kKindNames[kind]});
    if (capped)
      told->push_back({at.line, at.col, true, kCapNote, at.offset, bytes, kKindNames[kind]});
  }
}

// "a note", "an octave": a command's name with its article.
std::string with_article(const char* name) {
  return (std::strchr("aeiou", name[0]) ? "an " : "a ") + std::string(name);
}

// The text of the open run's warning.
std::string run_text(const Warnings& w) {
  const bool one = w.length == 1;
  std::string t;
  if (w.run == kShiftJis) {
    // The second byte of each is read as a command, or skipped.
    if (!one) t += std::to_string(w.length) + ' ';
    t += one ? "Shift-JIS character 0x" : "Shift-JIS characters starting with 0x";
    hex(t, w.first[0], 2);
    t += " 0x";
    hex(t, w.first[1], 2);
    if (!w.second_command)
      return t + (one ? ": its bytes are skipped" : ": their bytes are skipped");
    t += one ? ": its second byte is read as a command ("
             : ": their second bytes are read as commands (";
    return t + quoted(w.second_command) + " writes " +
           with_article(commands::find(w.second_command)->name) + ')';
  }
  t = "skipped ";
  if (!one) t += std::to_string(w.length) + ' ';
  if (w.run == kNotText) {
    t += one ? "byte 0x" : "bytes starting with 0x";
    hex(t, w.first[0], 2);
    return t + ": not text";
  }
  if (w.run == kCharacter) {
    t += one ? "character '" : "characters starting with '";
    char32_t code_point;
    t.append(reinterpret_cast<const char*>(w.first),
             utf8::decode(w.first, sizeof w.first, code_point));
    t += "' (U+";
    hex(t, w.code_point, 4);
    return t + "): not a command";
  }
  t += (one ? "digit " : "digits starting with ") + quoted(w.first[0]);
  if (w.run == kLongNumber)
    return t + ": a number has at most " + in_words(commands::kDigitsRead) + " digits";
  if (w.run == kLoopCount)
    return t + " behind ']': a loop's count goes behind its '[' (" + w.loop_hint + ')';
  return t + (one ? ": no command takes it" : ": no command takes them");
}

void scan_slash(Conversion& s, bool at_input_end = false);

// Writes the warning of the open run, if any; its position was taken at its first byte. A
// single '/' whose line is still being read is told of first: no run is open behind it.
void end_run(Conversion& s) {
  Warnings& w = s.warnings;
  if (w.slash_open) scan_slash(s);
  if (w.run == kNoRun) return;
  const int run = w.run;
  if (counted(s, run))
    put(s, run, {w.at_line, w.at_col, w.at_offset}, run_text(w), w.run_end - w.at_offset);
  w.run = kNoRun;
}

// Every warning but a run's own begins here, with the input offset it is about: a run before
// it ends first, so that the lines stay in the order of the input. True when the warning is to
// be written. A byte told of already (the second byte of a Shift-JIS character) gives none.
bool begin(Conversion& s, int kind, std::uint64_t off) {
  if (off < s.warnings.untold_from) return false;
  end_run(s);
  return counted(s, kind);
}

// Whether the bytes from p to end are all blanks and tabs.
bool all_blank(const unsigned char* p, const unsigned char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

// Counts the line ends up to `to` (see count); true where a CR LF pair ends a line among them,
// the byte behind them taken in (it is in the block: the reader keeps bytes in front of the one
// to translate, and a zero behind the input's last).
bool count_lines(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  const unsigned char* b = s.reader.buf;
  const std::size_t from = static_cast<std::size_t>(w.counted - s.reader.offset);
  const std::size_t end = static_cast<std::size_t>(to - s.reader.offset);
  const unsigned first = b[from];
  std::uint64_t lines = first == '\r' || (first == '\n' && !w.cr);
  const bool ends = first == '\r' || first == '\n';
  bool pairs = b[end - 1] == '\r' && b[end] == '\n';
  // In pieces short enough for a byte to hold their count. Without a CR in a piece (or right
  // before it), its line feeds are its line ends; once one is met, the pieces are counted the
  // way that tells a CR LF pair from a lone line feed, and until the first pair had its note,
  // whether one ends a line.
  bool cr_met = false;
  for (std::size_t i = from + 1; i < end;) {
    const std::size_t start = i, stop = end - i > 255 ? i + 255 : end;
    i = stop;
    if (!cr_met) {
      unsigned char lf = 0, cr = b[start - 1] == '\r';
      for (std::size_t k = start; k < stop; ++k) {
        lf += static_cast<unsigned char>(b[k] == '\n');
        cr += static_cast<unsigned char>(b[k] == '\r');
      }
      if (!cr) {
        lines += lf;
        continue;
      }
      cr_met = true;
    }
    unsigned char n = 0;
    if (w.crlf_noted) {
      for (std::size_t k = start; k < stop; ++k)
        n += static_cast<unsigned char>((b[k] == '\r') | ((b[k] == '\n') & (b[k - 1] != '\r')));
    } else {
      unsigned char pair = 0;
      for (std::size_t k = start; k < stop; ++k) {
        const unsigned char lf = b[k] == '\n', behind_cr = b[k - 1] == '\r';
        n += static_cast<unsigned char>((b[k] == '\r') | (lf & !behind_cr));
        pair |= static_cast<unsigned char>(lf & behind_cr);
      }
      pairs = pairs || pair;
    }
    lines += n;
  }
  if (lines || ends) {
    std::size_t j = end - 1;
    while (b[j] != '\n' && b[j] != '\r') --j;  // a line end stands at `from` or behind it
    w.line += lines;
    w.line_start = s.reader.offset + j + 1;
    w.blank = all_blank(b + j + 1, b + end);
  } else if (w.blank) {
    w.blank = all_blank(b + from, b + end);
  }
  w.cr = b[end - 1] == '\r';
  w.counted = to;
  return pairs;
}

// The first CR LF pair that the translator reads gets a note (not a warning): it copies the
// line ends of data lines, and the writer ends its own lines with a line feed. (Read in text
// mode, as on Windows, a pair is left only where a CR stood before it.) The count of the lines
// up to `to` met one: it is looked for from the counted point on, and the lines are counted up
// to it.
void note_crlf(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  w.crlf_noted = true;
  const unsigned char* b = s.reader.buf;
  const unsigned char* end = b + (to - s.reader.offset);
  const unsigned char* p = b + (w.counted - s.reader.offset);
  while ((p = static_cast<const unsigned char*>(std::memchr(p, '\r', end - p))) && p[1] != '\n')
    ++p;
  const std::uint64_t cr = s.reader.offset + static_cast<std::uint64_t>(p - b);
  if (cr > w.counted) count_lines(s, cr);
  // The warnings before it come first: a run ended before the line end, or a '/' on its line.
  if (w.slash_open) scan_slash(s);
  if (w.run != kNoRun && w.run_end <= cr) end_run(s);
  const std::string text =
      "this line ends with CR LF: the output's data lines keep CR LF, its track headers and "
      "footers do not";
  const std::uint64_t col = cr - w.line_start + 1;
  const std::string line = std::string(s.input) + ':' + std::to_string(w.line) + ':' +
                           std::to_string(col) + ": note: " + text + '\n';
  emit(s, line.data(), line.size());
  // The query takes it as a note of no kind, about the pair.
  if (std::vector<query::Warning>* told = s.inspection.warnings)
    told->push_back({w.line, col, true, text, cr, 2, ""});
}

// Counts the line ends up to input offset `to`, whose bytes are still in the block. A CR LF
// pair, a lone CR and a lone line feed each end one line: every CR, and every line feed that no
// CR stands right before. Every byte of the input passes here with -w, so the count is one pass
// of compares that the compiler does many bytes at a time; the line's start is then looked for
// backwards from the end, and only where a line end was met. Whether the line so far holds only
// blanks and tabs is looked at from its start, or from where it was last known to.
void count(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  if (to <= w.counted) return;
  if (w.crlf_noted) {
    count_lines(s, to);
    return;
  }
  // Where the count meets the first CR LF pair, it counts again up to it, once a song.
  const std::uint64_t counted = w.counted, line = w.line, line_start = w.line_start;
  const bool cr = w.cr, blank = w.blank;
  if (!count_lines(s, to)) return;
  w.counted = counted;
  w.line = line;
  w.line_start = line_start;
  w.cr = cr;
  w.blank = blank;
  note_crlf(s, to);
  count_lines(s, to);
}

// The position of the byte at input offset `at`. Positions are asked for in input order; a
// byte before the counted point stands on its line (no line end lies between them).
Where where(Conversion& s, std::uint64_t at) {
  count(s, at);
  return {s.warnings.line, at - s.warnings.line_start + 1, at};
}

// Opens a run of the given kind at the byte `at` (input offset `off`), `bytes` long.
void open_run(Conversion& s, int kind, const unsigned char* at, std::uint64_t off,
              std::size_t bytes) {
  Warnings& w = s.warnings;
  end_run(s);
  // A run that will not be written needs no position. It is taken before the run opens, as
  // counting the line ends may write a note about them, behind the run before.
  if (w.of_kind[kind] < kShownPerKind) {
    const Where here = where(s, off);
    w.at_line = here.line;
    w.at_col = here.col;
    w.at_offset = off;
  }
  w.run = kind;
  std::memcpy(w.first, at, bytes < sizeof w.first ? bytes : sizeof w.first);
  w.run_end = off + bytes;
  w.length = 1;
  w.loop_hint.clear();
  w.second_command = 0;
}

// Puts `bytes` at input offset `off` on the open run when it is of that kind and they stand
// right behind it.
bool extend_run(Warnings& w, int kind, std::uint64_t off, std::size_t bytes) {
  if (w.run != kind || off != w.run_end) return false;
  ++w.length;
  w.run_end += bytes;
  return true;
}

// A Shift-JIS character: a first byte 0x81-0x9F or 0xE0-0xEF and a second 0x40-0x7E or
// 0x80-0xFC (the caller has seen that it is not well-formed UTF-8).
bool shift_jis(const unsigned char* p) {
  const unsigned a = p[0], b = p[1];
  return ((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xEF)) &&
         ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC));
}

// A skipped digit at `at`, offset `off`: digits right behind those that a number took, or
// digits that no command takes (a loop's count written behind its ']', say).
void skipped_digit(Conversion& s, const unsigned char* at, std::uint64_t off) {
  Warnings& w = s.warnings;
  if (w.run == kLongNumber || w.run == kStrayDigits || w.run == kLoopCount) {
    if (extend_run(w, w.run, off, 1)) {
      // The count grows by the digit, up to the digits that it takes.
      if (w.run == kLoopCount && w.length <= commands::kDigitsRead)
        w.loop_hint.insert(w.length, 1, static_cast<char>(*at));
      return;
    }
  }
  // A digit right before this one was taken by a number, or it would be on the run. The byte
  // before is in the block: the reader keeps some in front of the next one. Behind a loop's
  // end: the count that the loop was given the way of another format.
  const bool long_number = off > 0 && is_digit(at[-1]);
  const bool loop_count = !long_number && off > 0 && at[-1] == ']';
  open_run(s, long_number ? kLongNumber : loop_count ? kLoopCount : kStrayDigits, at, off, 1);
  if (loop_count) w.loop_hint = std::string("[") + static_cast<char>(*at) + " ...]";
}

// A skipped byte at `at`, offset `off`, that is not text: the first of a character outside
// ASCII, of a Shift-JIS character, or a byte of neither. The bytes that follow it are in the
// block (the translator stops a run of skipped bytes where its look-ahead ends).
void skipped_high(Conversion& s, const unsigned char* at, std::uint64_t off) {
  Warnings& w = s.warnings;
  char32_t code_point = 0;
  const std::size_t held = static_cast<std::size_t>(s.reader.buf + s.reader.end - at);
  if (const std::size_t n = utf8::decode(at, held, code_point); n > 1) {
    w.untold_from = off + n;
    if (extend_run(w, kCharacter, off, n)) return;
    open_run(s, kCharacter, at, off, n);
    w.code_point = code_point;
    return;
  }
  if (shift_jis(at)) {
    // Its second byte, whatever the translator makes of it, is told of here.
    w.untold_from = off + 2;
    if (!extend_run(w, kShiftJis, off, 2)) open_run(s, kShiftJis, at, off, 2);
    if (!w.second_command && commands::find(at[1])) w.second_command = at[1];
    return;
  }
  if (extend_run(w, kNotText, off, 1)) return;
  open_run(s, kNotText, at, off, 1);
}

// A byte of a name that a ':' behind it makes a label.
bool name_byte(unsigned char c) {
  return commands::is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$';
}

// A single '/' first on its line is warned of where the assembler does not take what stands
// behind it as text of its own: a directive ('.'), a comment (';'), a label (a name and ':')
// and nothing at all are taken. Its bytes are looked at as far as the block holds them; where
// its line goes on behind, the rest once the next bytes are read (end_run, leave), and at the
// end of the input what was read.
void scan_slash(Conversion& s, bool at_input_end) {
  Warnings& w = s.warnings;
  const unsigned char* b = s.reader.buf;
  const std::size_t end = s.reader.end;
  bool decided = false, warn = false;
  for (std::size_t i = static_cast<std::size_t>(w.slash_next - s.reader.offset);
       i < end && !decided; ++i) {
    const unsigned char c = b[i];
    const bool blank = c == ' ' || c == '\t';
    const bool printable = c > ' ' && c < 0x7F;
    if (w.slash_scan == kSlashBlanks) {
      if (blank) continue;
      if (!printable && c != '\n' && c != '\r') {
        decided = warn = true;  // text that no word of the message can show
        break;
      }
      if (c == '\n' || c == '\r' || c == '.' || c == ';') {
        decided = true;
        break;
      }
      w.slash_scan = name_byte(c) ? kSlashName : kSlashWord;
    } else if (w.slash_scan == kSlashName && c == ':') {
      decided = true;  // a label
      break;
    } else if (!printable) {
      // The word ends: at a blank or the line end, or cut short at a byte that is not ASCII.
      w.slash_word_cut = w.slash_word_cut || !(blank || c == '\n' || c == '\r');
      decided = warn = true;
      break;
    } else if (w.slash_scan == kSlashName && !name_byte(c)) {
      w.slash_scan = kSlashWord;
    }
    if (w.slash_word_length < sizeof w.slash_word) {
      w.slash_word[w.slash_word_length++] = static_cast<char>(c);
    } else {
      w.slash_word_cut = true;
      // No label: its name would have ended.
      if (w.slash_scan == kSlashWord) decided = warn = true;
    }
  }
  if (!decided) {
    w.slash_next = s.reader.offset + end;
    if (!at_input_end) return;
    warn = w.slash_scan != kSlashBlanks;
  }
  w.slash_open = false;
  if (!warn || !counted(s, kSingleSlash)) return;
  std::string t = "single '/' passes the rest of the line to the assembler";
  if (w.slash_word_length) {
    t += ", which reads '";
    t.append(w.slash_word, w.slash_word_length);
    t += w.slash_word_cut ? "...'" : "'";
  }
  put(s, kSingleSlash, w.slash_at, t + " as an instruction: '//' makes a comment");
}

}  // namespace

void leave(Conversion& s, std::size_t to) {
  if (s.warnings.slash_open) scan_slash(s);
  count(s, s.reader.offset + to);
}

void skipped(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  const unsigned char c = *at;
  const std::uint64_t off = offset_of(s, at);
  if (off < w.untold_from) return;
  // A byte-order mark, as editors on some systems write one, is no text of the song: the
  // columns of its line count from behind it.
  if (off == 0 && at[0] == 0xEF && at[1] == 0xBB && at[2] == 0xBF) {
    w.untold_from = w.counted = w.line_start = 3;
    return;
  }
  if (is_digit(c)) return skipped_digit(s, at, off);
  if (not_text(c)) return skipped_high(s, at, off);
  if (begin(s, kLetter, off))
    put(s, kLetter, where(s, off), "skipped letter " + quoted(c) + ": not a command");
}

void no_number(Conversion& s, const unsigned char* letter) {
  Warnings& w = s.warnings;
  const std::uint64_t off = offset_of(s, letter);
  const int read = s.translator.last_number;
  // The number item it writes of the number used again: where a .db byte cannot hold it, this
  // warning says so too, and the byte gets no warning of its range.
  int written = read;
  const commands::Number rule = commands::find(*letter)->number;
  if (rule == commands::Number::kMinusOne) written -= 1;
  if (rule == commands::Number::kTimesEight) written <<= s.translator.volume_shift;
  const unsigned item = writer::item_value(written);
  const bool too_large = item > 255 && !silenced(s, kLargeNumber) && !silenced(s, kNoNumber);
  const bool shown = begin(s, kNoNumber, off);
  if (too_large && w.untold_from <= off) w.untold_from = off + 1;
  if (!shown) return;
  std::string t =
      quoted(*letter) + " has no number: uses " + std::to_string(read) + ", the last number read";
  if (too_large)
    t += ", and writes " + std::to_string(item) + ": the assembler stores " +
         std::to_string(item & 255);
  put(s, kNoNumber, where(s, off), t);
}

void large_number(Conversion& s, const unsigned char* letter, unsigned written) {
  if (!begin(s, kLargeNumber, offset_of(s, letter))) return;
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

void repeat_start(Conversion& s, const unsigned char* letter, unsigned written) {
  ++s.warnings.open_repeats;
  if ((written & 0xFF) != 0 || !begin(s, kLoop, offset_of(s, letter))) return;
  put(s, kLoop, where(s, offset_of(s, letter)),
      "'[' repeats its body 0 times: the body is skipped");
}

void repeat_end(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  if (w.open_repeats > 0) {
    --w.open_repeats;
    return;
  }
  if (!begin(s, kLoop, offset_of(s, at))) return;
  put(s, kLoop, where(s, offset_of(s, at)), "']' closes no '[': there is no body to repeat");
}

void loop_point(Conversion& s, const unsigned char* at, std::uint64_t before) {
  if (before > 0 || s.warnings.open_repeats == 0 || !begin(s, kLoop, offset_of(s, at))) return;
  put(s, kLoop, where(s, offset_of(s, at)),
      "loop point inside a repeated body: the track loops back into the body");
}

void track_end(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  const std::uint64_t open = w.open_repeats;
  w.open_repeats = 0;
  if (open == 0 || !begin(s, kLoop, offset_of(s, at))) return;
  put(s, kLoop, where(s, offset_of(s, at)),
      "'[' not closed by ']' (" + std::to_string(open) + " open): " +
          (open == 1 ? "its body repeats" : "their bodies repeat") + " up to the track's end");
}

void lone_dot(Conversion& s, const unsigned char* dot) {
  if (!begin(s, kLoneDot, offset_of(s, dot))) return;
  put(s, kLoneDot, where(s, offset_of(s, dot)),
      "stand-alone '.' dots the next note, not the one before it");
}

void single_slash(Conversion& s, const unsigned char* slash) {
  Warnings& w = s.warnings;
  const std::uint64_t off = offset_of(s, slash);
  const Where here = where(s, off);
  // At the start of its line, but for blanks and tabs, it is the way to write assembler source
  // of one's own: what stands behind it tells whether the assembler takes it so.
  if (w.blank) {
    if (off < w.untold_from || silenced(s, kSingleSlash)) return;
    end_run(s);
    w.slash_open = true;
    w.slash_at = here;
    w.slash_next = off + 1;
    w.slash_scan = kSlashBlanks;
    w.slash_word_length = 0;
    w.slash_word_cut = false;
    return scan_slash(s);
  }
  if (!begin(s, kSingleSlash, off)) return;
  const std::string twice = std::string(2, static_cast<char>(*slash));
  put(s, kSingleSlash, here,
      "single " + quoted(*slash) + " passes the rest of the line to the assembler: '" + twice +
          "' makes a comment");
}

void noise_note(Conversion& s, const unsigned char* letter, char writes, unsigned char rest) {
  const std::uint64_t off = offset_of(s, letter);
  if (!begin(s, kNoiseNote, off)) return;
  std::string t = quoted(*letter) + " writes " + writes + ", a noise note, on track ";
  hex(t, s.translator.track);
  put(s, kNoiseNote, where(s, off), t + ": " + quoted(rest) + " writes a rest");
}

void input_end(Conversion& s) {
  if (s.warnings.slash_open) scan_slash(s, true);
  end_run(s);
  // A CR LF pair that no warning counted the lines up to.
  if (!s.warnings.crlf_noted) count(s, s.reader.offset + s.reader.end);
  // Only an input read to its end leaves a track open; a run that failed stopped early. A
  // track that holds nothing but comments and line ends writes no data to be ended.
  if (s.failed || s.writer.header_pending || !s.writer.track_data) return;
  const std::uint64_t end = s.reader.offset + s.reader.end;
  if (!begin(s, kTrackOpen, end)) return;
  std::string t = "track ";
  hex(t, s.translator.track);
  t += " is not ended by ';': it gets no -1 end marker";
  put(s, kTrackOpen, where(s, end), t, 0);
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
  // Those are what makes the assembler reject an output: counted apart.
  if (const std::uint64_t slashes = w.of_kind[kSingleSlash]) {
    if (w.count == 1)
      t += ", which hands text to the assembler";
    else
      t += ", " + std::to_string(slashes) +
           (slashes == 1 ? " of them hands text to the assembler"
                         : " of them hand text to the assembler");
  }
  t += '\n';
  emit(s, t.data(), t.size());
  flush(s);
}

void flush(Conversion& s) {
  Warnings& w = s.warnings;
  if (!w.out_len) return;
  hand_to_errors(s, w.out, w.out_len);
  w.out_len = 0;
}

}  // namespace warnings

const char* warning_kind_name(int kind) { return warnings::kKindNames[kind]; }

int warning_kind(const std::string& name) {
  for (int k = 0; k < kWarningKinds; ++k)
    if (name == warnings::kKindNames[k]) return k;
  return -1;
}

}  // namespace mml2voz
