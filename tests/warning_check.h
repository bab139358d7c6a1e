// What the standard error of every run with -w must be, for the tests and the fuzzer: warning
// lines that each point at the byte they name and say what holds there, the notes of the cap,
// and the count at the end.
#ifndef MML2VOZ_WARNING_CHECK_H
#define MML2VOZ_WARNING_CHECK_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "memory_host.h"

namespace mml2voz {

namespace warning_check {

// The kinds of warning, as their texts tell them apart.
enum Kind : int {
  kUnknown = -1,
  kLetter,
  kLongNumber,
  kStrayDigits,
  kNoNumber,
  kNotText,
  kTrackOpen,
  kLargeNumber,
  kLoneDot,
  kSingleSlash,
  kKinds
};

constexpr int kShown = 100;
const char kNote[] = "further warnings like this one are not shown (at most 100 of each kind are)";

inline bool has(const std::string& t, const char* part) { return t.find(part) != t.npos; }

inline int kind_of(const std::string& t) {
  if (t.rfind("skipped letter ", 0) == 0) return kLetter;
  if (has(t, ": a number has at most three digits")) return kLongNumber;
  if (has(t, ": no command takes ")) return kStrayDigits;
  if (has(t, " has no number: uses ")) return kNoNumber;
  if (has(t, ": not text")) return kNotText;
  if (t.rfind("track ", 0) == 0) return kTrackOpen;
  if (has(t, " writes ") && has(t, ": a .db byte holds 0-255, the assembler stores "))
    return kLargeNumber;
  if (t == "stand-alone '.' dots the next note, not the one before it") return kLoneDot;
  if (t == "single '/' passes the rest of the line to the assembler: '//' makes a comment")
    return kSingleSlash;
  return kUnknown;
}

inline bool digit(int c) { return c >= '0' && c <= '9'; }
// c is one of the bytes of `set` (never its terminator).
inline bool one_of(const char* set, int c) { return c > 0 && std::strchr(set, c) != nullptr; }
// Bytes that are neither printable ASCII nor tab, CR or line feed; -1 is none.
inline bool not_text(int c) {
  return c >= 0 && ((c < ' ' && c != '\t' && c != '\r' && c != '\n') || c >= 127);
}

// The byte at offset i, or -1 outside the input.
inline int at(const std::string& in, long i) {
  return i >= 0 && static_cast<std::size_t>(i) < in.size() ? static_cast<unsigned char>(in[i]) : -1;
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

// What is wrong with the warning `w` of a run on `in`, "" when nothing. `before` is the warning
// before it, if any; `shown` counts the warnings of each kind so far.
inline std::string check_one(const std::string& in, const Options& o, const Told& w,
                             const Told* before, const std::vector<int>& shown) {
  const long i = offset_at(in, w.line, w.col);
  if (i < 0) return "points at no byte of the input";
  const int b = at(in, i);
  const std::string& t = w.text;
  // The byte named: quoted, or as 0x.. for the bytes that are not text.
  if (w.kind == kTrackOpen) {
    if (b != -1) return "the open track's warning is not at the end of the input";
    return "";
  }
  if (w.kind == kNotText) {
    unsigned v = 0;
    std::sscanf(t.c_str() + t.find("0x"), "0x%x", &v);
    if (b != static_cast<int>(v)) return "points at another byte than it names";
  } else {
    const std::size_t q = t.find('\'');
    if (q == t.npos || q + 1 >= t.size()) return "names no byte";
    if (b != static_cast<unsigned char>(t[q + 1])) return "points at another byte than it names";
  }
  // A run of skipped bytes: as long as it says, and ended by a byte of another kind.
  unsigned long long run = 1;
  std::sscanf(t.c_str(), "skipped %llu", &run);
  switch (w.kind) {
    case kLetter:
      if (!one_of("HIJKMNPSUWXYZhijkmnpsuwxyz", b)) return "a letter that is a command";
      break;
    case kLongNumber:
    case kStrayDigits:
      for (unsigned long long k = 0; k < run; ++k)
        if (!digit(at(in, i + static_cast<long>(k)))) return "a run of digits that is not";
      if (digit(at(in, i + static_cast<long>(run)))) return "a run of digits that goes on";
      if (digit(at(in, i - 1)) != (w.kind == kLongNumber)) return "a digit of the wrong kind";
      break;
    case kNotText:
      for (unsigned long long k = 0; k < run; ++k)
        if (!not_text(at(in, i + static_cast<long>(k)))) return "a run of bytes that are text";
      if (not_text(at(in, i + static_cast<long>(run)))) return "a run of bytes that goes on";
      break;
    case kNoNumber:
      if (!one_of("LlOoQqTtVv[^", b)) return "no number for what is no value command";
      if (digit(at(in, i + 1))) return "no number where a digit follows";
      break;
    case kLargeNumber: {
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
      if (minus != (b == 'O' || b == 'o') || (minus && written != ((read - 1) & 0xFFFFu)))
        return "an octave written other than as its number minus 1";
      if (times && ((b != 'V' && b != 'v') || track > 3 || written != read * 8))
        return "a volume written times 8 where it is not";
      const bool note = one_of("ABCDEFGRabcdefgr", b);
      if (!note && !one_of("LlOoQqTtVv[^", b)) return "a number written by no such command";
      long p = i + 1;
      if (note && (at(in, p) == '+' || at(in, p) == '-')) ++p;
      unsigned v = 0;
      if (number_at(in, p, v)) {
        if (v != read) return "a number other than the one read";
      } else if (note) {
        return "a note's length where it has none";
      } else if (before && before->kind == kNoNumber && before->line == w.line &&
                 before->col == w.col) {
        unsigned used = 0;
        std::sscanf(before->text.c_str() + before->text.find("uses ") + 5, "%u", &used);
        if (used != read) return "a number other than the last one read";
      } else if (shown[kNoNumber] < kShown) {
        // The warning that the number is missing comes first, unless it is not shown.
        return "a number used again without its warning";
      }
      break;
    }
    case kLoneDot: {
      // A note takes the dot right behind its own length (one to three digits).
      long k = i;
      while (k > i - 4 && digit(at(in, k - 1))) --k;
      if (k < i && k > i - 4) {
        long l = k - 1;
        if (at(in, l) == '+' || at(in, l) == '-') --l;
        if (one_of("ABCDEFGRabcdefgr", at(in, l)))
          return "a note's own dot taken for a stand-alone one";
      }
      break;
    }
    case kSingleSlash:
      if (at(in, i + 1) == '/') return "a '//' taken for a single '/'";
      if (o.pass_comments) return "a single '/' warned about with -c";
      break;
    default: break;
  }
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
  Told last, last_warning;
  bool any = false, any_warning = false;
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
      unsigned long long n = 0, hidden = 0;
      int used = 0;
      char word[16] = "";
      if (std::sscanf(text.c_str(), "song.mml: %llu %15s%n", &n, word, &used) != 2)
        return "no count at the end";
      std::string rest = text.substr(static_cast<std::size_t>(used));
      if (o.fail_on_warnings && n) {
        const std::string failed = n == 1 ? ", treated as an error" : ", treated as errors";
        if (rest.size() < failed.size() || rest.compare(rest.size() - failed.size(), failed.size(),
                                                        failed) != 0)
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
    Told w;
    int used = 0;
    if (std::sscanf(text.c_str(), "song.mml:%llu:%llu: %n", &w.line, &w.col, &used) != 2 ||
        used == 0)
      return "a line without its position: " + text;
    std::string body = text.substr(static_cast<std::size_t>(used));
    if (body == std::string("note: ") + kNote) {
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
    w.kind = kind_of(w.text);
    if (w.kind == kUnknown) return "a warning of no known kind: " + text;
    if (++shown[w.kind] > kShown) return "more than 100 warnings of a kind";
    ++warnings;
    std::string fault = check_one(in, o, w, any_warning ? &last_warning : nullptr, shown);
    if (!fault.empty()) return fault + ": " + text;
    last = last_warning = w;
    any = any_warning = true;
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
  if (err.compare(last, 20, "song.mml: 0 warnings") != 0)
    err.insert(err.size() - 1, err.compare(last, 19, "song.mml: 1 warning") == 0
                                   ? ", treated as an error"
                                   : ", treated as errors");
  return err;
}

}  // namespace mml2voz

#endif
