// The command line: which input, which options.
#ifndef MML2VOZ_COMMAND_LINE_H
#define MML2VOZ_COMMAND_LINE_H

#include <vector>

#include "mml2voz.h"

namespace mml2voz {

struct CommandLine {
  const char* input = nullptr;  // the input's name; nullptr when none is named
  Options options;
};

// Reads the arguments behind the program's name (args[0]). The first is always the input;
// every later one is an option known by its first two characters, and anything else is ignored.
CommandLine parse_command_line(const std::vector<const char*>& args);

}  // namespace mml2voz

#endif
