// What a conversion records for the query (query::inspect): each command that the translator
// read, in what state, and each warning of -w with the bytes it is about. The records are the
// query's answer as it stands (query.h); they are declared here, below the conversion's state,
// which holds where they go, so that the converter knows nothing of the query itself.
#ifndef MML2VOZ_INSPECTION_H
#define MML2VOZ_INSPECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"

namespace mml2voz {
namespace query {

// What a byte is where a command may begin, without context.
enum class ByteClass : unsigned char {
  kSkipped,       // no command: skipped (a letter, digit, blank, punctuation, any other byte)
  kNote,          // a note letter (a noise note on the tracks 4 to 9)
  kRest,          // a rest on every track
  kMark,          // a character item of its own: '+', '-', '.', ']', '<', '>'
  kValue,         // a command that takes a number: l, o, q, t, v, '[', '^'
  kLineEnd,       // CR or line feed
  kTrackEnd,      // ';'
  kLoopPoint,     // '$'
  kCommentStart,  // '/'
};

constexpr int kByteClasses = 9;

constexpr ByteClass byte_class(unsigned char c) {
  switch (commands::kind_of(c)) {
    case commands::Kind::kNote: return ByteClass::kNote;
    case commands::Kind::kRest: return ByteClass::kRest;
    case commands::Kind::kMark: return ByteClass::kMark;
    case commands::Kind::kValue: return ByteClass::kValue;
    case commands::Kind::kLineEnd: return ByteClass::kLineEnd;
    case commands::Kind::kTrackEnd: return ByteClass::kTrackEnd;
    case commands::Kind::kLoopPoint: return ByteClass::kLoopPoint;
    case commands::Kind::kComment: return ByteClass::kCommentStart;
    default: return ByteClass::kSkipped;
  }
}

// One command of a song, as the converter read it.
struct Command {
  std::uint64_t offset = 0;  // of its first byte in the input
  std::uint64_t length = 0;  // its bytes: letter, accidental, digits, dot; a comment up to its
                             // line end (not included)
  std::uint64_t track = 0;   // the track it is on
  ByteClass kind = ByteClass::kSkipped;
  // The state it was read in, which decides what it writes.
  int default_length = commands::kTrackStartLength;
  int last_number = 0;
  std::uint64_t loop_points = 0;  // loop points before it in its track
};

// A warning of -w, as its line says it, and the bytes it is about; or the note behind the last
// one of a kind that is shown, about the same bytes; or the note on the first CR LF pair.
struct Warning {
  std::uint64_t line = 0, column = 0;  // from 1; the column in bytes (on the first line, behind
                                       // a byte-order mark)
  bool note = false;
  std::string text;          // behind "warning: " or "note: "
  std::uint64_t offset = 0;  // input offset of the first byte it is about
  std::uint64_t length = 0;  // how many bytes: a run's, 1 for a command's letter, 0 at the end
  // Of the warning, and of the note of the cap (that of its warning): "letter", ...; empty for
  // the note on the first CR LF pair, which belongs to no warning.
  const char* kind = "";
};

}  // namespace query

// Where the records go: only when a query asks (nullptr otherwise).
struct Inspection {
  std::vector<query::Command>* commands = nullptr;  // where the commands go
  std::vector<query::Warning>* warnings = nullptr;  // where the warnings go
  query::Command open;                              // the command being read
  bool is_open = false;
};

}  // namespace mml2voz

#endif
