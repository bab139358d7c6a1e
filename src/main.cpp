// The program: banner, usage, and one conversion of the files named on the command line.
#include <string>
#include <vector>

#include "command_line.h"
#include "file_host.h"
#ifdef _WIN32
#include "windows_rules.h"
#endif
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
         "The options follow FILE; a short one is known by its first two characters.\n"
         "\n"
         "  -o, --output FILE     write FILE, not VOZMML-0.asm ('-': standard output)\n"
         "  -s, --split           one file per track: VOZMML-0.asm, ... (-o song.asm:\n"
         "                        song-0.asm, ...)\n"
         "  -d, --directory DIR   write the output files in the folder DIR\n"
         "  -r, --reverse         reverse the '<' and '>' octave commands\n"
         "  -c, --pass-comments   pass comments through as data: the assembler reads them\n"
         "  -w, --warnings        warn on standard error about input probably not meant\n"
         "  -W, --fatal-warnings  as -w, and a run with warnings fails (exit status 3,\n"
         "                        no file written)\n"
         "  -q, --quiet           no banner\n"
         "      --no-warn KINDS   no warnings of these kinds, for -w and -W alike: a list\n"
         "                        joined by ',' of letter, long-number, stray-digit,\n"
         "                        loop-count, no-number, not-text, character, shift-jis,\n"
         "                        track-end, range, dot, slash, noise-r, loop, drift\n"
         "                        (each warning ends with its kind: [letter])\n"
         "      --sync            make the output files stay on the disk before exiting\n"
         "                        (each synced before it is put in place, then its folder)\n"
         "  -h, --help            show this help (as the first argument)\n"
         "      --version         show the version (as the first argument)\n"
         "\n"
         "-oFILE and --output=FILE give the value in the same argument, as do -dDIR,\n"
         "--directory=DIR and --no-warn=KINDS. An unknown long option is a usage error;\n"
         "any other argument that is not used is named on standard error, and -W fails\n"
         "the run on it.\n"
         "\n"
         "Exit status:\n"
         "  0  converted\n"
         "  1  usage error\n"
         "  2  the input could not be opened or read\n"
         "  3  with -W: warnings; no output file was put in place\n"
         "  4  a message could not be written to standard output or error\n"
         "  5  an output file could not be opened or written\n";
}

const char kVersion[] = "mml2voz " MML2VOZ_VERSION
                        "\n"
                        "Copyright (C) 2026 the mml2voz developers\n"
                        "License MIT: the LICENSE file that comes with mml2voz holds its terms.\n"
                        "This is free software: you are free to change and redistribute it.\n"
                        "There is NO WARRANTY, to the extent permitted by law.\n";

// Writes to standard output: `code`, or when that fails the reason on standard error and
// kExitStream.
int print(mml2voz::FileHost& host, const std::string& prog, const std::string& text, int code) {
  if (host.say(text.data(), text.size())) return code;
  const char* why = host.reason();
  const std::string line = prog + ": standard output: " + (why ? why : "write failed") + "\n";
  host.warn(line.data(), line.size());
  return mml2voz::kExitStream;
}

// A usage error: one line on standard error, and where to read more.
int usage_error(mml2voz::FileHost& host, const std::string& prog, const std::string& what) {
  const std::string text =
      prog + ": " + what + "\nTry '" + prog + " --help' for more information.\n";
  host.warn(text.data(), text.size());
  return mml2voz::kExitUsage;
}

int run(const std::vector<const char*>& args) {
  // First of all: a closed standard stream must not become a file opened later.
  const bool stdin_open = mml2voz::open_standard_descriptors();
  mml2voz::handle_signals();

  mml2voz::CommandLine line = mml2voz::parse_command_line(args);
  const std::string prog = line.options.program;
  mml2voz::FileHost host(stdin_open, line.options.sync);
  if (!line.error.empty()) return usage_error(host, prog, line.error);
  // Split mode names its files after -o's: a stream (/dev/null, a FIFO) names none, and would
  // become a file of its name with the track number ("/dev/null-0").
  const mml2voz::Options& o = line.options;
  if (o.separate && o.output) {
    const std::string named = o.directory ? host.in_folder(o.directory, o.output) : o.output;
    if (const char* kind = host.stream_kind(named))
      return usage_error(
          host, prog,
          std::string("-o ") + o.output + " writes one file to " + kind + ": it cannot take -s");
  }
  if (!line.input) {
    // The banner and usage on standard output, as they always stood; the failure on error.
    const std::string usage = kBanner + short_usage(prog);
    host.say(usage.data(), usage.size());
    return usage_error(host, prog, "no input file named");
  }
  // The unused arguments are named before anything else is done. A line that cannot be written
  // counts as a failed message write does in the conversion: below its own failures.
  const std::string unused = mml2voz::unused_lines(line);
  const bool said = unused.empty() || host.warn(unused.data(), unused.size());
  const auto with_unused = [said](int code) {
    return said ? code : mml2voz::higher_exit(code, mml2voz::kExitStream);
  };
  if (line.help) return with_unused(print(host, prog, full_usage(prog), mml2voz::kExitOk));
  if (line.version) return with_unused(print(host, prog, kVersion, mml2voz::kExitOk));
  if (!line.quiet) line.options.banner = kBanner;
  line.options.quiet = line.quiet;
  // A song named like an option is read all the same; the hint comes only where it is missing.
  const std::string hint = "(the first argument is the song: " + prog + " FILE [options])";
  if (mml2voz::reads_as_option(line.input)) line.options.input_hint = hint.c_str();
  return with_unused(mml2voz::convert(line.options, host, line.input));
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16; the program holds them in UTF-8, and reads them as
// Windows programs do (windows_rules.h).
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> utf8 =
      mml2voz::windows::windows_arguments(mml2voz::utf8_arguments(argc, argv));
  std::vector<const char*> args;
  for (const std::string& a : utf8) args.push_back(a.c_str());
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<const char*>(argv, argv + argc)); }
#endif
