// The command line: which input, which options.
#include "command_line.h"

#include <cstring>

namespace mml2voz {

CommandLine parse_command_line(const std::vector<const char*>& args) {
  CommandLine line;
  Options& o = line.options;
  if (!args.empty() && args[0]) o.program = args[0];
  if (args.size() < 2) return line;
  line.input = args[1];
  if (std::strcmp(line.input, "--help") == 0 || std::strcmp(line.input, "-h") == 0) {
    line.help = true;
    return line;
  }
  if (std::strcmp(line.input, "--version") == 0) {
    line.version = true;
    return line;
  }
  for (std::size_t i = 2; i < args.size(); ++i) {
    const char* a = args[i];
    if (a[0] != '-') continue;
    // The value of -o or -d: the rest of the argument or the next one.
    const char** value = a[1] == 'o' ? &o.output : a[1] == 'd' ? &o.directory : nullptr;
    if (value) {
      if (a[2]) {
        *value = a + 2;
      } else if (i + 1 < args.size()) {
        *value = args[++i];
      } else {
        line.error = a[1] == 'o' ? "option -o needs a file name" : "option -d needs a folder name";
        return line;
      }
      continue;
    }
    switch (a[1]) {
      case 's': o.separate = true; break;
      case 'r': o.reverse = true; break;
      case 'c': o.pass_comments = true; break;
      case 'w': o.warnings = true; break;
      case 'W':
        o.warnings = true;
        o.fail_on_warnings = true;
        break;
      case 'q': line.quiet = true; break;
      default: break;
    }
  }
  if (o.separate && o.output && std::strcmp(o.output, kStandardStream) == 0)
    line.error = "-o - writes one file to standard output: it cannot take -s";
  return line;
}

}  // namespace mml2voz
