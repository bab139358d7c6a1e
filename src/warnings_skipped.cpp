// The bytes that the command table skips: a letter is one warning, and a run of digits, of
// bytes that are not text, of characters outside ASCII or of Shift-JIS characters one for all.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands.h"
#include "utf8.h"
#include "warnings.h"
#include "warnings_internal.h"

namespace mml2voz {
namespace warnings {

using commands::is_digit;
using commands::not_text;
namespace {

// A small count in words.
const char* in_words(std::size_t n) {
  static const char* const kWords[] = {"no",   "one", "two",   "three", "four",
                                       "five", "six", "seven", "eight", "nine"};
  return kWords[n];
}
static_assert(commands::kDigitsRead <= 9, "the most digits of a number, in words");

// "a note", "an octave": a command's name with its article.
std::string with_article(const char* name) {
  return (std::strchr("aeiou", name[0]) ? "an " : "a ") + std::string(name);
}

// The text of the open run's warning.
std::string run_warning_text(const Warnings& w) {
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

// Opens a run of the given kind at the byte `at` (input offset `off`), `bytes` long.
void open_run(Conversion& s, int kind, const unsigned char* at, std::uint64_t off,
              std::size_t bytes) {
  Warnings& w = s.warnings;
  end_run(s);
  // A run that will not be written needs no position. It is taken before the run opens, as
  // counting the line ends may write a note about them, behind the run before.
  if (w.of_kind[kind] < kShownPerKind) {
    const Where here = position_of(s, off);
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
void skipped_not_text(Conversion& s, const unsigned char* at, std::uint64_t off) {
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

}  // namespace

void end_run(Conversion& s) {
  Warnings& w = s.warnings;
  if (w.slash_open) scan_slash(s);
  if (w.run == kNoRun) return;
  const int run = w.run;
  if (count_warning(s, run))
    write_warning(s, run, {w.at_line, w.at_col, w.at_offset}, run_warning_text(w),
                  w.run_end - w.at_offset);
  w.run = kNoRun;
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
  if (not_text(c)) return skipped_not_text(s, at, off);
  if (start_warning(s, kLetter, off))
    write_warning(s, kLetter, position_of(s, off),
                  "skipped letter " + quoted(c) + ": not a command");
}

}  // namespace warnings
}  // namespace mml2voz
