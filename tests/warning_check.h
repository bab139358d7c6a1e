// What the standard error of every run with -w must be, for the tests and the fuzzer: warning
// lines that each point at the byte they name and say what holds there, the notes of the cap,
// and the count at the end.
#ifndef MML2VOZ_WARNING_CHECK_H
#define MML2VOZ_WARNING_CHECK_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "memory_host.h"
#include "model.h"

namespace mml2voz {

namespace warning_check {

// The kinds of warning, as their texts tell them apart, in the order of their names.
enum Kind : int {
  kUnknown = -1,
  kLetter,
  kLongNumber,
  kStrayDigits,
  kLoopCount,
  kNoNumber,
  kNotText,
  kCharacter,
  kShiftJis,
  kTrackOpen,
  kLargeNumber,
  kLoneDot,
  kSingleSlash,
  kNoiseNote,
  kLoop,
  kDrift,
  kKinds
};
// The names that end each line of a kind, written out here so that a name changed in the
// converter fails the check.
const char* const kNames[kKinds] = {"letter",    "long-number", "stray-digit", "loop-count",
                                    "no-number", "not-text",    "character",   "shift-jis",
                                    "track-end", "range",       "dot",         "slash",
                                    "noise-r",   "loop",        "drift"};

constexpr int kShown = 100;
const char kNote[] = "further warnings like this one are not shown (at most 100 of each kind are)";
const char kCrLfNote[] =
    "this line ends with CR LF: the output's data lines keep CR LF, its track headers and "
    "footers do not";

// The kind that ends a line, " [NAME]", taken off `body`; kUnknown where none does.
inline int named_kind(std::string& body) {
  const std::size_t open = body.rfind(" [");
  if (open == body.npos || body.back() != ']') return kUnknown;
  const std::string name = body.substr(open + 2, body.size() - open - 3);
  for (int k = 0; k < kKinds; ++k) {
    if (name == kNames[k]) {
      body.erase(open);
      return k;
    }
  }
  return kUnknown;
}

inline bool has(const std::string& t, const char* part) { return t.find(part) != t.npos; }

inline int kind_of(const std::string& t) {
  if (t.rfind("skipped letter ", 0) == 0) return kLetter;
  if (has(t, ": a number has at most three digits")) return kLongNumber;
  if (has(t, ": no command takes ")) return kStrayDigits;
  if (has(t, " behind ']': a loop's count goes behind its '[' (")) return kLoopCount;
  if ((t.rfind("skipped character '", 0) == 0 || has(t, " characters starting with '")) &&
      has(t, "): not a command"))
    return kCharacter;
  if (has(t, "Shift-JIS character")) return kShiftJis;
  if (has(t, ", a noise note, on track ") && has(t, " writes a rest")) return kNoiseNote;
  if (has(t, " has no number: uses ")) return kNoNumber;
  if (has(t, ": not text")) return kNotText;
  if (t.rfind("track ", 0) == 0 && has(t, "'s loop lasts ") &&
      has(t, ": the tracks drift apart on every pass"))
    return kDrift;
  if (t.rfind("track ", 0) == 0) return kTrackOpen;
  if (has(t, " writes ") && has(t, ": a .db byte holds 0-255, the assembler stores "))
    return kLargeNumber;
  if (t == "stand-alone '.' dots the next note, not the one before it") return kLoneDot;
  if (t == "'[' repeats its body 0 times: the body is skipped" ||
      t == "']' closes no '[': there is no body to repeat" ||
      t == "loop point inside a repeated body: the track loops back into the body" ||
      (t.rfind("'[' not closed by ']' (", 0) == 0 && has(t, " up to the track's end")))
    return kLoop;
  if (t == "single '/' passes the rest of the line to the assembler: '//' makes a comment" ||
      (t.rfind("single '/' passes the rest of the line to the assembler", 0) == 0 &&
       has(t, " as an instruction: '//' makes a comment")))
    return kSingleSlash;
  return kUnknown;
}

// What the bytes are, as the command table has them; -1 (no byte) is none of these.
inline bool digit(int c) { return c >= 0 && commands::is_digit(static_cast<unsigned>(c)); }
inline const commands::Command* command(int c) {
  return c >= 0 ? commands::find(static_cast<unsigned>(c)) : nullptr;
}
// A letter that gives no command.
inline bool skipped_letter(int c) {
  return c >= 0 && commands::is_letter(static_cast<unsigned>(c)) && !command(c);
}
// A command that takes a number: a value command, or a note (its own length).
inline bool value_command(int c) {
  return command(c) && command(c)->kind == commands::Kind::kValue;
}
inline bool note(int c) { return command(c) && command(c)->accidental; }
inline bool accidental(int c) { return command(c) && command(c)->is_accidental; }
inline bool numbered(int c, commands::Number rule) {
  return value_command(c) && command(c)->number == rule;
}
// Bytes that are neither printable ASCII nor tab, CR or line feed.
inline bool not_text(int c) { return c >= 0 && commands::not_text(static_cast<unsigned>(c)); }

// The byte at offset i, or -1 outside the input.
inline int at(const std::string& in, long i) {
  return i >= 0 && static_cast<std::size_t>(i) < in.size() ? static_cast<unsigned char>(in[i]) : -1;
}

// The length of the well-formed UTF-8 character outside ASCII at offset i (2 to 4), and its code
// point; 0 where there is none.
inline int utf8_at(const std::string& in, long i, unsigned* code_point = nullptr) {
  const int a = at(in, i);
  int n = a >= 0xC2 && a <= 0xDF ? 2 : a >= 0xE0 && a <= 0xEF ? 3 : a >= 0xF0 && a <= 0xF4 ? 4 : 0;
  if (!n) return 0;
  unsigned v = static_cast<unsigned>(a) & (0x7Fu >> n);
  for (int k = 1; k < n; ++k) {
    const int c = at(in, i + k);
    if (c < 0x80 || c > 0xBF) return 0;
    v = v << 6 | (static_cast<unsigned>(c) & 0x3F);
  }
  // Not overlong, no surrogate, not above U+10FFFF.
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[n] || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return 0;
  if (code_point) *code_point = v;
  return n;
}

// A Shift-JIS character at offset i that is not well-formed UTF-8.
inline bool shift_jis_at(const std::string& in, long i) {
  const int a = at(in, i), b = at(in, i + 1);
  return !utf8_at(in, i) && ((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xEF)) &&
         ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC));
}

