// Warnings (-w) about input that was probably not meant. The reader and the translator call
// these only while `warnings` is set, and off the path that every byte takes.
#ifndef MML2VOZ_WARNINGS_H
#define MML2VOZ_WARNINGS_H

#include <cstddef>
#include <cstdint>

#include "mml2voz.h"

namespace mml2voz {

// A position in the input: line and column, both from 1, the column in bytes.
struct Where {
  std::uint64_t line, col;
};

// The position of the byte `back` bytes before the next one to read (1: the byte just read).
Where where(Conversion& s, std::size_t back);
// Counts the line ends in the rest of the input block, which is about to be replaced.
void warn_block_end(Conversion& s);
// The byte in A, just read by the loop, is skipped by the command table.
void warn_skipped(Conversion& s);
// The value command in A, at `at`, has no digit behind it: it reuses Param.
void warn_no_number(Conversion& s, Where at);
// The loop has ended: writes the run still open, and the track left without an end marker.
void warn_input_end(Conversion& s);
// The last line: how many warnings were written.
void warn_summary(Conversion& s);

}  // namespace mml2voz

#endif
