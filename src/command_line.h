// The command line: which input, which options, and what was not used.
#ifndef MML2VOZ_COMMAND_LINE_H
#define MML2VOZ_COMMAND_LINE_H

#include <string>
#include <vector>

#include "mml2voz.h"

namespace mml2voz {

// An argument that is not used, wholly or in part: the text of its line on standard error.
struct Unused {
  std::string text;    // "ignored argument 'b.mml'", "'-qW' is taken as '-q' (...)"
  bool counts = true;  // -W fails the run on it; false for an argument taken as -W itself
};

struct CommandLine {
  const char* input = nullptr;  // the input's name; nullptr when none is named
  Options options;
  bool quiet = false;          // -q: no banner
  bool help = false;           // --help or -h first: the full usage
  bool version = false;        // --version first
  std::string error;           // what is wrong with the command line, or empty
  std::vector<Unused> unused;  // in the order of the arguments
};

// Reads the arguments behind the program's name (args[0]). The first is the input (or --help,
// -h, --version); every later one is an option: a short one known by its first two characters,
// a long one by its whole name. -o and -d take the rest of their argument as their value, or
// when that is empty the next argument, whatever it is; --output and --directory take what
// follows '=', or without one the next argument. Anything else, and what follows the first
// argument when that is --help, -h or --version, is unused. A value that is missing or empty,
// and -o - with -s, set `error`, and the arguments behind it are not read.
// options.command_line_warnings is the number of unused arguments that count.
CommandLine parse_command_line(const std::vector<const char*>& args);

// The lines on standard error about the unused arguments, each "PROGRAM: warning: TEXT"; under
// -W a line that counts says "error:" in place of "warning:".
std::string unused_lines(const CommandLine& line);

// Whether the argument reads as one of the program's options: the first two characters of a
// short one, or a long one's name, with or without a value behind '='. "-" does not.
bool reads_as_option(const char* arg);

}  // namespace mml2voz

#endif
