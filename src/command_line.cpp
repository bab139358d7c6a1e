// The command line: which input, which options, and what was not used.
#include "command_line.h"

#include <cstring>
#include <string>
#include <utility>

namespace mml2voz {

namespace {

// The options without a value, by letter and by long name.
struct Flag {
  char letter;
  const char* name;
};
const Flag kFlags[] = {{'s', "--split"},    {'r', "--reverse"},        {'c', "--pass-comments"},
                       {'w', "--warnings"}, {'W', "--fatal-warnings"}, {'q', "--quiet"}};

// The options with a value.
struct Valued {
  char letter;
  const char* name;
  const char* what;  // what the value names, for the usage errors
};
const Valued kValued[] = {{'o', "--output", "file"}, {'d', "--directory", "folder"}};

// Only as the first argument: --help (or -h, as it stands) and --version.
const Flag kHelp = {'h', "--help"};
const Flag kVersion = {'\0', "--version"};
const Flag kFirstOnly[] = {kHelp, kVersion};

// The long name of `arg`: all of it, or what stands before '='.
std::string long_name(const char* arg) { return std::string(arg, std::strcspn(arg, "=")); }

void set_flag(CommandLine& line, char letter) {
  Options& o = line.options;
  switch (letter) {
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

const char** value_of(Options& o, char letter) { return letter == 'o' ? &o.output : &o.directory; }

void unused(CommandLine& line, std::string text, bool counts = true) {
  line.unused.push_back({std::move(text), counts});
}

void ignored(CommandLine& line, const char* arg) {
  unused(line, std::string("ignored argument '") + arg + "'");
}

// The value of `option` is `value`, or, when that is nullptr, the next argument. False, with
// the error set, when there is none or it is empty.
bool take_value(CommandLine& line, const Valued& v, const char* option, const char* value,
                const std::vector<const char*>& args, std::size_t& i) {
  if (!value) {
    if (i + 1 >= args.size()) {
      line.error = std::string("option ") + option + " needs a " + v.what + " name";
      return false;
    }
    value = args[++i];
  }
  if (!*value) {
    line.error = std::string("option ") + option + ": the " + v.what + " name is empty";
    return false;
  }
  *value_of(line.options, v.letter) = value;
  return true;
}

// A long option, "--NAME" or "--NAME=VALUE"; false on a usage error.
bool read_long(CommandLine& line, const std::vector<const char*>& args, std::size_t& i) {
  const char* a = args[i];
  const std::string name = long_name(a);
  for (const Valued& v : kValued) {
    if (name == v.name) {
      const char* value = a[name.size()] == '=' ? a + name.size() + 1 : nullptr;
      return take_value(line, v, name.c_str(), value, args, i);
    }
  }
  for (const Flag& f : kFlags) {
    if (std::strcmp(a, f.name) == 0) {
      set_flag(line, f.letter);
      return true;
    }
  }
  ignored(line, a);  // unknown, or a value given to an option that takes none
  return true;
}

// A short option, known by its first two characters; false on a usage error.
bool read_short(CommandLine& line, const std::vector<const char*>& args, std::size_t& i) {
  const char* a = args[i];
  for (const Valued& v : kValued) {
    if (a[1] == v.letter) {
      const char option[] = {'-', v.letter, '\0'};
      return take_value(line, v, option, a[2] ? a + 2 : nullptr, args, i);
    }
  }
  for (const Flag& f : kFlags) {
    if (a[1] == f.letter) {
      set_flag(line, f.letter);
      if (a[2]) {
        // Taken as -W, it asked for -W: that must not fail a clean song.
        unused(line,
               std::string("'") + a + "' is taken as '-" + f.letter +
                   "' (an option is its first two characters)",
               f.letter != 'W');
      }
      return true;
    }
  }
  ignored(line, a);
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<const char*>& args) {
  CommandLine line;
  Options& o = line.options;
  if (!args.empty() && args[0]) o.program = args[0];
  if (args.size() < 2) return line;
  line.input = args[1];
  const char short_help[] = {'-', kHelp.letter, '\0'};
  line.help = std::strcmp(line.input, kHelp.name) == 0 || std::strcmp(line.input, short_help) == 0;
  line.version = std::strcmp(line.input, kVersion.name) == 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const char* a = args[i];
    bool ok = true;
    if (line.help || line.version || a[0] != '-' || !a[1])
      ignored(line, a);
    else if (a[1] == '-')
      ok = read_long(line, args, i);
    else
      ok = read_short(line, args, i);
    if (!ok) return line;
  }
  if (o.separate && o.output && std::strcmp(o.output, kStandardStream) == 0) {
    line.error = "-o - writes one file to standard output: it cannot take -s";
    return line;
  }
  for (const Unused& u : line.unused) o.command_line_warnings += u.counts;
  return line;
}

std::string unused_lines(const CommandLine& line) {
  std::string text;
  for (const Unused& u : line.unused) {
    const bool error = u.counts && line.options.fail_on_warnings;
    text.append(line.options.program).append(error ? ": error: " : ": warning: ");
    text.append(u.text).append("\n");
  }
  return text;
}

bool reads_as_option(const char* arg) {
  if (arg[0] != '-' || !arg[1]) return false;
  // A short option is its letter; a long one, its name.
  const bool is_long = arg[1] == '-';
  const std::string name = long_name(arg);
  const auto names = [&](char letter, const char* long_option) {
    return is_long ? name == long_option : letter && arg[1] == letter;
  };
  for (const Valued& v : kValued)
    if (names(v.letter, v.name)) return true;
  for (const Flag& f : kFlags)
    if (names(f.letter, f.name)) return true;
  for (const Flag& f : kFirstOnly)
    if (names(f.letter, f.name)) return true;
  return false;
}

}  // namespace mml2voz