// A byte that is not text and begins neither a character outside ASCII nor a Shift-JIS one.
inline bool loose_byte(const std::string& in, long i) {
  return not_text(at(in, i)) && !utf8_at(in, i) && !shift_jis_at(in, i);
}

// Where the line that holds offset i begins (behind a byte-order mark on the first line).
inline long line_start(const std::string& in, long i) {
  long k = i;
  while (k > 0 && at(in, k - 1) != '\n' && at(in, k - 1) != '\r') --k;
  if (k == 0 && in.compare(0, 3, "\xEF\xBB\xBF") == 0) k = 3;
  return k;
}

// What the translator does with the input before offset `end`, read as it reads it: the track
// that offset `end` is on, and whether that track wrote data or passed text to the assembler
// as it stands (a single '/', or any comment with -c).
struct TrackState {
  unsigned long long track = 0;
  bool written = false;
};

inline TrackState track_state(const std::string& in, long end, const Options& o) {
  TrackState t;
  bool comment = false;
  for (long k = 0; k < end; ++k) {
    const int c = at(in, k);
    const commands::Command* command = commands::find(static_cast<unsigned>(c));
    const commands::Kind kind = command ? command->kind : commands::Kind::kSkip;
    if (comment) {
      comment = kind != commands::Kind::kLineEnd;
    } else if (kind == commands::Kind::kTrackEnd) {
      ++t.track;
      t.written = false;
    } else if (kind == commands::Kind::kComment) {
      comment = true;
      if (o.pass_comments || at(in, k + 1) != c) t.written = true;
    } else if (kind != commands::Kind::kSkip && kind != commands::Kind::kLineEnd) {
      t.written = true;
    }
  }
  return t;
}

// Up to three digits from offset i on: how many, and their value.
inline int number_at(const std::string& in, long i, unsigned& value) {
  int n = 0;
  value = 0;
  for (; n < 3 && digit(at(in, i + n)); ++n) value = value * 10 + (at(in, i + n) - '0');
  return n;
}

