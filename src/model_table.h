// What each item of the converter's data does in the player's model, as a table beside the
// command table (a row per command, in its order), and by item character. The translator's -w
// loop reads it for what its hooks hand on (a repeat's start and end, a tempo, a tie); the
// model reads it for everything it plays.
#ifndef MML2VOZ_MODEL_TABLE_H
#define MML2VOZ_MODEL_TABLE_H

#include <cstddef>
#include <initializer_list>

#include "commands.h"

namespace mml2voz {
namespace model {

// What an item does in the preview.
enum class Effect : unsigned char {
  kNothing,      // nothing: text of the assembler's, a later loop point
  kPitch,        // a note in the current octave, for the current length
  kRest,         // silence for the current length
  kNoise,        // a noise hit for the current length (the tracks 4 to 9)
  kSharp,        // directly behind a note (or another accidental of it): a semitone up
  kFlat,         // the same, a semitone down
  kDot,          // the next note, rest or hit lasts 1.5 times as long
  kLength,       // a number of no command's: the current length
  kOctave,       // its number plus 1 is the octave
  kOctaveUp,     // '>' in the data
  kOctaveDown,   // '<' in the data
  kTempo,        // beats per minute from here on; 0 changes nothing
  kVolume,       // the amplitude: n/120 on the tracks 0 to 3, n/15 elsewhere, at most 1
  kQuantize,     // a note sounds for n/8 of its whole length
  kRepeatStart,  // its body plays n times
  kRepeatEnd,    // the end of the innermost body
  kLoopPoint,    // where a looping track goes back to
  kTie,          // adds n's length to the last note, rest or hit
  kTrackEnd,     // the footer: the track loops there or ends
};

// One row per row of the command table, in its order: what the items of the command do.
struct Row {
  const char* bytes;     // the command's bytes, as the command table has them
  Effect item;           // its character item (a command that writes none: its number)
  Effect on_noise;       // its noise item on the tracks 4 to 9
  Effect again;          // a loop point's item when the track has had one
  signed char semitone;  // a note's, counted from C
  const char* does;      // what the preview does with it, in words, its choices included
};

// clang-format off
constexpr Row kTable[] = {
  // bytes   item                  on_noise              again             semitone
  //  does
  {"\n\r",   Effect::kNothing,     Effect::kNothing,     Effect::kNothing, 0,
   "ends a data line: nothing"},
  {";",      Effect::kTrackEnd,    Effect::kTrackEnd,    Effect::kNothing, 0,
   "the footer: back to the loop point where it says the track loops and the loop lasted more "
   "than no time, else the end; open repeats close here, a waiting dot is dropped"},
  {"$",      Effect::kLoopPoint,   Effect::kLoopPoint,   Effect::kNothing, 0,
   "the first one reached (in a repeated body: where first reached) is the loop point; at a "
   "loop-back the open repeats are dropped"},
  {"+",      Effect::kSharp,       Effect::kSharp,       Effect::kNothing, 0,
   "a semitone up, directly behind a note's letter or another of its accidentals; elsewhere "
   "nothing"},
  {"-",      Effect::kFlat,        Effect::kFlat,        Effect::kNothing, 0,
   "a semitone down, as '#'"},
  {".",      Effect::kDot,         Effect::kDot,         Effect::kNothing, 0,
   "the next note, rest or hit lasts 1.5 times as long; several count once"},
  {"]",      Effect::kRepeatEnd,   Effect::kRepeatEnd,   Effect::kNothing, 0,
   "ends the innermost body, which plays again while its count lasts; without an open '[' nothing"},
  {"<",      Effect::kOctaveDown,  Effect::kOctaveDown,  Effect::kNothing, 0,
   "the octave down, as the data holds it ('>' with -r)"},
  {">",      Effect::kOctaveUp,    Effect::kOctaveUp,    Effect::kNothing, 0,
   "the octave up, as the data holds it ('<' with -r)"},
  {"/",      Effect::kNothing,     Effect::kNothing,     Effect::kNothing, 0,
   "comment text or assembler source: nothing"},
  {"Aa",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 9,
   "a note in the current octave for the current length; its volume, Q and pitch as they stand "
   "where it starts"},
  {"Bb",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 11,
   "as A"},
  {"Cc",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 0,
   "as A"},
  {"Dd",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 2,
   "as A"},
  {"Ee",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 4,
   "as A"},
  {"Ff",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 5,
   "as A"},
  {"Gg",     Effect::kPitch,       Effect::kNoise,       Effect::kNothing, 7,
   "as A"},
  {"R",      Effect::kRest,        Effect::kNoise,       Effect::kNothing, 0,
   "a rest; a noise hit on the tracks 4 to 9"},
  {"r",      Effect::kRest,        Effect::kRest,        Effect::kNothing, 0,
   "a rest on every track"},
  {"Ll",     Effect::kLength,      Effect::kLength,      Effect::kNothing, 0,
   "the current length: n lasts 4/n beats, 0 no time"},
  {"Oo",     Effect::kOctave,      Effect::kOctave,      Effect::kNothing, 0,
   "the octave: the data's number plus 1"},
  {"Qq",     Effect::kQuantize,    Effect::kQuantize,    Effect::kNothing, 0,
   "a note sounds for n/8 of its whole tied length; above 8 as 8, 0 silent"},
  {"Tt",     Effect::kTempo,       Effect::kTempo,       Effect::kNothing, 0,
   "beats per minute from here on; 0 changes nothing"},
  {"[",      Effect::kRepeatStart, Effect::kRepeatStart, Effect::kNothing, 0,
   "plays its body n times, nested too; 0 skips it; an unclosed one closes at the track's end"},
  {"^",      Effect::kTie,         Effect::kTie,         Effect::kNothing, 0,
   "adds n's length at the tempo then to the last note, rest or hit (a rest where there is "
   "none), which Q then takes whole; no dot"},
  {"Vv",     Effect::kVolume,      Effect::kVolume,      Effect::kNothing, 0,
   "the amplitude: n/120 on the tracks 0 to 3, n/15 elsewhere, at most 1"},
};
// clang-format on

constexpr std::size_t kRows = sizeof kTable / sizeof kTable[0];

constexpr bool same_bytes(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Every command of the command table has its row here, in the same place.
constexpr bool rows_match_commands() {
  if (kRows != commands::kRows) return false;
  for (std::size_t r = 0; r < kRows; ++r)
    if (!same_bytes(kTable[r].bytes, commands::kTable[r].bytes)) return false;
  return true;
}
static_assert(rows_match_commands(), "every command of the command table has a row in the model");

constexpr bool rows_say_what_they_do() {
  for (const Row& r : kTable)
    if (r.does == nullptr || r.does[0] == 0) return false;
  return true;
}
static_assert(rows_say_what_they_do(), "every row says in words what the preview does");

// What a character item does, as the data holds it, whichever command wrote it: each item
// character of the command table gets the effect of the row that writes it.
struct ByItem {
  Effect effect[256];
  bool known[256];
  signed char semitone[256];
  bool conflict;
};

constexpr ByItem make_by_item() {
  ByItem t{};
  auto put = [&t](char c, Effect e, signed char semitone) {
    if (c == 0) return;
    const unsigned char u = static_cast<unsigned char>(c);
    if (t.known[u] && (t.effect[u] != e || t.semitone[u] != semitone)) t.conflict = true;
    t.effect[u] = e;
    t.semitone[u] = semitone;
    t.known[u] = true;
  };
  for (std::size_t r = 0; r < kRows; ++r) {
    const commands::Command& command = commands::kTable[r];
    put(command.writes, kTable[r].item, kTable[r].semitone);
    put(command.on_noise, kTable[r].on_noise, 0);
    put(command.again, kTable[r].again, 0);
  }
  return t;
}

inline constexpr ByItem kByItem = make_by_item();
static_assert(!kByItem.conflict, "an item character means one thing in the model");

// Every item that a command can write (with -r too) means something to the model.
constexpr bool every_item_known() {
  for (const commands::Command& command : commands::kTable)
    for (char c : {command.writes, command.on_noise, command.reversed, command.again})
      if (c != 0 && !kByItem.known[static_cast<unsigned char>(c)]) return false;
  return true;
}
static_assert(every_item_known(), "the model knows every item the converter writes");

// The effects whose character item takes the number behind it: exactly the value commands that
// write a character item.
constexpr bool takes_number(Effect e) {
  return e == Effect::kOctave || e == Effect::kQuantize || e == Effect::kTempo ||
         e == Effect::kVolume || e == Effect::kRepeatStart || e == Effect::kTie;
}

constexpr bool numbers_agree() {
  for (std::size_t r = 0; r < kRows; ++r) {
    const commands::Command& command = commands::kTable[r];
    const bool value = command.kind == commands::Kind::kValue;
    if (value && command.writes == 0 && kTable[r].item != Effect::kLength) return false;
    if (value && command.writes != 0 && !takes_number(kTable[r].item)) return false;
    if (!value && takes_number(kTable[r].item)) return false;
  }
  return true;
}
static_assert(numbers_agree(), "the number behind a value command's item is its own");

}  // namespace model
}  // namespace mml2voz

#endif
