// The command table by byte, as the translator's loop looks it up: what the loop does with each
// byte, the item it writes on each kind of track, and the checks that the loop reads the commands
// as the table describes them. Derived from the table at compile time; translator.cpp alone
// includes it.
#ifndef MML2VOZ_TRANSLATOR_TABLE_H
#define MML2VOZ_TRANSLATOR_TABLE_H

#include <cstddef>
#include <cstdint>

#include "commands.h"

namespace mml2voz {
namespace translator {

using commands::Kind;
using commands::Number;

// What the loop does with a byte: the command table's kind, and for a value command how it
// makes its number item.
enum Action : unsigned char {
  kSkip = 0,       // no command
  kZero,           // the 0 byte: skipped, or the mark behind the end of the input
  kNote,           // the notes and the rest
  kMark,           // a character item of its own
  kLineEnd,        // copied, closing the data line
  kTrackEnd,       // the footer; the next track begins behind it
  kLoopPoint,      // a character item, another one for every further loop point
  kComment,        // the rest of the line is a comment
  kValueAsRead,    // a character item and the number read
  kValueMinusOne,  // a character item and the number minus 1
  kValueScaled,    // a character item and the number, times 8 on the scaled tracks
  kDefaultLength,  // the number alone, which becomes the default length
};

constexpr Action action_of(const commands::Command& row) {
  switch (row.kind) {
    case Kind::kNote:
    case Kind::kRest: return kNote;
    case Kind::kMark: return kMark;
    case Kind::kLineEnd: return kLineEnd;
    case Kind::kTrackEnd: return kTrackEnd;
    case Kind::kLoopPoint: return kLoopPoint;
    case Kind::kComment: return kComment;
    case Kind::kValue:
      if (row.sets_length) return kDefaultLength;
      return row.number == Number::kMinusOne     ? kValueMinusOne
             : row.number == Number::kTimesEight ? kValueScaled
                                                 : kValueAsRead;
    default: return kSkip;
  }
}

// The command table by byte, as the loop looks it up.
struct Classes {
  Action action[256];
  bool item[256];         // a note, a rest or a mark: the loop's first way
  bool note[256];         // takes an accidental, a length of its own and a dot
  bool skip[256];         // no command (the 0 byte is kZero, so that scans stop at it)
  bool warn[256];         // a skipped byte that -w names: a letter, a digit, a byte not text
  bool comment_end[256];  // ends a run of comment text: a line end, the comment's byte, or 0
  // The character item of a byte, on a tonal and on a noise track, without and with -r.
  char letter[2][2][256];
  char again[256];  // a loop point's item when the track has had one already
  // What an accidental mark adds to the note right before it, as the byte above the note's
  // letter in the two characters that the writer takes at once: one `or` joins them (a byte
  // shifted into place in the loop tied it to the few registers that have a second byte).
  std::uint16_t accidental_behind[256];
  // A note whose item on the tonal tracks is a rest's, but a noise note on the noise tracks:
  // -w says so there, and names the byte that writes a rest on every track.
  bool rest_on_tonal_only[256];
  unsigned char rest;
  unsigned char dot;  // the mark that a note takes right behind its own length
};

constexpr Classes make_classes() {
  Classes t{};
  for (const commands::Command& row : commands::kTable) {
    for (const char* b = row.bytes; *b; ++b) {
      const auto c = static_cast<unsigned char>(*b);
      t.action[c] = action_of(row);
      t.again[c] = row.again;
      if (row.is_accidental)
        t.accidental_behind[c] =
            static_cast<std::uint16_t>(static_cast<unsigned char>(row.writes) << 8);
      for (int noise = 0; noise < 2; ++noise)
        for (int reverse = 0; reverse < 2; ++reverse)
          t.letter[noise][reverse][c] = commands::writes(row, noise, reverse);
    }
  }
  t.action[0] = kZero;
  char rest_writes = 0;
  for (const commands::Command& row : commands::kTable)
    if (row.kind == Kind::kRest) {
      rest_writes = row.writes;
      t.rest = static_cast<unsigned char>(row.bytes[0]);
    }
  for (int c = 0; c < 256; ++c) {
    const commands::Command* row = commands::find(static_cast<unsigned>(c));
    t.note[c] = row && row->accidental;
    t.item[c] = t.action[c] == kNote || t.action[c] == kMark;
    t.skip[c] = t.action[c] == kSkip;
    t.warn[c] = t.skip[c] && (commands::is_letter(static_cast<unsigned>(c)) ||
                              commands::is_digit(static_cast<unsigned>(c)) ||
                              commands::not_text(static_cast<unsigned>(c)));
    t.comment_end[c] = c == 0 || t.action[c] == kLineEnd || t.action[c] == kComment;
    t.rest_on_tonal_only[c] = row && row->kind == Kind::kNote && row->writes == rest_writes &&
                              row->on_noise != row->writes;
  }
  t.dot = static_cast<unsigned char>(commands::kDotMark[0]);
  return t;
}

inline constexpr Classes kClass = make_classes();

// A note takes its accidental, its length and its dot in that order, and only these: the
// loop reads them so.
constexpr bool notes_read_as_the_loop_does() {
  for (const commands::Command& row : commands::kTable)
    if (row.accidental != row.dot || (row.accidental && row.digits == 0)) return false;
  return true;
}
static_assert(notes_read_as_the_loop_does(), "a note takes an accidental, a length and a dot");
constexpr bool numbers_read_as_the_loop_does() {
  for (const commands::Command& row : commands::kTable)
    if (row.digits != 0 && row.digits != commands::kDigitsRead) return false;
  return true;
}
static_assert(numbers_read_as_the_loop_does(), "the loop reads numbers of kDigitsRead digits");

// What -w says of an item (Warnings::warned_items).
enum ItemWarning : unsigned char { kNoItemWarning = 0, kLoneDot, kNoiseNote, kRepeatEnd };

}  // namespace translator
}  // namespace mml2voz

#endif
