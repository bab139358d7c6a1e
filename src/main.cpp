// The program: banner, usage, and one conversion of the files named on the command line.
#include <cstdio>
#include <vector>

#include "command_line.h"
#include "file_host.h"
#include "mml2voz.h"

int main(int argc, char** argv) {
  const std::vector<const char*> args(argv, argv + argc);
  const mml2voz::CommandLine line = mml2voz::parse_command_line(args);
  const char* prog = line.options.program;
  std::fputs(
      "\nMML to VOZ v0.3 by Orvesk\nReads in a well-behaved MML file, spits out VOZMML ASM "
      "source\n\n",
      stdout);
  if (!line.input) {
    std::printf("   Usage: %s file.bin [-s] [-r] [-c]\n\n", prog);
    std::fputs("   [-s] separates each track to its own .ASM file\n", stdout);
    std::fputs("   [-r] reverses '<' and '>' octave commands \n", stdout);
    std::fputs("   [-c] passes comments through as data *BE CAREFUL!*\n\n", stdout);
    return mml2voz::kExitUsage;
  }
  mml2voz::FileHost host;
  const int code = mml2voz::convert(line.options, host, line.input);
  std::fflush(stdout);
  return code;
}
