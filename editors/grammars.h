// The parts of mml_grammars, the generator of the editors' grammars (see grammars.cpp): the
// command table as the grammars see it (grammar_table.cpp), the names and regular expressions
// they are written with (grammar_names.cpp), the Vim syntax file (vim_syntax.cpp), the TextMate
// grammar (textmate_grammar.cpp), and the songs of the tests (grammar_songs.cpp).
#ifndef MML2VOZ_EDITORS_GRAMMARS_H
#define MML2VOZ_EDITORS_GRAMMARS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "query.h"

namespace mml2voz {
namespace grammars {

using query::ByteClass;
using Bytes = std::set<unsigned char>;

// Says why on standard error and ends the program with 1.
[[noreturn]] void fail(const std::string& why);
// A byte as 0xHH.
std::string show(unsigned char c);

// ---- The command table (grammar_table.cpp) ------------------------------------------------

// What a byte is where a command may begin.
struct Byte {
  ByteClass kind = ByteClass::kSkipped;
  std::string command;  // its command in words; empty for a skipped byte
  bool warned = false;  // a skipped byte that -w names (a letter, a digit, a byte that is no text)
};

// What a command takes behind its byte. Each part is taken only right behind the one before.
struct Tail {
  Bytes marks;                  // one of them right behind the byte (a note's accidental)
  Bytes digits;                 // the bytes of its number
  std::uint64_t most_digits{};  // the most digits that the number takes
  Bytes dots;                   // one of them right behind the number
  bool operator==(const Tail& o) const {
    return marks == o.marks && digits == o.digits && most_digits == o.most_digits && dots == o.dots;
  }
  bool operator!=(const Tail& o) const { return !(*this == o); }
};

// The command table as the grammars see it.
struct Table {
  Byte byte[256];
  Tail note_tail;   // of notes and rests
  Tail value_tail;  // of value commands
  Bytes of_kind[query::kByteClasses];
  Bytes warned;                     // skipped bytes that -w names, in ASCII (but 0)
  bool warned_above_ascii = false;  // and every byte above 127, each a part of a character

  const Bytes& of(ByteClass k) const { return of_kind[static_cast<int>(k)]; }
};

// The table from the command table's rows, and which bytes -w names.
Table read_table();
// Converts short probes to find how each command goes on behind its byte, and fails where that
// is not what its row says, or where a comment byte does not begin a comment up to the line end
// (the one rule written by hand).
void check_rows_against_converter(const Table& t);

// ---- Names and regular expressions (grammar_names.cpp) -------------------------------------

// What the grammars call each part of a song.
enum class Role {
  kLayout,      // skipped without a warning (blanks, tabs, punctuation), or a line end
  kSkipped,     // skipped, and named by -w
  kNote,        // a note's letter
  kRest,        // a rest's letter
  kAccidental,  // a note's accidental
  kLength,      // a note's own length
  kDot,         // the dot behind a note's length
  kValue,       // a value command's letter (named by its command)
  kNumber,      // a value command's number
  kMark,        // a mark, a command of its own (named by its command)
  kLoopPoint,
  kTrackEnd,
  kComment,    // a comment, and the rest of a line of assembler text behind a further '/'
  kAssembler,  // assembler text behind a single '/'
};

// The syntax group of a part ("" for layout); `c` is its byte, which names values and marks.
std::string vim_group(const Table& t, Role r, unsigned char c);
std::string textmate_scope(const Table& t, Role r, unsigned char c);
// The commands of one class, by name: each name becomes a group of its own.
std::map<std::string, Bytes> by_command(const Table& t, ByteClass k);
// Every group and scope name is made of letters, digits and dashes, and no two commands share
// one.
void check_names(const Table& t);

enum class Dialect { kVim, kOniguruma };

// A collection of the bytes, runs of three or more as ranges; `negated` for all but them.
std::string collection(const Bytes& bytes, Dialect d, bool negated = false);
Bytes unite(Bytes a, const Bytes& b);

// ---- The grammars (vim_syntax.cpp, textmate_grammar.cpp) ----------------------------------

std::string vim_syntax(const Table& t);
std::string textmate_grammar(const Table& t);

// ---- The songs of the tests (grammar_songs.cpp) -------------------------------------------

// A song that puts every printable byte, tab, CR and control byte where a command begins and
// behind each kind of command, characters outside ASCII, and random lines.
std::string probe_song(const Table& t);
// Writes what each character of `song` is as the converter reads it, as the grammar names it:
// "LINE:COL NAME" per character (see grammars.cpp).
void expect(const Table& t, const std::string& song, bool vim);

}  // namespace grammars
}  // namespace mml2voz

#endif
