// The command line: which input, which options.
#ifndef MML2VOZ_COMMAND_LINE_H
#define MML2VOZ_COMMAND_LINE_H

#include <vector>

#include "mml2voz.h"

namespace mml2voz {

struct CommandLine {
  const char* input = nullptr;  // the input's name; nullptr when none is named
  Options options;
  bool quiet = false;           // -q: no banner
  bool help = false;            // --help or -h first: the full usage
  bool version = false;         // --version first
  const char* error = nullptr;  // what is wrong with the command line, or nullptr
};

// Reads the arguments behind the program's name (args[0]). The first is the input (or --help,
// -h, --version); every later one is an option known by its first two characters, and
// anything else is ignored. -o and -d take the rest of their argument as their value, or when
// that is empty the next argument, whatever it is.
CommandLine parse_command_line(const std::vector<const char*>& args);

}  // namespace mml2voz

#endif
