// The program: banner, usage, and one conversion of the files named on the command line.
#include <string>
#include <vector>

#include "command_line.h"
#include "file_host.h"
#include "mml2voz.h"

namespace {

const char kBanner[] =
    "\nMML to VOZ v0.3 by Orvesk\nReads in a well-behaved MML file, spits out VOZMML ASM "
    "source\n\n";

// Without arguments: as it always stood, for scripts that compare it.
std::string short_usage(const std::string& prog) {
  return "   Usage: " + prog +
         " file.bin [-s] [-r] [-c]\n\n"
         "   [-s] separates each track to its own .ASM file\n"
         "   [-r] reverses '<' and '>' octave commands \n"
         "   [-c] passes comments through as data *BE CAREFUL!*\n\n";
}

std::string full_usage(const std::string& prog) {
  return "Usage: " + prog +
         " FILE [OPTION]...\n"
         "Converts the MML song FILE ('-': standard input) into VOZMML assembler source.\n"
         "\n"
         "  -o FILE    write FILE instead of VOZMML-0.asm ('-': standard output)\n"
         "  -s         one file per track: VOZMML-0.asm, ... (-o song.asm: song-0.asm, ...)\n"
         "  -d DIR     write the output files in the folder DIR\n"
         "  -r         reverse the '<' and '>' octave commands\n"
         "  -c         pass comments through as data (the assembler reads them)\n"
         "  -w         warn on standard error about input that was probably not meant\n"
         "  -W         as -w, and a run with warnings fails (exit status 3, no file written)\n"
         "  -q         no banner\n"
         "  -h, --help show this help (as the first argument)\n"
         "  --version  show the version (as the first argument)\n"
         "\n"
         "Exit status:\n"
         "  0  converted\n"
         "  1  usage error\n"
         "  2  the input could not be opened or read\n"
         "  3  with -W: warnings; no output file was put in place\n"
         "  4  a message could not be written to standard output or error\n"
         "  5  an output file could not be opened or written\n";
}

// Writes to standard output; the exit code.
int print(mml2voz::FileHost& host, const std::string& text, int code) {
  return host.say(text.data(), text.size()) ? code : mml2voz::kExitStream;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a closed standard stream must not become a file opened later.
  const bool stdin_open = mml2voz::open_standard_descriptors();
  mml2voz::handle_signals();

  const std::vector<const char*> args(argv, argv + argc);
  mml2voz::CommandLine line = mml2voz::parse_command_line(args);
  const std::string prog = line.options.program;
  mml2voz::FileHost host(stdin_open);
  if (line.help) return print(host, full_usage(prog), mml2voz::kExitOk);
  if (line.version) return print(host, "mml2voz " MML2VOZ_VERSION "\n", mml2voz::kExitOk);
  if (line.error) {
    const std::string text =
        prog + ": " + line.error + "\nTry '" + prog + " --help' for more information.\n";
    host.warn(text.data(), text.size());
    return mml2voz::kExitUsage;
  }
  if (!line.input) {
    print(host, kBanner + short_usage(prog), 0);
    return mml2voz::kExitUsage;
  }
  if (!line.quiet) line.options.banner = kBanner;
  line.options.quiet = line.quiet;
  return mml2voz::convert(line.options, host, line.input);
}
