// The command line: what each argument becomes, what is named as unused, and what that does to
// a run.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_host.h"

namespace mml2voz {
namespace {

// The options that a command line set, one letter each in this order: s r c w W q, y for
// --sync, h for --help, v for --version.
std::string flags_of(const CommandLine& l) {
  const Options& o = l.options;
  std::string f;
  const bool set[] = {o.separate, o.reverse, o.pass_comments, o.warnings, o.fail_on_warnings,
                      l.quiet,    o.sync,    l.help,          l.version};
  for (int i = 0; i < 9; ++i)
    if (set[i]) f += "srcwWqyhv"[i];
  return f;
}

struct Line {
  std::vector<const char*> args;  // behind the program's name
  const char* input;
  const char* flags;  // as flags_of gives them
  const char* output;
  const char* directory;
  const char* error;    // the usage error, or ""
  std::string unused;   // the lines on standard error about unused arguments
  std::size_t counted;  // the unused arguments that -W fails the run on
};

const char kTaken[] = "' (an option is its first two characters)\n";

// clang-format off
const Line kLines[] = {
    {{}, nullptr, "", nullptr, nullptr, "", "", 0},
    {{"song.mml"}, "song.mml", "", nullptr, nullptr, "", "", 0},
    // Arguments without a dash, and '-' behind the input, are not used.
    {{"song.mml", "b.mml", "-", "x"}, "song.mml", "", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument 'b.mml'\nmml2voz: warning: ignored argument '-'\n"
     "mml2voz: warning: ignored argument 'x'\n", 3},
    // The first argument is the input whatever it looks like, but for the help and the version,
    // behind which nothing is used.
    {{"-o", "tune.asm"}, "-o", "", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument 'tune.asm'\n", 1},
    {{"-s", "-q"}, "-s", "q", nullptr, nullptr, "", "", 0},
    {{"--output=x.asm"}, "--output=x.asm", "", nullptr, nullptr, "", "", 0},
    {{"-"}, "-", "", nullptr, nullptr, "", "", 0},
    {{"-help"}, "-help", "", nullptr, nullptr, "", "", 0},
    {{"--help", "-s"}, "--help", "h", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument '-s'\n", 1},
    {{"-h"}, "-h", "h", nullptr, nullptr, "", "", 0},
    {{"--version", "-W", "x"}, "--version", "v", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument '-W'\nmml2voz: warning: ignored argument 'x'\n", 2},
    // Short options by their first two characters; what follows is named.
    {{"s", "-s", "-r", "-c", "-w", "-q"}, "s", "srcwq", nullptr, nullptr, "", "", 0},
    {{"s", "-qW", "-sx"}, "s", "sq", nullptr, nullptr, "",
     "mml2voz: warning: '-qW' is taken as '-q" + std::string(kTaken) +
     "mml2voz: warning: '-sx' is taken as '-s" + kTaken, 2},
    {{"s", "-W", "-wall"}, "s", "wW", nullptr, nullptr, "",
     "mml2voz: error: '-wall' is taken as '-w" + std::string(kTaken), 1},
    // Taken as -W, an argument asked for -W: it is named, and fails no run.
    {{"s", "-Wall", "-Werror"}, "s", "wW", nullptr, nullptr, "",
     "mml2voz: warning: '-Wall' is taken as '-W" + std::string(kTaken) +
     "mml2voz: warning: '-Werror' is taken as '-W" + kTaken, 0},
    {{"s", "-x", "-h", "-S", "-O"}, "s", "", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument '-x'\nmml2voz: warning: ignored argument '-h'\n"
     "mml2voz: warning: ignored argument '-S'\nmml2voz: warning: ignored argument '-O'\n", 4},
    // -o and -d: the rest of the argument, or the next one whatever it is; the last counts.
    {{"s", "-otune.asm", "-debug"}, "s", "", "tune.asm", "ebug", "", "", 0},
    {{"s", "-o", "-s", "-d", "--split"}, "s", "", "-s", "--split", "", "", 0},
    {{"s", "-o", "a", "-ob", "--output=c", "-d", "x", "--directory", "y"}, "s", "", "c", "y", "",
     "", 0},
    {{"s", "--output", "c", "-o", "-"}, "s", "", "-", nullptr, "", "", 0},
    {{"s", "-s", "-s", "-W", "-W"}, "s", "swW", nullptr, nullptr, "", "", 0},
    // Long options by their whole name; -o and -d's long forms take '=' or the next argument.
    {{"s", "--output", "x.asm", "--directory=out", "--split", "--reverse", "--pass-comments",
      "--warnings", "--quiet"}, "s", "srcwq", "x.asm", "out", "", "", 0},
    {{"s", "--fatal-warnings"}, "s", "wW", nullptr, nullptr, "", "", 0},
    // --sync has no short form.
    {{"s", "--sync", "-\x01"}, "s", "y", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument '-\x01'\n", 1},
    {{"s", "--output=a=b", "--directory=-"}, "s", "", "a=b", "-", "", "", 0},
    // "--" alone and the options that stand first only are not used; behind --help and
    // --version nothing is read.
    {{"s", "--fatal-warnings", "--", "--help", "--version=2"}, "s", "wW", nullptr, nullptr, "",
     "mml2voz: error: ignored argument '--'\nmml2voz: error: ignored argument '--help'\n"
     "mml2voz: error: ignored argument '--version=2'\n", 3},
    {{"--help", "--outptu", "--split=yes"}, "--help", "h", nullptr, nullptr, "",
     "mml2voz: warning: ignored argument '--outptu'\n"
     "mml2voz: warning: ignored argument '--split=yes'\n", 2},
    // Any other long name is a usage error: the nearest option within two edits is suggested
    // (a transposition is one), and what stands behind '=' is no part of the name.
    {{"s", "--outptu", "x.asm"}, "s", "", nullptr, nullptr,
     "unknown option '--outptu'; did you mean '--output'?", "", 0},
    {{"s", "--splitt"}, "s", "", nullptr, nullptr,
     "unknown option '--splitt'; did you mean '--split'?", "", 0},
    {{"s", "--Quiet", "-x"}, "s", "", nullptr, nullptr,
     "unknown option '--Quiet'; did you mean '--quiet'?", "", 0},
    {{"s", "--drectory=out"}, "s", "", nullptr, nullptr,
     "unknown option '--drectory'; did you mean '--directory'?", "", 0},
    {{"s", "--no-warns=dot"}, "s", "", nullptr, nullptr,
     "unknown option '--no-warns'; did you mean '--no-warn'?", "", 0},
    {{"s", "--out=x"}, "s", "", nullptr, nullptr, "unknown option '--out'", "", 0},
    {{"s", "--colour"}, "s", "", nullptr, nullptr, "unknown option '--colour'", "", 0},
    {{"s", "--o"}, "s", "", nullptr, nullptr, "unknown option '--o'", "", 0},
    {{"s", "---output"}, "s", "", nullptr, nullptr,
     "unknown option '---output'; did you mean '--output'?", "", 0},
    {{"s", "--split=yes"}, "s", "", nullptr, nullptr, "option '--split' takes no value", "", 0},
    {{"s", "--sync=yes"}, "s", "", nullptr, nullptr, "option '--sync' takes no value", "", 0},
    {{"s", "--quiet=", "--split"}, "s", "", nullptr, nullptr, "option '--quiet' takes no value",
     "", 0},
    // Usage errors: a value missing or empty, and one file on standard output split; the
    // arguments behind the error are not read.
    {{"s", "-o"}, "s", "", nullptr, nullptr, "option -o needs a file name", "", 0},
    {{"s", "-x", "-d"}, "s", "", nullptr, nullptr, "option -d needs a folder name", "", 0},
    {{"s", "--output"}, "s", "", nullptr, nullptr, "option --output needs a file name", "", 0},
    {{"s", "--directory"}, "s", "", nullptr, nullptr, "option --directory needs a folder name",
     "", 0},
    {{"s", "-o", "", "-x"}, "s", "", nullptr, nullptr, "option -o: the file name is empty", "", 0},
    {{"s", "--output="}, "s", "", nullptr, nullptr, "option --output: the file name is empty", "",
     0},
    {{"s", "-d", ""}, "s", "", nullptr, nullptr, "option -d: the folder name is empty", "", 0},
    {{"s", "--directory="}, "s", "", nullptr, nullptr, "option --directory: the folder name is "
     "empty", "", 0},
    {{"s", "-o-", "-s"}, "s", "s", "-", nullptr,
     "-o - writes one file to standard output: it cannot take -s", "", 0},
    {{"s", "--split", "--output=-"}, "s", "s", "-", nullptr,
     "-o - writes one file to standard output: it cannot take -s", "", 0},
};
// clang-format on

std::string shown(const char* s) { return s ? s : "(none)"; }

TEST(CommandLine, Table) {
  for (const Line& c : kLines) {
    std::vector<const char*> args = {"mml2voz"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string named;
    for (const char* a : c.args) named += std::string(" '") + a + "'";
    SCOPED_TRACE("mml2voz" + named);
    const CommandLine l = parse_command_line(args);
    EXPECT_EQ(shown(l.input), shown(c.input));
    EXPECT_EQ(flags_of(l), c.flags);
    EXPECT_EQ(shown(l.options.output), shown(c.output));
    EXPECT_EQ(shown(l.options.directory), shown(c.directory));
    EXPECT_EQ(l.error, c.error);
    if (!*c.error) {
      EXPECT_EQ(unused_lines(l), c.unused);
      EXPECT_EQ(l.options.command_line_warnings, c.counted);
    }
  }
}

// --no-warn: kinds by name, joined by ',', in the same argument or the next, adding up; a name
// that is no kind, or none, is a usage error that lists the kinds.
TEST(CommandLine, NoWarn) {
  const std::string kKinds =
      "; the kinds are letter, long-number, stray-digit, loop-count, no-number, not-text, "
      "character, shift-jis, track-end, range, dot, slash, noise-r, loop, drift";
  const struct {
    std::vector<const char*> args;
    std::uint32_t silenced;
    std::string error;
  } cases[] = {
      {{"s", "--no-warn=letter"}, 1u << 0, ""},
      {{"s", "--no-warn", "dot,slash", "-w"}, 1u << 10 | 1u << 11, ""},
      {{"s", "--no-warn=noise-r", "--no-warn=long-number,noise-r"}, 1u << 12 | 1u << 1, ""},
      {{"s", "--no-warn=drift"}, 1u << 14, ""},
      {{"s", "--no-warn=loop,letter"}, 1u << 13 | 1u << 0, ""},
      {{"s", "--no-warn=letters"}, 0, "unknown warning kind 'letters' for --no-warn" + kKinds},
      {{"s", "--no-warn=dot,"}, 0, "unknown warning kind '' for --no-warn" + kKinds},
      {{"s", "--no-warn="}, 0, "option --no-warn: the warning kind name is empty"},
      {{"s", "--no-warn"}, 0, "option --no-warn needs a warning kind name"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = {"mml2voz"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine l = parse_command_line(args);
    EXPECT_EQ(l.error, c.error) << c.args.back();
    if (c.error.empty()) {
      EXPECT_EQ(l.options.silenced_warnings, c.silenced) << c.args.back();
    }
  }
}

TEST(CommandLine, MessagesNameTheProgramAsInvoked) {
  const CommandLine l = parse_command_line({"./bin/m", "s", "-x"});
  EXPECT_EQ(l.options.program, std::string("./bin/m"));
  EXPECT_EQ(unused_lines(l), "./bin/m: warning: ignored argument '-x'\n");
}

// Where the input cannot be opened, the hint is given for an argument that reads as an option.
TEST(CommandLine, ReadsAsOption) {
  const struct {
    const char* arg;
    bool option;
  } cases[] = {
      {"-o", true},
      {"-otune.asm", true},
      {"-d", true},
      {"-s", true},
      {"-r", true},
      {"-c", true},
      {"-w", true},
      {"-Wall", true},
      {"-q", true},
      {"-hx", true},
      {"--output", true},
      {"--output=x", true},
      {"--directory", true},
      {"--split", true},
      {"--split=1", true},
      {"--reverse", true},
      {"--pass-comments", true},
      {"--warnings", true},
      {"--fatal-warnings", true},
      {"--no-warn=dot", true},
      {"--quiet", true},
      {"--help", true},
      {"--version", true},
      {"-", false},
      {"", false},
      {"-x", false},
      {"-S", false},
      {"--", false},
      {"--colour", false},
      {"--outputs", false},
      {"song.mml", false},
      {"o", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads_as_option(c.arg), c.option) << c.arg;
}

// Unused arguments fail a run under -W as warnings do, leave a run without it alone, and give
// way to the run's own failure; the input's warnings are counted without them.
TEST(CommandLine, UnusedArgumentsUnderFatalWarnings) {
  Options o = flags(false);
  o.command_line_warnings = 1;
  Result plain = run_song("c d;\n", o);
  EXPECT_EQ(plain.code, kExitOk);
  EXPECT_EQ(plain.host.placed, plain.host.opened);

  o.warnings = o.fail_on_warnings = true;
  Result failed = run_song("c d;\n", o);
  EXPECT_EQ(failed.code, kExitWarnings);
  EXPECT_TRUE(failed.host.placed.empty());
  EXPECT_EQ(failed.host.discards, 1);
  EXPECT_EQ(failed.host.files["VOZMML-0.asm"], plain.host.files["VOZMML-0.asm"]);
  EXPECT_EQ(failed.host.err.rfind("song.mml: 0 warnings", 0), 0u) << failed.host.err;

  o.command_line_warnings = 0;
  EXPECT_EQ(run_song("c d;\n", o).code, kExitOk);

  o.command_line_warnings = 1;
  Result missing;
  missing.host.input_missing = true;
  missing.code = convert_in_memory(missing.host, o);
  EXPECT_EQ(missing.code, kExitInput);
}

// The hint stands behind the system's reason, on the one line about the input.
TEST(CommandLine, HintWhereTheInputCannotBeOpened) {
  for (const char* hint : {static_cast<const char*>(nullptr), "(hint)"}) {
    Options o;
    o.input_hint = hint;
    Result r;
    r.host.input_missing = true;
    r.host.failure_reason = "No such file or directory";
    r.code = convert_in_memory(r.host, o);
    EXPECT_EQ(r.code, kExitInput);
    EXPECT_EQ(r.host.err, std::string("mml2voz: song.mml: No such file or directory") +
                              (hint ? " (hint)" : "") + "\n");
  }
  // A conversion that opens its input says nothing of it.
  Options o;
  o.input_hint = "(hint)";
  EXPECT_EQ(run_song("c", o).host.err, "");
}

}  // namespace
}  // namespace mml2voz