// One line of standard error, read: a warning or a note.
struct Told {
  unsigned long long line = 0, col = 0;
  bool note = false;
  std::string text;
  int kind = kUnknown;
};

// The checks of one warning `w` of a run on `in` with the options `o`, at offset `i`, whose byte
// is `b`: each says what is wrong with it, "" when nothing.

// A repeat's warning stands at the byte it names: the '[', the ']', the ';' or the '$'.
inline std::string check_loop(const Told& w, int b) {
  const std::string& t = w.text;
  const int named = t[0] == '\'' ? t[1] : t[0] == 'l' ? '$' : -1;
  const bool at_end = has(t, " up to the track's end");
  if ((at_end ? ';' : named) != b) return "a repeat's warning at another byte than it names";
  return "";
}

// The byte named: quoted, or as 0x.. for the bytes that are not text.
inline std::string check_named_byte(const std::string& in, const Told& w, long i, int b) {
  const std::string& t = w.text;
  if (w.kind == kNotText || w.kind == kShiftJis) {
    unsigned v = 0, second = 0;
    if (std::sscanf(t.c_str() + t.find("0x"), "0x%x 0x%x", &v, &second) < 1) return "names no byte";
    if (b != static_cast<int>(v)) return "points at another byte than it names";
    if (w.kind == kShiftJis && at(in, i + 1) != static_cast<int>(second))
      return "names another second byte than stands there";
  } else if (w.kind == kCharacter) {
    const std::size_t q = t.find('\'');
    const std::size_t q2 = t.find("' (U+");
    if (q == t.npos || q2 == t.npos) return "names no character";
    if (in.compare(static_cast<std::size_t>(i), q2 - q - 1, t, q + 1, q2 - q - 1) != 0)
      return "points at another character than it names";
  } else {
    const std::size_t q = t.find('\'');
    if (q == t.npos || q + 1 >= t.size()) return "names no byte";
    if (b != static_cast<unsigned char>(t[q + 1])) return "points at another byte than it names";
  }
  return "";
}

// How many bytes or characters a warning of a run of skipped ones says it covers ("skipped N
// ..."), 1 for a warning of one.
inline unsigned long long skipped_run(const Told& w) {
  unsigned long long run = 1;
  std::sscanf(w.text.c_str(), "skipped %llu", &run);
  return run;
}

// A run of digits, as long as it says, and told apart by what stands before it.
inline std::string check_digit_run(const std::string& in, const Told& w, long i) {
  const unsigned long long run = skipped_run(w);
  for (unsigned long long k = 0; k < run; ++k)
    if (!digit(at(in, i + static_cast<long>(k)))) return "a run of digits that is not";
  if (digit(at(in, i + static_cast<long>(run)))) return "a run of digits that goes on";
  if (digit(at(in, i - 1)) != (w.kind == kLongNumber)) return "a digit of the wrong kind";
  if ((w.kind == kLoopCount) != (at(in, i - 1) == ']'))
    return "a loop's count behind its ']' told otherwise";
  return "";
}

inline std::string check_not_text_run(const std::string& in, const Told& w, long i) {
  const unsigned long long run = skipped_run(w);
  // Bytes that are not text, none the start of a character outside ASCII or of a Shift-JIS
  // character, which have warnings of their own.
  for (unsigned long long k = 0; k < run; ++k)
    if (!loose_byte(in, i + static_cast<long>(k))) return "a run of bytes that are text";
  if (loose_byte(in, i + static_cast<long>(run))) return "a run of bytes that goes on";
  return "";
}

inline std::string check_no_number(const std::string& in, const Options& o, const Told& w, long i,
                                   int b) {
  const std::string& t = w.text;
  if (!value_command(b)) return "no number for what is no value command";
  if (digit(at(in, i + 1))) return "no number where a digit follows";
  // Where the number used again writes an item above 255, the warning says so as well.
  unsigned used = 0, written = 0, stored = 0;
  std::sscanf(t.c_str() + t.find("uses ") + 5, "%u", &used);
  unsigned item = used;
  if (numbered(b, commands::Number::kMinusOne)) item = (used - 1) & 0xFFFFu;
  if (numbered(b, commands::Number::kTimesEight) &&
      track_state(in, i, o).track <= commands::kLastScaledTrack)
    item = used * 8;
  const bool says = std::sscanf(t.c_str() + t.find(" read") + 5,
                                ", and writes %u: the assembler stores %u", &written, &stored) == 2;
  const bool range_on = !(o.silenced_warnings >> kLargeNumber & 1u);
  if (says != (item > 255 && range_on)) return "a number used again whose range is told wrong";
  if (says && (written != item || stored != (item & 255)))
    return "a number used again written other than it is";
  return "";
}

