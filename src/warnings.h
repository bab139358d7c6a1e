// Warnings (-w) about input that was probably not meant. The reader and the translator call
// these only while `warnings` is set, and off the path that every byte takes.
#ifndef MML2VOZ_WARNINGS_H
#define MML2VOZ_WARNINGS_H

#include "mml2voz.h"

namespace mml2voz {

// Counts the line ends in the rest of the input block, which is about to be replaced.
void warn_block_end(Conversion& s);
// The byte in A, just read by the loop, is skipped by the command table.
void warn_skipped(Conversion& s);
// The value command in A, read right before the byte pushed back, has no digit behind it: it
// reuses Param.
void warn_no_number(Conversion& s);
// The loop has ended: writes the run still open, and the track left without an end marker.
void warn_input_end(Conversion& s);
// The last line: how many warnings were written.
void warn_summary(Conversion& s);

}  // namespace mml2voz

#endif
