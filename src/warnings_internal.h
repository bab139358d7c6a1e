// The parts of the -w warnings that their files share: the kinds, the lines as they are
// written and counted, the positions, the open run of skipped bytes and the single '/'. The
// translator's side is warnings.h.
#ifndef MML2VOZ_WARNINGS_INTERNAL_H
#define MML2VOZ_WARNINGS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion.h"

namespace mml2voz {
namespace warnings {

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
  kDrift,        // a loop that lasts another time than the first looping track's
};
static_assert(kDrift + 1 == kWarningKinds, "every kind is counted");

// As each warning line ends with them, and --no-warn takes them.
extern const char* const kKindNames[kWarningKinds];

// How a single '/' first on its line is looked at, byte by byte behind it: blanks, then a name
// (which a ':' makes a label), then the word that the assembler reads as an instruction.
enum SlashScan : int { kSlashBlanks, kSlashName, kSlashWord };

// The input offset of a byte in the reader's block.
inline std::uint64_t offset_of(const Conversion& s, const unsigned char* at) {
  return s.reader.offset + static_cast<std::uint64_t>(at - s.reader.buf);
}

// Whether --no-warn turned the kind off.
inline bool silenced(const Conversion& s, int kind) {
  return s.options.silenced_warnings >> kind & 1u;
}

// Whether the clock of the drift warnings times the tracks: not where --no-warn turned them off
// (the -w loop counts its notes all the same, into counters that nothing reads then).
inline bool timed(const Conversion& s) { return !silenced(s, kDrift); }

// The lines (warnings.cpp).
// Appends v in upper-case hexadecimal, as the writer spells track numbers, with at least
// `digits` digits.
void hex(std::string& t, std::uint64_t v, std::size_t digits = 1);
// The byte c between single quotes.
std::string quoted(unsigned char c);
// Appends n bytes to the buffer, which is handed to the host when they do not fit; what is
// larger than the buffer goes to the host at once.
void append_output(Conversion& s, const char* p, std::size_t n);
// Counts a warning of the given kind: true when it is to be written. The count at the end
// counts them all; a kind that --no-warn turned off is neither counted nor written.
bool count_warning(Conversion& s, int kind);
// Writes one warning line that `count_warning` let through; behind the last one of its kind
// that is written, a note says that no more are.
void write_warning(Conversion& s, int kind, Where at, const std::string& text,
                   std::uint64_t bytes = 1);
// Every warning but a run's own begins here, with the input offset it is about: a run before
// it ends first, so that the lines stay in the order of the input. True when the warning is to
// be written. A byte told of already (the second byte of a Shift-JIS character) gives none.
bool start_warning(Conversion& s, int kind, std::uint64_t off);

// The positions (warnings_positions.cpp).
// Counts the line ends up to input offset `to`, whose bytes are still in the block. A CR LF
// pair, a lone CR and a lone line feed each end one line: every CR, and every line feed that no
// CR stands right before. Every byte of the input passes here with -w, so the count is one pass
// of compares that the compiler does many bytes at a time; the line's start is then looked for
// backwards from the end, and only where a line end was met. Whether the line so far holds only
// blanks and tabs is looked at from its start, or from where it was last known to.
void count_lines_to(Conversion& s, std::uint64_t to);
// The position of the byte at input offset `at`. Positions are asked for in input order; a
// byte before the counted point stands on its line (no line end lies between them).
Where position_of(Conversion& s, std::uint64_t at);

// The runs of skipped bytes (warnings_skipped.cpp).
// Writes the warning of the open run, if any; its position was taken at its first byte. A
// single '/' whose line is still being read is told of first: no run is open behind it.
void end_run(Conversion& s);

// The single '/' (warnings_commands.cpp).
// A single '/' first on its line is warned of where the assembler does not take what stands
// behind it as text of its own: a directive ('.'), a comment (';'), a label (a name and ':')
// and nothing at all are taken. Its bytes are looked at as far as the block holds them; where
// its line goes on behind, the rest once the next bytes are read (end_run, leave), and at the
// end of the input what was read.
void scan_slash(Conversion& s, bool at_input_end = false);

}  // namespace warnings
}  // namespace mml2voz

#endif