inline std::string check_large_number(const std::string& in, const Options& o, const Told& w,
                                      long i, int b) {
  const std::string& t = w.text;
  unsigned written = 0, stored = 0, read = 0, track = 0, read_track = 0;
  std::sscanf(t.c_str() + t.find(" writes ") + 8, "%u", &written);
  std::sscanf(t.c_str() + t.rfind(' ') + 1, "%u", &stored);
  if (written <= 255 || written > 65535) return "a number that fits a byte";
  if (stored != (written & 255)) return "the stored byte is not the low 8 bits";
  const std::size_t how = t.find('(');
  const char* h = how == t.npos ? "" : t.c_str() + how;
  int end = 0;  // set only where the whole explanation matched
  std::sscanf(h, "(%u minus 1)%n", &read, &end);
  const bool minus = end > 0;
  end = 0;
  std::sscanf(h, "(%u times 8 on track %u)%n", &read, &read_track, &end);
  const bool times = end > 0;
  if (times) track = read_track;
  if (!minus && !times) read = written;
  if (minus != numbered(b, commands::Number::kMinusOne) ||
      (minus && written != ((read - 1) & 0xFFFFu)))
    return "an octave written other than as its number minus 1";
  if (times && (!numbered(b, commands::Number::kTimesEight) || track > commands::kLastScaledTrack ||
                written != read * 8))
    return "a volume written times 8 where it is not";
  const bool own_length = note(b);
  if (!own_length && !value_command(b)) return "a number written by no such command";
  long p = i + 1;
  if (own_length && accidental(at(in, p))) ++p;
  unsigned v = 0;
  if (number_at(in, p, v)) {
    if (v != read) return "a number other than the one read";
  } else if (own_length) {
    return "a note's length where it has none";
  } else if (!(o.silenced_warnings >> kNoNumber & 1u)) {
    // Its number missing, the byte's one warning is that one, which tells the range too.
    return "a number used again warned of apart from its missing number";
  }
  return "";
}

inline std::string check_lone_dot(const std::string& in, long i) {
  // A note takes the dot right behind its own length (one to three digits).
  long k = i;
  while (k > i - 4 && digit(at(in, k - 1))) --k;
  if (k < i && k > i - 4) {
    long l = k - 1;
    if (accidental(at(in, l))) --l;
    if (note(at(in, l))) return "a note's own dot taken for a stand-alone one";
  }
  return "";
}

inline std::string check_single_slash(const std::string& in, const Options& o, const Told& w,
                                      long i, int b) {
  const std::string& t = w.text;
  if (command(at(in, i + 1)) == command(b)) return "a '//' taken for a single '/'";
  if (o.pass_comments) return "a single '/' warned about with -c";
  bool alone = true;
  for (long k = line_start(in, i); k < i; ++k)
    alone = alone && (at(in, k) == ' ' || at(in, k) == '\t');
  const bool first_form = has(t, " as an instruction");
  if (alone != first_form) return "a single '/' told of in the form of the other place";
  if (!alone) return "";
  // First on its line: the assembler does not take its text as a directive, a comment, a
  // label or nothing, and the warning names the text's first word.
  long k = i + 1;
  while (at(in, k) == ' ' || at(in, k) == '\t') ++k;
  const int first = at(in, k);
  if (first < 0 || first == '\n' || first == '\r' || first == '.' || first == ';')
    return "a single '/' before text that the assembler takes";
  long e = k;
  auto name_byte = [](int c) {
    return c >= 0 && (std::isalnum(c) || c == '_' || c == '.' || c == '$');
  };
  while (name_byte(at(in, e))) ++e;
  if (e > k && at(in, e) == ':') return "a single '/' before a label";
  long word_end = k;
  while (at(in, word_end) > ' ' && at(in, word_end) < 0x7F) ++word_end;
  std::string word = in.substr(static_cast<std::size_t>(k), static_cast<std::size_t>(word_end - k));
  const int after = at(in, word_end);
  const bool cut = word.size() > 16 ||
                   (after >= 0 && after != ' ' && after != '\t' && after != '\n' && after != '\r');
  if (word.size() > 16) word.resize(16);
  const std::string named = word.empty() ? "" : ", which reads '" + word + (cut ? "...'" : "'");
  if (t != "single '/' passes the rest of the line to the assembler" + named +
               " as an instruction: '//' makes a comment")
    return "names another word than the assembler reads";
  return "";
}

