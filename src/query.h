// What the bytes and the commands of a song are, for the programs beside the converter: the
// generator of the editors' grammars asks what each byte is, and the language server asks what
// each command of a song writes, where, and what the warnings of -w say about it. Both answers
// come from the converter's own command table and translator.
#ifndef MML2VOZ_QUERY_H
#define MML2VOZ_QUERY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspection.h"
#include "mml2voz.h"

namespace mml2voz {
namespace query {

// What a byte is (ByteClass, byte_class), and the records of a song's commands and warnings
// (Command, Warning): inspection.h.

// The class in words, one lower-case word or two joined by '-': "skipped", "note", "rest",
// "mark", "value", "line-end", "track-end", "loop-point", "comment-start".
const char* class_name(ByteClass c);
// What the command of byte c is, in words ("note", "octave", "tempo", ...), or nullptr for a
// skipped byte.
const char* command_name(unsigned char c);
// A track's number as the output's headers and file names write it: upper-case hexadecimal.
std::string track_number(std::uint64_t track);

struct Song {
  std::vector<Command> commands;          // in input order; skipped bytes and comment text are none
  std::vector<Warning> warnings;          // exactly what `mml2voz -w` writes, but the summary line
  std::vector<std::uint64_t> track_ends;  // input offset of each ';'
};

// Converts `text` in memory with the options of a run (-r, -c; -s and the output names do not
// matter here) and -w on, and reports its commands and warnings. Nothing is written anywhere.
Song inspect(std::string_view text, const Options& options);
// The same into `song`, whose vectors are cleared and used again (a long-running caller keeps
// their memory from one song to the next).
void inspect(std::string_view text, const Options& options, Song& song);

// What the command writes, spelled as its items would begin a new data line (behind " .db "):
// `"V", 320` for v40 on track 0, `8 , "C", 4` for c8 with the default length 4, `")", -1` for a
// ';' behind a loop point; empty for a line end and a comment.
std::string items_of(std::string_view text, const Options& options, const Command& command);

}  // namespace query
}  // namespace mml2voz

#endif
