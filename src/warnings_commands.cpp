// The warnings about one command each: a number the assembler cannot store, a value
// command without a number, a lone dot, a single '/', a noise note, the loops, and the track
// the input leaves open.
#include <cstdint>
#include <string>

#include "commands.h"
#include "compiler_hints.h"
#include "warnings.h"
#include "warnings_internal.h"
#include "writer.h"

namespace mml2voz {
namespace warnings {

using commands::is_digit;
namespace {

// A byte of a name that a ':' behind it makes a label.
bool label_name_byte(unsigned char c) {
  return commands::is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$';
}

}  // namespace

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
      w.slash_scan = label_name_byte(c) ? kSlashName : kSlashWord;
    } else if (w.slash_scan == kSlashName && c == ':') {
      decided = true;  // a label
      break;
    } else if (!printable) {
      // The word ends: at a blank or the line end, or cut short at a byte that is not ASCII.
      w.slash_word_cut = w.slash_word_cut || !(blank || c == '\n' || c == '\r');
      decided = warn = true;
      break;
    } else if (w.slash_scan == kSlashName && !label_name_byte(c)) {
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
  if (!warn || !count_warning(s, kSingleSlash)) return;
  const unsigned char slash = commands::first_byte_of(commands::Kind::kComment);
  std::string t = "single " + quoted(slash) + " passes the rest of the line to the assembler";
  if (w.slash_word_length) {
    t += ", which reads '";
    t.append(w.slash_word, w.slash_word_length);
    t += w.slash_word_cut ? "...'" : "'";
  }
  const std::string twice(2, static_cast<char>(slash));
  write_warning(s, kSingleSlash, w.slash_at,
                t + " as an instruction: '" + twice + "' makes a comment");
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
  const bool shown = start_warning(s, kNoNumber, off);
  if (too_large && w.untold_from <= off) w.untold_from = off + 1;
  if (!shown) return;
  std::string t =
      quoted(*letter) + " has no number: uses " + std::to_string(read) + ", the last number read";
  if (too_large)
    t += ", and writes " + std::to_string(item) + ": the assembler stores " +
         std::to_string(item & 255);
  write_warning(s, kNoNumber, position_of(s, off), t);
}

void large_number(Conversion& s, const unsigned char* letter, unsigned written) {
  if (!start_warning(s, kLargeNumber, offset_of(s, letter))) return;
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
  write_warning(s, kLargeNumber, position_of(s, offset_of(s, letter)), t);
}

namespace {

// The repeat start at `letter` repeats its body 0 times (seldom: out of the way of the others,
// whose calls then save no registers).
MML2VOZ_OUT_OF_LINE
void skipped_body(Conversion& s, const unsigned char* letter) {
  if (!start_warning(s, kLoop, offset_of(s, letter))) return;
  write_warning(s, kLoop, position_of(s, offset_of(s, letter)),
                "'[' repeats its body 0 times: the body is skipped");
}

// The repeat start at `letter` writes the number item `written` (0 in its low 8 bits: its body
// plays no times); its body is open until a ']'. Out of line, so that value_item()'s other
// ways, calls at their ends, save no registers.
MML2VOZ_OUT_OF_LINE
void repeat_start(Conversion& s, const unsigned char* letter, unsigned written) {
  if (timed(s)) s.warnings.clock.repeat_start(static_cast<std::uint8_t>(written));
  ++s.warnings.open_repeats;
  if ((written & 0xFF) == 0) skipped_body(s, letter);
}

// "4 beats", and "4 beats (2.000 s)" where `seconds`.
std::string loop_text(model::Exact beats, model::Exact time, bool seconds) {
  std::string t = model::beats_text(beats);
  if (seconds) t += " (" + model::decimal(time, true) + " s)";
  return t;
}

// The track that ends at `at` has been timed (its first pass): where it loops (its footer says
// so, its loop point was reached and its loop lasts more than no time), the first track that
// loops is the measure; a loop that lasts another time than that one's drifts apart from it on
// every pass.
void compare_loop(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  const model::Clock& c = w.clock;
  const model::Exact loop = model::sub(c.pass, c.loop_start);
  if (s.translator.loops == 0 || !c.loop_seen || !model::less(model::Exact(), loop)) return;
  const model::Exact beats = model::sub(c.pass_beats, c.loop_start_beats);
  if (!w.first_loop_known) {
    w.first_loop_known = true;
    w.first_loop_track = s.translator.track;
    w.first_loop = loop;
    w.first_loop_beats = beats;
    return;
  }
  if (model::equal(loop, w.first_loop) || !start_warning(s, kDrift, offset_of(s, at))) return;
  // The seconds are named where the beats do not tell them: where the two loops' beats last
  // another time each (a rounding of the pace does not decide what is warned of).
  const double pace = model::to_double(loop) / model::to_double(beats);
  const double first_pace = model::to_double(w.first_loop) / model::to_double(w.first_loop_beats);
  const bool seconds = pace > first_pace * (1 + 1e-12) || first_pace > pace * (1 + 1e-12);
  std::string t = "track ";
  hex(t, s.translator.track);
  t += "'s loop lasts " + loop_text(beats, loop, seconds) + ", track ";
  hex(t, w.first_loop_track);
  t += "'s " + loop_text(w.first_loop_beats, w.first_loop, seconds) +
       ": the tracks drift apart on every pass";
  write_warning(s, kDrift, position_of(s, offset_of(s, at)), t);
}

}  // namespace

void value_item(Conversion& s, const unsigned char* letter, model::Effect effect,
                unsigned written) {
  model::Clock& clock = s.warnings.clock;
  const std::uint8_t n = static_cast<std::uint8_t>(written);  // as the assembler stores it
  switch (effect) {
    case model::Effect::kRepeatStart: return repeat_start(s, letter, written);
    case model::Effect::kLength: return timed(s) ? clock.default_length(n) : void();
    case model::Effect::kTempo: return timed(s) ? clock.tempo(n) : void();
    case model::Effect::kTie: return timed(s) ? clock.tie(n) : void();
    default: return;
  }
}

void default_length(Conversion& s, unsigned written) {
  if (timed(s)) s.warnings.clock.default_length(static_cast<std::uint8_t>(written));
}

void own_length(Conversion& s, unsigned length, bool dotted) {
  if (timed(s)) s.warnings.clock.own_length(static_cast<std::uint8_t>(length), dotted);
}

namespace {

// The ']' at `at` closes no '[' (seldom: out of the way of the others, whose calls then save no
// registers).
MML2VOZ_OUT_OF_LINE
void unopened_repeat_end(Conversion& s, const unsigned char* at) {
  if (!start_warning(s, kLoop, offset_of(s, at))) return;
  write_warning(s, kLoop, position_of(s, offset_of(s, at)),
                "']' closes no '[': there is no body to repeat");
}

}  // namespace

void repeat_end(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  if (w.open_repeats > 0)
    --w.open_repeats;
  else
    unopened_repeat_end(s, at);
  if (timed(s)) w.clock.repeat_end();
}

void loop_point(Conversion& s, const unsigned char* at, std::uint64_t before) {
  if (before == 0 && timed(s)) s.warnings.clock.loop_point();  // the first writes the loop point
  if (before > 0 || s.warnings.open_repeats == 0 || !start_warning(s, kLoop, offset_of(s, at)))
    return;
  write_warning(s, kLoop, position_of(s, offset_of(s, at)),
                "loop point inside a repeated body: the track loops back into the body");
}

void track_end(Conversion& s, const unsigned char* at) {
  Warnings& w = s.warnings;
  const std::uint64_t open = w.open_repeats;
  w.open_repeats = 0;
  if (open != 0 && start_warning(s, kLoop, offset_of(s, at)))
    write_warning(s, kLoop, position_of(s, offset_of(s, at)),
                  "'[' not closed by ']' (" + std::to_string(open) +
                      " open): " + (open == 1 ? "its body repeats" : "their bodies repeat") +
                      " up to the track's end");
  if (!timed(s)) return;
  w.clock.end();
  compare_loop(s, at);
  w.clock.reset();
}

void lone_dot(Conversion& s, const unsigned char* dot) {
  if (timed(s)) s.warnings.clock.dot();
  if (!start_warning(s, kLoneDot, offset_of(s, dot))) return;
  write_warning(s, kLoneDot, position_of(s, offset_of(s, dot)),
                "stand-alone '.' dots the next note, not the one before it");
}

void single_slash(Conversion& s, const unsigned char* slash) {
  Warnings& w = s.warnings;
  const std::uint64_t off = offset_of(s, slash);
  const Where here = position_of(s, off);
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
  if (!start_warning(s, kSingleSlash, off)) return;
  const std::string twice = std::string(2, static_cast<char>(*slash));
  write_warning(s, kSingleSlash, here,
                "single " + quoted(*slash) + " passes the rest of the line to the assembler: '" +
                    twice + "' makes a comment");
}

void noise_note(Conversion& s, const unsigned char* letter, char writes, unsigned char rest) {
  const std::uint64_t off = offset_of(s, letter);
  if (!start_warning(s, kNoiseNote, off)) return;
  std::string t = quoted(*letter) + " writes " + writes + ", a noise note, on track ";
  hex(t, s.translator.track);
  write_warning(s, kNoiseNote, position_of(s, off), t + ": " + quoted(rest) + " writes a rest");
}

void input_end(Conversion& s) {
  if (s.warnings.slash_open) scan_slash(s, true);
  end_run(s);
  // A CR LF pair that no warning counted the lines up to.
  if (!s.warnings.crlf_noted) count_lines_to(s, s.reader.offset + s.reader.end);
  // Only an input read to its end leaves a track open; a run that failed stopped early. A
  // track that holds nothing but comments and line ends writes no data to be ended.
  if (s.failed || s.writer.header_pending || !s.writer.track_data) return;
  const std::uint64_t end = s.reader.offset + s.reader.end;
  if (!start_warning(s, kTrackOpen, end)) return;
  std::string t = "track ";
  hex(t, s.translator.track);
  t += " is not ended by ';': it gets no -1 end marker";
  write_warning(s, kTrackOpen, position_of(s, end), t, 0);
}

}  // namespace warnings
}  // namespace mml2voz
