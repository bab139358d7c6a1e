// The -w warnings about input that was probably not meant. The translator calls these only
// while warnings are on, and off the path that every byte takes; a byte is named by where it
// stands in the reader's block.
#ifndef MML2VOZ_WARNINGS_H
#define MML2VOZ_WARNINGS_H

#include <cstddef>

#include "conversion.h"

namespace mml2voz {
namespace warnings {

// The bytes of the block in front of index `to` are about to leave it: counts their line ends.
void leave(Conversion& s, std::size_t to);
// The byte at `at` is skipped by the command table (a letter, a digit or a byte that is not
// text; layout such as blanks and commas is not passed in). The bytes up to kLookAhead behind it
// are in the block, or the input ends before them.
void skipped(Conversion& s, const unsigned char* at);
// The value command at `letter` has no digit behind it: it uses the last number read.
void no_number(Conversion& s, const unsigned char* letter);
// The command at `letter` (a value command, or a note with its own length) writes the number
// item `written`, as the writer reduces it, which is above 255: a .db byte keeps its low 8 bits.
void large_number(Conversion& s, const unsigned char* letter, unsigned written);
// The '.' at `dot` is a command of its own: no note took it as its dot.
void lone_dot(Conversion& s, const unsigned char* dot);
// The single '/' at `slash` (no '/' behind it) passes the rest of its line to the assembler as it
// stands: warned of unless only blanks and tabs stand before it on its line.
void single_slash(Conversion& s, const unsigned char* slash);
// The note letter at `letter`, a rest on the tonal tracks, writes `writes`, a noise note, on the
// current track; the byte `rest` writes a rest there.
void noise_note(Conversion& s, const unsigned char* letter, char writes, unsigned char rest);
// The value command at `letter` writes the number item `written` (its letter's item has the
// model's effect `effect`; a default length's number is the length): the clock of the drift
// warnings takes lengths, tempos, ties and repeats.
void value_item(Conversion& s, const unsigned char* letter, model::Effect effect, unsigned written);
// The same of a default length, whose number item is the length `written`.
void default_length(Conversion& s, unsigned written);
// A note of its own length `length` (the model's: its low 8 bits), dotted or not, whose units
// the clock's table does not give (model::Clock::units).
void own_length(Conversion& s, unsigned length, bool dotted);
// The ']' at `at`: it closes the body opened last, or there is none.
void repeat_end(Conversion& s, const unsigned char* at);
// The loop point at `at`, with `before` loop points before it in the track: the first one inside
// a repeated body is warned of.
void loop_point(Conversion& s, const unsigned char* at, std::uint64_t before);
// The ';' at `at`: the bodies still open close at the track's end, and a loop that lasts
// another time than the first looping track's drifts apart from it.
void track_end(Conversion& s, const unsigned char* at);
// The input has ended: writes the run still open, and the track left without an end marker
// (a track that wrote data or passed text to the assembler: the translator sets
// Writer::track_data).
void input_end(Conversion& s);
// The last line: how many warnings there were, and how many of them were not shown; then the
// buffer is handed on.
void summary(Conversion& s);
// Hands the warnings waiting in the buffer to the host: before a message on standard output,
// so that the two come in the order of the run, and at the end.
void flush(Conversion& s);

}  // namespace warnings
}  // namespace mml2voz

#endif