inline std::string check_character_run(const std::string& in, const Told& w, long i) {
  const std::string& t = w.text;
  const unsigned long long run = skipped_run(w);
  // As many well-formed characters outside ASCII as it says, one behind the other, the
  // first the one it names; no more of them behind.
  unsigned cp = 0, named = 0;
  std::sscanf(t.c_str() + t.find("(U+") + 3, "%x", &named);
  if (!utf8_at(in, i, &cp) || cp != named) return "a code point other than stands there";
  long k = i;
  for (unsigned long long n = 0; n < run; ++n) {
    const int len = utf8_at(in, k);
    if (!len) return "a run of characters that is not";
    k += len;
  }
  if (utf8_at(in, k)) return "a run of characters that goes on";
  return "";
}

inline std::string check_shift_jis_run(const std::string& in, const Told& w, long i) {
  const std::string& t = w.text;
  unsigned long long n = 1;
  std::sscanf(t.c_str(), "%llu Shift-JIS", &n);
  long k = i;
  int command_byte = -1;  // the first second byte that gives a command
  for (unsigned long long m = 0; m < n; ++m, k += 2) {
    if (!shift_jis_at(in, k)) return "a run of Shift-JIS characters that is not";
    if (command_byte < 0 && command(at(in, k + 1))) command_byte = at(in, k + 1);
  }
  if (shift_jis_at(in, k)) return "a run of Shift-JIS characters that goes on";
  const std::size_t q = t.find("('");
  if ((command_byte >= 0) != (q != t.npos)) return "second bytes said to be what they are not";
  if (q != t.npos && static_cast<unsigned char>(t[q + 2]) != command_byte)
    return "names another second byte's command than the first";
  return "";
}

inline std::string check_noise_note(const std::string& in, const Options& o, long i, int b) {
  const TrackState here = track_state(in, i, o);
  if (!commands::is_noise_track(here.track)) return "a noise note on a tonal track";
  if (!note(b) || command(b)->kind != commands::Kind::kNote) return "a noise note that is none";
  return "";
}

// The drift warning that the model's timing (mml2voz-play --timing) gives the track that ends at
// the ';' at offset i: "" where its loop lasts as long as the first looping track's.
inline std::string drift_at(const std::string& in, const Options& o, long i) {
  // The loops' times are the clock's; where each note starts is not needed, and placing the notes
  // of a body repeated inside repeated bodies takes millions of steps.
  const model::Song song = model::analyse(in, o, 0);
  const std::size_t track = track_state(in, i, o).track;
  if (track >= song.tracks.size()) return "";
  const model::Track* first = nullptr;
  for (const model::Track& t : song.tracks)
    if (t.loops) {
      first = &t;
      break;
    }
  const model::Track& t = song.tracks[track];
  if (!first || first == &t || !t.loops || model::equal(t.loop_length, first->loop_length))
    return "";
  const double pace = model::to_double(t.loop_length) / model::to_double(t.loop_length_beats),
               first_pace = model::to_double(first->loop_length) /
                            model::to_double(first->loop_length_beats);
  const bool seconds = std::fabs(pace - first_pace) > 1e-12 * std::max(pace, first_pace);
  auto length = [seconds](const model::Track& of) {
    return model::beats_text(of.loop_length_beats) +
           (seconds ? " (" + model::decimal(of.loop_length, true) + " s)" : "");
  };
  auto hex = [](std::uint64_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(n));
    return std::string(text);
  };
  return "track " + hex(t.number) + "'s loop lasts " + length(t) + ", track " + hex(first->number) +
         "'s " + length(*first) + ": the tracks drift apart on every pass";
}

