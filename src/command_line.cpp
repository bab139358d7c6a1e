// The command line: which input, which options.
#include "command_line.h"

namespace mml2voz {

CommandLine parse_command_line(const std::vector<const char*>& args) {
  CommandLine line;
  if (!args.empty() && args[0]) line.options.program = args[0];
  if (args.size() < 2) return line;
  line.input = args[1];
  for (std::size_t i = 2; i < args.size(); ++i) {
    const char* a = args[i];
    if (a[0] != '-') continue;
    switch (a[1]) {
      case 's': line.options.separate = true; break;
      case 'r': line.options.reverse = true; break;
      case 'c': line.options.pass_comments = true; break;
      case 'w': line.options.warnings = true; break;
      case 'W':
        line.options.warnings = true;
        line.options.fail_on_warnings = true;
        break;
      default: break;
    }
  }
  return line;
}

}  // namespace mml2voz
