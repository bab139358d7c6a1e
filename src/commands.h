// The MML commands, as data: one row per command. This table is the one description of what a
// byte of a song means. The translator's byte classes, the reader's look-ahead, the warnings'
// rules, the byte-class query that the editors' grammars are generated from, the tests' oracles
// and the fuzzer's alphabet are all derived from it, so a new command is a new row.
#ifndef MML2VOZ_COMMANDS_H
#define MML2VOZ_COMMANDS_H

#include <cstddef>
#include <cstdint>

namespace mml2voz {
namespace commands {

// What a command is; the translator has one way for each.
enum class Kind : unsigned char {
  kSkip,       // no command: skipped without output
  kNote,       // a character item, an accidental, a length of its own and a dot
  kRest,       // as a note, but the same on every track
  kMark,       // one character item
  kLineEnd,    // copied, closing the data line
  kTrackEnd,   // the track's footer; the next track begins behind it
  kLoopPoint,  // one character item, another for every further one in the track
  kComment,    // the rest of the line is comment text
  kValue,      // a character item (or none) and a number item
};

// How a value command's number becomes its number item.
enum class Number : unsigned char {
  kNone,        // it takes no number
  kAsRead,      // the number itself
  kMinusOne,    // the number minus 1 (o0 writes 65535, reduced to 16 bits)
  kTimesEight,  // eight times the number on the tonal tracks 0 to kLastScaledTrack
};

struct Command {
  const char* bytes;  // the bytes that give the command
  Kind kind;
  // The character item it writes: on a tonal track, on a noise track (0: the same as on a tonal
  // one), with -r (on every track, unless the noise item stands), and for a loop point when the
  // track has had one already. 0: none.
  char writes;
  char on_noise;
  char reversed;
  char again;
  Number number;
  unsigned char digits;  // the most digits of its number (value commands and a note's length)
  bool accidental;       // a '+' or '-' mark right behind it joins it (notes)
  bool dot;              // a '.' right behind its own length joins it (notes)
  bool sets_length;      // its number becomes the default length, which notes restore
  bool is_accidental;    // a mark that a note takes right behind it
  const char* name;      // what it is, in words
};

// The tracks that hold noise: there every note writes the noise item. Volume is scaled on the
// tracks before them.
constexpr std::uint64_t kFirstNoiseTrack = 4;
constexpr std::uint64_t kLastNoiseTrack = 9;
constexpr std::uint64_t kLastScaledTrack = 3;

constexpr bool is_noise_track(std::uint64_t track) {
  return track >= kFirstNoiseTrack && track <= kLastNoiseTrack;
}

// The default note length with which every track begins.
constexpr int kTrackStartLength = 4;

// The mark that a note takes right behind its own length.
inline constexpr char kDotMark[] = ".";

// The table. Every byte that is not listed is skipped.
// clang-format off
constexpr Command kTable[] = {
  // bytes   kind              writes noise rev  again number             digits acc    dot    setsL  isAcc  name
  {"\n\r",   Kind::kLineEnd,   0,     0,    0,   0,    Number::kNone,     0,     false, false, false, false, "line end"},
  {";",      Kind::kTrackEnd,  0,     0,    0,   0,    Number::kNone,     0,     false, false, false, false, "track end"},
  {"$",      Kind::kLoopPoint, '(',   0,    '(', '$',  Number::kNone,     0,     false, false, false, false, "loop point"},
  {"+",      Kind::kMark,      '#',   0,    '#', 0,    Number::kNone,     0,     false, false, false, true,  "sharp"},
  {"-",      Kind::kMark,      'b',   0,    'b', 0,    Number::kNone,     0,     false, false, false, true,  "flat"},
  {kDotMark, Kind::kMark,      '.',   0,    '.', 0,    Number::kNone,     0,     false, false, false, false, "dot"},
  {"]",      Kind::kMark,      ']',   0,    ']', 0,    Number::kNone,     0,     false, false, false, false, "repeat end"},
  {"<",      Kind::kMark,      '<',   0,    '>', 0,    Number::kNone,     0,     false, false, false, false, "octave down"},
  {">",      Kind::kMark,      '>',   0,    '<', 0,    Number::kNone,     0,     false, false, false, false, "octave up"},
  {"/",      Kind::kComment,   0,     0,    0,   0,    Number::kNone,     0,     false, false, false, false, "comment"},
  {"Aa",     Kind::kNote,      'A',   'X',  'A', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Bb",     Kind::kNote,      'B',   'X',  'B', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Cc",     Kind::kNote,      'C',   'X',  'C', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Dd",     Kind::kNote,      'D',   'X',  'D', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Ee",     Kind::kNote,      'E',   'X',  'E', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Ff",     Kind::kNote,      'F',   'X',  'F', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"Gg",     Kind::kNote,      'G',   'X',  'G', 0,    Number::kAsRead,   3,     true,  true,  false, false, "note"},
  {"R",      Kind::kNote,      'R',   'X',  'R', 0,    Number::kAsRead,   3,     true,  true,  false, false, "rest"},
  {"r",      Kind::kRest,      'R',   0,    'R', 0,    Number::kAsRead,   3,     true,  true,  false, false, "rest"},
  {"Ll",     Kind::kValue,     0,     0,    0,   0,    Number::kAsRead,   3,     false, false, true,  false, "default length"},
  {"Oo",     Kind::kValue,     'O',   0,    'O', 0,    Number::kMinusOne, 3,     false, false, false, false, "octave"},
  {"Qq",     Kind::kValue,     'Q',   0,    'Q', 0,    Number::kAsRead,   3,     false, false, false, false, "quantize"},
  {"Tt",     Kind::kValue,     'T',   0,    'T', 0,    Number::kAsRead,   3,     false, false, false, false, "tempo"},
  {"[",      Kind::kValue,     '[',   0,    '[', 0,    Number::kAsRead,   3,     false, false, false, false, "repeat start"},
  {"^",      Kind::kValue,     '_',   0,    '_', 0,    Number::kAsRead,   3,     false, false, false, false, "tie"},
  {"Vv",     Kind::kValue,     'V',   0,    'V', 0,    Number::kTimesEight, 3,   false, false, false, false, "volume"},
};
// clang-format on

constexpr std::size_t kRows = sizeof kTable / sizeof kTable[0];
constexpr int kNoRow = -1;

// The row of each byte, or kNoRow.
struct ByByte {
  signed char row[256];
};

constexpr ByByte make_by_byte() {
  ByByte t{};
  for (int c = 0; c < 256; ++c) t.row[c] = kNoRow;
  for (std::size_t r = 0; r < kRows; ++r)
    for (const char* b = kTable[r].bytes; *b; ++b)
      t.row[static_cast<unsigned char>(*b)] = static_cast<signed char>(r);
  return t;
}

inline constexpr ByByte kByByte = make_by_byte();

// The command that the byte c gives, or nullptr when c is skipped.
constexpr const Command* find(unsigned c) {
  return c < 256 && kByByte.row[c] != kNoRow ? &kTable[kByByte.row[c]] : nullptr;
}

constexpr Kind kind_of(unsigned c) {
  const Command* row = find(c);
  return row ? row->kind : Kind::kSkip;
}

// What the item of byte c writes on a noise or a tonal track, without or with -r.
constexpr char writes(const Command& row, bool noise, bool reverse) {
  if (noise && row.on_noise) return row.on_noise;
  return reverse ? row.reversed : row.writes;
}

// The number item that a command writes for the number n read, on the given track.
constexpr int number_item(const Command& row, int n, std::uint64_t track) {
  switch (row.number) {
    case Number::kMinusOne: return n - 1;
    case Number::kTimesEight: return track <= kLastScaledTrack ? n * 8 : n;
    default: return n;
  }
}

// Bytes that are no MML text: everything below a blank but tab, CR and line feed, and
// everything from DEL on.
constexpr bool not_text(unsigned c) {
  return (c < ' ' && c != '\t' && c != '\n' && c != '\r') || c >= 127;
}

constexpr bool is_digit(unsigned c) { return c - '0' <= 9; }
constexpr bool is_letter(unsigned c) { return (c | 0x20) - 'a' < 26; }

// The two accidental marks, which a note takes right behind its letter: the translator tests
// for them with two compares.
struct Accidentals {
  unsigned char first, second;
  std::size_t count;
};

constexpr Accidentals find_accidentals() {
  Accidentals a{0, 0, 0};
  for (const Command& row : kTable) {
    if (!row.is_accidental) continue;
    for (const char* b = row.bytes; *b; ++b) {
      (a.count == 0 ? a.first : a.second) = static_cast<unsigned char>(*b);
      ++a.count;
    }
  }
  return a;
}

inline constexpr Accidentals kAccidentals = find_accidentals();
static_assert(kAccidentals.count == 2, "a note takes one of two accidental marks");

// Whether c is one of the two accidental marks. Where they lie a power of two apart (as '+'
// and '-' do), one compare of c's distance from the first, that bit masked, tells.
constexpr bool is_accidental(unsigned c) {
  constexpr unsigned gap = static_cast<unsigned>(kAccidentals.second - kAccidentals.first);
  if constexpr (gap != 0 && (gap & (gap - 1)) == 0)
    return ((c - kAccidentals.first) & ~gap) == 0;
  else
    return c == kAccidentals.first || c == kAccidentals.second;
}

constexpr bool accidentals_told_apart() {
  for (unsigned c = 0; c < 256; ++c)
    if (is_accidental(c) != (find(c) && find(c)->is_accidental)) return false;
  return true;
}
static_assert(accidentals_told_apart(), "is_accidental names the accidental marks alone");

// The first byte that gives a command of `kind` (0 where none does).
constexpr unsigned char first_byte_of(Kind kind) {
  for (const Command& row : kTable)
    if (row.kind == kind) return static_cast<unsigned char>(row.bytes[0]);
  return 0;
}

// How far one command reads from its first byte on: the byte itself, an accidental, the digits
// of its number (the translator reads `kDigitsRead` bytes for them, whatever follows), and a
// dot. The reader keeps kLookAhead bytes in front of the translator until the input ends, so
// that no command meets the end of a block: one blank that the translator steps over before
// the command, and the farthest that any command reads.
constexpr std::size_t kDigitsRead = 3;

constexpr std::size_t reach(const Command& row) {
  std::size_t n = 1;
  if (row.accidental) ++n;
  if (row.digits) n += row.digits > kDigitsRead ? row.digits : kDigitsRead;
  if (row.dot) ++n;
  if (row.kind == Kind::kComment) ++n;  // looks at the byte behind it for a second '/'
  return n;
}

constexpr std::size_t farthest_reach() {
  std::size_t n = 0;
  for (const Command& row : kTable) n = reach(row) > n ? reach(row) : n;
  return n;
}

// The translator loads two bytes at a time where a command begins: the blank and the command.
constexpr std::size_t kLookAhead = 1 + (farthest_reach() > 1 ? farthest_reach() : 1);
static_assert(kLookAhead >= 2, "the translator loads two bytes where a command begins");
static_assert(kTable[0].kind == Kind::kLineEnd, "line ends come first");

}  // namespace commands
}  // namespace mml2voz

#endif