// What is wrong with the warning `w` of a run on `in`, "" when nothing.
inline std::string check_one(const std::string& in, const Options& o, const Told& w) {
  const long i = offset_at(in, w.line, w.col);
  if (i < 0) return "points at no byte of the input";
  const int b = at(in, i);
  if (w.kind == kLoop) return check_loop(w, b);
  if (w.kind == kDrift) {
    if (b != ';') return "a drift warning that is not at a ';'";
    if (w.text != drift_at(in, o, i)) return "a drift warning that the timing does not give";
    return "";
  }
  if (w.kind == kTrackOpen) {
    if (b != -1) return "the open track's warning is not at the end of the input";
    if (!track_state(in, i, o).written) return "an open track that wrote nothing";
    return "";
  }
  const std::string named = check_named_byte(in, w, i, b);
  if (!named.empty()) return named;
  switch (w.kind) {
    case kLetter: return skipped_letter(b) ? "" : "a letter that is a command";
    case kLongNumber:
    case kStrayDigits:
    case kLoopCount: return check_digit_run(in, w, i);
    case kNotText: return check_not_text_run(in, w, i);
    case kNoNumber: return check_no_number(in, o, w, i, b);
    case kLargeNumber: return check_large_number(in, o, w, i, b);
    case kLoneDot: return check_lone_dot(in, i);
    case kSingleSlash: return check_single_slash(in, o, w, i, b);
    case kCharacter: return check_character_run(in, w, i);
    case kShiftJis: return check_shift_jis_run(in, w, i);
    case kNoiseNote: return check_noise_note(in, o, i, b);
    default: return "";
  }
}

// What is wrong with the last line of a run's warnings, `text`, which counts them: `shown`
// warnings of each kind were shown, `warnings` in all.
inline std::string count_fault(const std::string& text, const Options& o,
                               const std::vector<int>& shown, std::size_t warnings) {
  unsigned long long n = 0, hidden = 0;
  int used = 0;
  char word[16] = "";
  if (std::sscanf(text.c_str(), "song.mml: %llu %15[a-z]%n", &n, word, &used) != 2)
    return "no count at the end";
  std::string rest = text.substr(static_cast<std::size_t>(used));
  // The warnings of a single '/', counted apart at the end.
  unsigned long long slashes = 0;
  const std::size_t hands = rest.rfind(" text to the assembler");
  if (hands != rest.npos) {
    const std::size_t comma = rest.rfind(", ", hands);
    if (comma == rest.npos) return "a count of slashes without its comma";
    const std::string part = rest.substr(comma);
    if (part == ", which hands text to the assembler" && n == 1) {
      slashes = 1;
    } else {
      char verb[8] = "";
      int end = 0;
      std::sscanf(part.c_str(), ", %llu of them %7s text to the assembler%n", &slashes, verb, &end);
      if (end != static_cast<int>(part.size()) || n < 2 || slashes == 0 ||
          std::string(verb) != (slashes == 1 ? "hands" : "hand"))
        return "the count of slashes' form: " + text;
    }
    rest.erase(comma);
  }
  if (shown[kSingleSlash] < kShown ? slashes != static_cast<unsigned>(shown[kSingleSlash])
                                   : slashes < kShown)
    return "the count of slashes is wrong";
  if (o.fail_on_warnings && n) {
    const std::string failed = n == 1 ? ", treated as an error" : ", treated as errors";
    if (rest.size() < failed.size() ||
        rest.compare(rest.size() - failed.size(), failed.size(), failed) != 0)
      return "a count under -W that does not say the warnings are errors";
    rest.erase(rest.size() - failed.size());
  }
  if (n == 0 && o.quiet) return "a clean input's count under -q";
  if (!rest.empty() && std::sscanf(rest.c_str(), " (%llu not shown)", &hidden) != 1)
    return "a count with more behind it";
  if ((n == 1) != (std::string(word) == "warning") ||
      (std::string(word) != "warning" && std::string(word) != "warnings"))
    return "the count's noun";
  if (!rest.empty() && (" (" + std::to_string(hidden) + " not shown)") != rest)
    return "the count's form";
  if (!rest.empty() && hidden == 0) return "none not shown, said";
  if (n != warnings + hidden) return "the count is wrong";
  bool capped = false;
  for (int k : shown) capped = capped || k == kShown;
  if (hidden && !capped) return "warnings not shown, but no kind reached the cap";
  return "";
}

}  // namespace warning_check

