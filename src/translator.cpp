// The MML translator: the command table, and the one loop that every byte of the input goes
// through, with and without -w.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conversion.h"
#include "warnings.h"
#include "writer.h"

namespace mml2voz {
namespace {

// What a command does: the loop has one way for each.
enum Kind : unsigned char {
  kSkip = 0,   // no command: skipped without output
  kZero,       // the 0 byte: skipped, or the mark behind the end of the input
  kNote,       // its letter, accidental, own length and dot; X on the noise tracks
  kRest,       // as a note, but a rest on every track
  kMark,       // a character item of its own
  kLineEnd,    // copied, closing the data line
  kTrackEnd,   // the track's footer; the next track begins behind it
  kLoopPoint,  // '(' for the first in a track, '$' for every further one
  kComment,    // the rest of the line is a comment
  kLength,     // the default note length, written as a number alone
  kOctave,     // its letter and the number minus 1
  kValue,      // its letter and the number
  kVolume,     // its letter and the number, times 8 on the tonal tracks
};

struct Command {
  const char* bytes;  // the bytes that give the command
  Kind kind;
  char writes;    // the character item it writes (a note's on a tonal track)
  char reversed;  // what it writes with -r
};

// The command table. Every byte that is not listed is skipped.
// clang-format off
constexpr Command kCommands[] = {
    {"\n\r", kLineEnd, 0, 0},
    {";", kTrackEnd, 0, 0},
    {"$", kLoopPoint, 0, 0},
    {"+", kMark, '#', '#'},
    {"-", kMark, 'b', 'b'},
    {".", kMark, '.', '.'},
    {"]", kMark, ']', ']'},
    {"<", kMark, '<', '>'},
    {">", kMark, '>', '<'},
    {"/", kComment, 0, 0},
    {"Aa", kNote, 'A', 'A'},
    {"Bb", kNote, 'B', 'B'},
    {"Cc", kNote, 'C', 'C'},
    {"Dd", kNote, 'D', 'D'},
    {"Ee", kNote, 'E', 'E'},
    {"Ff", kNote, 'F', 'F'},
    {"Gg", kNote, 'G', 'G'},
    {"R", kNote, 'R', 'R'},
    {"r", kRest, 'R', 'R'},
    {"Ll", kLength, 0, 0},
    {"Oo", kOctave, 'O', 'O'},
    {"Qq", kValue, 'Q', 'Q'},
    {"Tt", kValue, 'T', 'T'},
    {"[", kValue, '[', '['},
    {"^", kValue, '_', '_'},
    {"Vv", kVolume, 'V', 'V'},
};
// clang-format on

// The command table by byte, as the loop looks it up.
struct Classes {
  Kind kind[256];
  bool item[256];         // a note or a mark: the loop's first way
  bool note[256];         // takes an accidental and a length
  bool skip[256];         // no command (the 0 byte is kZero, so that scans stop at it)
  bool warn[256];         // a skipped byte that -w names: a letter, a digit, a byte not text
  bool comment_end[256];  // ends a run of comment text: a line end, '/', or 0
  // What an item writes, on a tonal and on a noise track, without and with -r.
  char letter[2][2][256];
  char writes[256];      // the letter of a value command
  char accidental[256];  // what a '+' or '-' right behind a note adds to it
};

constexpr Classes make_classes() {
  Classes t{};
  for (const Command& command : kCommands) {
    for (const char* b = command.bytes; *b; ++b) {
      const auto c = static_cast<unsigned char>(*b);
      t.kind[c] = command.kind;
      t.writes[c] = command.writes;
      for (int reverse = 0; reverse < 2; ++reverse) {
        const char w = reverse ? command.reversed : command.writes;
        t.letter[0][reverse][c] = w;
        t.letter[1][reverse][c] = command.kind == kNote ? 'X' : w;
      }
    }
  }
  t.kind[0] = kZero;
  for (int c = 0; c < 256; ++c) {
    const Kind k = t.kind[c];
    t.note[c] = k == kNote || k == kRest;
    t.item[c] = t.note[c] || k == kMark;
    t.skip[c] = k == kSkip;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    const bool not_text = (c < ' ' && c != '\t') || c >= 127;
    t.warn[c] = t.skip[c] && (letter || digit || not_text);
    t.comment_end[c] = c == 0 || c == '\r' || c == '\n' || c == '/';
  }
  t.accidental[static_cast<unsigned char>('+')] = t.letter[0][0][static_cast<unsigned char>('+')];
  t.accidental[static_cast<unsigned char>('-')] = t.letter[0][0][static_cast<unsigned char>('-')];
  return t;
}

constexpr Classes kClass = make_classes();

// The rules that depend on the track, held by the loop and renewed at each track end.
struct TrackRules {
  const char* letters;  // what the items write on this track
  int volume_shift;     // V is written times 8 on the tonal tracks 0 to 3
};

TrackRules rules_for(const Conversion& s) {
  const std::uint64_t track = s.translator.track;
  const bool noise = track >= 4 && track <= 9;  // tracks 4 to 9 hold noise
  return {kClass.letter[noise][s.options.reverse ? 1 : 0], track <= 3 ? 3 : 0};
}

// The text of the default length as a number item writes it, for the notes that restore it.
struct DefaultLength {
  explicit DefaultLength(int length) : size(items::number_text(text, length)) {}
  char text[8] = {};
  std::size_t size;
};

// Up to three digits from p on, as one number: how many there are (0 to 3), and their value
// in `value` when there is one. kNoteLength: the caller has seen that p[0] is a digit, a note's
// own length. How many follow it is random in a song, so it is worked out without a branch,
// which would guess; the numbers of the value commands are steadier, and a branch that mostly
// guesses right costs fewer instructions.
template <bool kNoteLength = false>
inline unsigned digits(const unsigned char* p, unsigned& value) {
  const unsigned d0 = p[0] - 0u - '0', d1 = p[1] - 0u - '0', d2 = p[2] - 0u - '0';
  const unsigned v2 = d0 * 10 + d1, v3 = v2 * 10 + d2;
  if (!kNoteLength) {
    if (d0 > 9) return 0;
    value = d1 > 9 ? d0 : d2 > 9 ? v2 : v3;
    return d1 > 9 ? 1 : d2 > 9 ? 2 : 3;
  }
  const unsigned n2 = d1 <= 9, n3 = n2 & (d2 <= 9);
  const unsigned v = d0 ^ ((d0 ^ v2) & (0u - n2));
  value = v ^ ((v ^ v3) & (0u - n3));
  return 1 + n2 + n3;
}

// The farthest byte that reading the digits from p on looks at: the one behind them, but no
// further than the third.
inline const unsigned char* looked_at(const unsigned char* p, unsigned n) {
  return p + (n < 3 ? n : 2);
}

// In the last bytes of the input (kTail), the byte at q has been read: at the end, the run
// meets the end of the input there.
template <bool kTail>
inline void reach(Conversion& s, const unsigned char* q, const unsigned char* end) {
  if (kTail && q >= end) met_end(s);
}

// The number of a value command whose letter is at `letter`, from p on; returns the byte
// behind its digits. Without a digit the last number read is used again.
template <bool kWarn, bool kTail>
inline const unsigned char* number(Conversion& s, const unsigned char* letter,
                                   const unsigned char* p, const unsigned char* end) {
  unsigned v;
  const unsigned n = digits(p, v);
  reach<kTail>(s, looked_at(p, n), end);
  if (n)
    s.translator.last_number = static_cast<int>(v);
  else if (kWarn)
    warn_no_number(s, letter);
  return p + n;
}

// -w: the command at `letter` writes a number item of `written`, which a .db byte holds only
// up to 255.
template <bool kWarn>
inline void check_byte(Conversion& s, const unsigned char* letter, int written) {
  if (kWarn && items::item_value(written) > 255)
    warn_large_number(s, letter, items::item_value(written));
}

// a when the mask is all ones, b when it is 0.
inline char pick(unsigned mask, char a, char b) {
  return static_cast<char>((mask & static_cast<unsigned char>(a)) |
                           (~mask & static_cast<unsigned char>(b)));
}

// Comment text from p on, up to the line end that ends the comment, or up to `end`.
const unsigned char* comment_text(Conversion& s, const unsigned char* p, const unsigned char* end) {
  for (;;) {
    const unsigned char* q = p;
    while (!kClass.comment_end[*q]) ++q;
    if (q != p) outraw(s, reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if (q == end) return q;
    const char c = static_cast<char>(*q);
    p = q + 1;
    if (c == '\n' || c == '\r') {
      end_comment(s, c);
      s.translator.in_comment = false;
      return p;
    }
    if (c != '/')
      outraw(s, &c, 1);                // a 0 byte in the text
    else if (s.options.pass_comments)  // each further '/' starts the comment again
      outraw(s, " ", 1);
    else
      outraw(s, " ;", 2);
  }
}

// ';': the footer, and the next track begins with the default length and no loop points.
void end_track(Conversion& s) {
  Translator& t = s.translator;
  footer(s, t.loops > 0);
  ++t.track;
  t.loops = 0;
  t.length = 4;
}

// The loop makes room in the output once per stretch of kStretch input bytes: for a command
// beginning at each of them (each writes at most items::kCommandBytes), the one track header
// that one of them may write (which ends the stretch), and the copies of the last, which reach
// past its end.
constexpr std::ptrdiff_t kStretch = 256;
constexpr std::size_t kStretchRoom =
    (kStretch + 1) * items::kCommandBytes + items::kHeaderBytes + items::kCommandBytes;
static_assert(kStretchRoom <= kOutputRoom, "a stretch must fit behind a block");

// The first place in the block where a command may not begin: kLookAhead bytes must follow it,
// but in the input's last bytes (kTail), which end marks follow.
template <bool kTail>
const unsigned char* limit_of(const Reader& in) {
  if (kTail) return in.buf + in.end;
  return in.buf + (in.end >= kLookAhead ? in.end - kLookAhead + 1 : 0);
}

// Translates from the reader's position on, refilling the block as it goes, until the run
// stops or (but for kTail) fewer than kLookAhead bytes of the input are left, for which it
// returns true: the caller translates those with kTail, where every byte read is checked
// against the end. kWarn adds the hooks of -w.
//
// Reads run on a pointer without a check per byte, the writer's line state stays in a cursor
// in registers, and both go back into the conversion around each call that needs them.
template <bool kWarn, bool kTail>
bool translate_from(Conversion& s) {
  using items::Cursor;
  Reader& in = s.reader;
  Translator& t = s.translator;
  const unsigned char* p = in.buf + in.pos;
  const unsigned char* e = in.buf + in.end;
  const unsigned char* limit = limit_of<kTail>(in);
  const char* const full = s.writer.buf + kOutputBlock;
  Cursor k = items::load(s);
  TrackRules rules = rules_for(s);
  DefaultLength deflen(t.length);
  bool tail = false;
  // Where the stretch ends: the run, the block and the room in the output are looked at there.
  // Every call out of the loop that may write or stop the run ends the stretch.
  const unsigned char* check = p;
  for (;;) {
    if (p >= check) {
      if (!s.running) break;
      if (p >= limit) {
        if (kTail) {  // the loop reads the end of the input
          met_end(s);
          break;
        }
        in.pos = static_cast<std::size_t>(p - in.buf);
        fill(s);
        p = in.buf + in.pos;
        e = in.buf + in.end;
        limit = limit_of<kTail>(in);
        if (p >= limit) {  // the input has ended: its last bytes go the checked way
          tail = true;
          break;
        }
      }
      if (t.in_comment) {  // a comment goes on behind the block's end
        items::store(s, k);
        p = comment_text(s, p, e);
        k = items::load(s);
        check = p;
        continue;
      }
      if (k.o >= full) {
        items::store(s, k);
        items::spill(s);
        k = items::load(s);
        if (!s.running) break;
      }
      check = kTail ? p : limit - p > kStretch ? p + kStretch : limit;
    }
    // One blank between commands is the rule: stepped over without a branch. The command's byte
    // is chosen from the two loaded at once, not loaded behind the step: a missed guess on it
    // (the command switch, on random notes) is found out sooner. With p below the limit, a
    // command that begins behind the blank still has every byte that it reads in the block.
    const unsigned c0 = p[0], c1 = p[1];
    const unsigned blank = c0 == ' ';
    const unsigned c = blank ? c1 : c0;
    p += blank;
    const unsigned char* const at = p;  // the command's byte
    ++p;
    // Notes and the one-character commands, nearly every command of a song, take one way before
    // the switch, which writes the same for all of them: a '+' or '-' right behind one of them
    // is the next item of the run, as its own command would be, and only notes take a length.
    // A branch that is mostly taken, rather than the switch's guesses, which random notes miss.
    if (kClass.item[c]) {
      if (kWarn && c == '.') warn_lone_dot(s, at);  // a note's own dot is taken with it
      const char letter = rules.letters[c];
      // The step over the mark is worked out from the byte itself; the table that names the
      // mark is not on the way to the next byte.
      const unsigned next = *p;
      const char mark = kClass.accidental[next];
      p += ((next - '+') & ~2u) == 0;  // '+' and '-' are two apart
      // A note reads its accidental and looks at the byte behind it before it writes anything.
      if (kTail && kClass.note[c]) reach<kTail>(s, p, e);
      if (*p - 0u - '0' > 9 || !kClass.note[c]) {
        if (items::put_char(s, k, letter)) check = p;
        items::put_more(k, mark);
        continue;
      }
      unsigned own;
      const unsigned n = digits<true>(p, own);
      reach<kTail>(s, looked_at(p, n), e);
      p += n;
      t.last_number = static_cast<int>(own);
      check_byte<kWarn>(s, at, static_cast<int>(own));
      if (items::put_small(s, k, own)) check = p;
      reach<kTail>(s, p, e);  // the dot, looked at behind the length
      const unsigned dot = *p == '.';
      p += dot;
      const unsigned m = 0u - dot;  // the dot goes first: chosen without a branch
      // Behind the number the line goes on in a known way: the characters in a run of their
      // own, and the default length, whose text is at hand.
      char* o = k.o;
      std::memcpy(o, ", \"", 3);
      o[3] = pick(m, '.', letter);
      o[4] = pick(m, letter, mark);
      o[5] = pick(m, mark, 0);
      o += 4 + dot + (mark != 0);
      std::memcpy(o, "\", ", 3);
      std::memcpy(o + 3, deflen.text, sizeof deflen.text);
      k.o = o + 3 + deflen.size;
      continue;
    }
    if (kClass.skip[c]) {  // more bytes that no command takes: seldom
      if (kWarn && kClass.warn[c]) warn_skipped(s, at);
      for (; kClass.skip[*p]; ++p)
        if (kWarn && kClass.warn[*p]) warn_skipped(s, p);
      continue;
    }
    // clang-format off
    switch (kClass.kind[c]) {
      case kLineEnd: items::put_eol(s, k, static_cast<char>(c)); break;
      case kTrackEnd:
        items::store(s, k);
        end_track(s);
        k = items::load(s);
        rules = rules_for(s);
        deflen = DefaultLength(t.length);
        check = p;
        break;
      case kLoopPoint:
        if (items::put_char(s, k, t.loops ? '$' : '(')) check = p;
        ++t.loops;
        break;
      case kComment:
        // A single '/' behind items on the line passes the rest into their data line (with -c,
        // '//' passes it as well).
        if (kWarn && *p != '/' && k.line != kNewLine && !s.options.pass_comments)
          warn_single_slash(s, at);
        items::store(s, k);
        begin_comment(s);
        t.in_comment = true;
        p = comment_text(s, p, e);
        k = items::load(s);
        check = p;
        break;
      case kLength:
        p = number<kWarn, kTail>(s, at, p, e);
        check_byte<kWarn>(s, at, t.last_number);
        if (items::put_small(s, k, static_cast<unsigned>(t.last_number))) check = p;
        t.length = t.last_number;
        deflen = DefaultLength(t.length);
        break;
      case kOctave: {
        if (items::put_char(s, k, kClass.writes[c])) check = p;
        p = number<kWarn, kTail>(s, at, p, e);
        const int written = t.last_number - 1;
        check_byte<kWarn>(s, at, written);
        items::put_num(s, k, written);
        break;
      }
      case kValue:
        if (items::put_char(s, k, kClass.writes[c])) check = p;
        p = number<kWarn, kTail>(s, at, p, e);
        check_byte<kWarn>(s, at, t.last_number);
        items::put_small(s, k, static_cast<unsigned>(t.last_number));
        break;
      case kVolume: {
        if (items::put_char(s, k, kClass.writes[c])) check = p;
        p = number<kWarn, kTail>(s, at, p, e);
        const int written = t.last_number << rules.volume_shift;
        check_byte<kWarn>(s, at, written);
        items::put_num(s, k, written);
        break;
      }
      case kZero:
        if (kTail && at >= e) {  // the mark behind the last byte, read behind a blank
          met_end(s);
          p = e;
          goto out;
        }
        if (kWarn) warn_skipped(s, at);
        break;
      default: break;
    }
    // clang-format on
  }
out:
  items::store(s, k);
  in.pos = static_cast<std::size_t>(p - in.buf);
  return tail;
}

template <bool kWarn>
void translate_all(Conversion& s) {
  if (translate_from<kWarn, false>(s)) translate_from<kWarn, true>(s);
}

}  // namespace

void translate(Conversion& s) {
  if (s.options.warnings)
    translate_all<true>(s);
  else
    translate_all<false>(s);
}

}  // namespace mml2voz