// The first thing wrong with the standard error `err` of a run with -w on `in` as "song.mml",
// "" when nothing: every line but the last is a warning "song.mml:LINE:COL: warning: TEXT" (under
// -W "error: TEXT") that points at what it names, or the note behind the 100th warning of a
// kind, at its position; no kind has more than 100; the last line counts them all and those not
// shown (under -W, those that fail the run are said to be errors; -q leaves out the count of a
// clean input).
inline std::string warnings_fault(const std::string& in, const std::string& err, const Options& o) {
  using namespace warning_check;
  std::vector<int> shown(kKinds, 0);
  std::size_t at_line = 0, warnings = 0;
  Told last;
  bool any = false, crlf_noted = false;
  const std::string told = o.fail_on_warnings ? "error: " : "warning: ";
  if (err.empty() && o.quiet) return "";
  while (at_line < err.size()) {
    const std::size_t end = err.find('\n', at_line);
    if (end == err.npos) return "warnings do not end with a line end";
    const std::string text = err.substr(at_line, end - at_line);
    at_line = end + 1;
    const bool after_cap = any && !last.note && last.kind >= 0 && shown[last.kind] == kShown;
    if (at_line == err.size()) {  // the count
      if (after_cap) return "no note behind the 100th warning of a kind";
      return warning_check::count_fault(text, o, shown, warnings);
    }
    Told w;
    int used = 0;
    if (std::sscanf(text.c_str(), "song.mml:%llu:%llu: %n", &w.line, &w.col, &used) != 2 ||
        used == 0)
      return "a line without its position: " + text;
    std::string body = text.substr(static_cast<std::size_t>(used));
    if (body == std::string("note: ") + kCrLfNote) {
      // The first CR LF pair, once; it is no warning.
      const long i = offset_at(in, w.line, w.col);
      if (crlf_noted || at(in, i) != '\r' || at(in, i + 1) != '\n' ||
          in.find("\r\n") != static_cast<std::size_t>(i))
        return "a note of CR LF that is not at the first pair";
      crlf_noted = true;
      continue;
    }
    if (after_cap && body == std::string("note: ") + kNote + " [" + kNames[last.kind] + "]") {
      if (!after_cap || last.line != w.line || last.col != w.col)
        return "a note that does not follow the 100th warning of a kind at its position";
      w.note = true;
      last = w;
      any = true;
      continue;
    }
    if (after_cap) return "no note behind the 100th warning of a kind";
    if (body.rfind(told, 0) != 0) return "neither a " + told + "line nor a note: " + text;
    w.text = body.substr(told.size());
    const int named = named_kind(w.text);
    w.kind = kind_of(w.text);
    if (w.kind == kUnknown) return "a warning of no known kind: " + text;
    if (named != w.kind) return "a warning that names another kind than its text: " + text;
    if (o.silenced_warnings >> w.kind & 1u) return "a warning of a kind turned off: " + text;
    if (++shown[w.kind] > kShown) return "more than 100 warnings of a kind";
    ++warnings;
    std::string fault = check_one(in, o, w);
    if (!fault.empty()) return fault + ": " + text;
    last = w;
    any = true;
  }
  return "no count at the end";
}

// What -W writes where -w writes `err`: each warning is an error, and the count says that they
// failed the run.
inline std::string warnings_as_errors(std::string err) {
  for (std::size_t at; (at = err.find(": warning: ")) != std::string::npos;)
    err.replace(at, 11, ": error: ");
  if (err.empty()) return err;
  const std::size_t last = err.size() < 2 ? 0 : err.rfind('\n', err.size() - 2) + 1;
  // Behind the count and those not shown, before the count of slashes.
  std::size_t slashes = err.find(" text to the assembler", last);
  slashes = slashes == std::string::npos ? err.size() - 1 : err.rfind(", ", slashes);
  if (err.compare(last, 20, "song.mml: 0 warnings") != 0)
    err.insert(slashes, err.compare(last, 19, "song.mml: 1 warning") == 0 ? ", treated as an error"
                                                                          : ", treated as errors");
  return err;
}

}  // namespace mml2voz

#endif
