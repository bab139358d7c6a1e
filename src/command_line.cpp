// The command line: which input, which options, and what was not used.
#include "command_line.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace mml2voz {

namespace {

// The options without a value, by letter and by long name, each with what it sets; those of no
// short form have a code below ' ', which no argument's second character is taken for.
struct Flag {
  char letter;
  const char* name;
  void (*set)(CommandLine& line);
};
const Flag kFlags[] = {
    {'s', "--split", [](CommandLine& line) { line.options.separate = true; }},
    {'r', "--reverse", [](CommandLine& line) { line.options.reverse = true; }},
    {'c', "--pass-comments", [](CommandLine& line) { line.options.pass_comments = true; }},
    {'w', "--warnings", [](CommandLine& line) { line.options.warnings = true; }},
    {'W', "--fatal-warnings",
     [](CommandLine& line) { line.options.warnings = line.options.fail_on_warnings = true; }},
    {'q', "--quiet", [](CommandLine& line) { line.quiet = true; }},
    {1, "--sync", [](CommandLine& line) { line.options.sync = true; }}};

// The options with a value, each with the field it goes to.
struct Valued {
  char letter;
  const char* name;
  const char* what;  // what the value names, for the usage errors
  const char* Options::*field;
};
const Valued kValued[] = {{'o', "--output", "file", &Options::output},
                          {'d', "--directory", "folder", &Options::directory}};

// Turns warning kinds off: a list of their names, joined by ','.
const char kNoWarn[] = "--no-warn";

// Only as the first argument: --help (or -h, as it stands) and --version.
const Flag kHelp = {'h', "--help", nullptr};
const Flag kVersion = {'\0', "--version", nullptr};
const Flag kFirstOnly[] = {kHelp, kVersion};

// The long name of `arg`: all of it, or what stands before '='.
std::string long_name(const char* arg) { return std::string(arg, std::strcspn(arg, "=")); }

void unused(CommandLine& line, std::string text, bool counts = true) {
  line.unused.push_back({std::move(text), counts});
}

void ignored(CommandLine& line, const char* arg) {
  unused(line, std::string("ignored argument '") + arg + "'");
}

// The value of `option` is `value`, or, when that is nullptr, the next argument: it goes to
// `into`, or by default to the option's field. False, with the error set, when there is none or
// it is empty.
bool take_value(CommandLine& line, const Valued& v, const char* option, const char* value,
                const std::vector<const char*>& args, std::size_t& i, const char** into = nullptr) {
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
  *(into ? into : &(line.options.*v.field)) = value;
  return true;
}

// The edit distance of a and b, a transposition of two neighbours counting as one edit.
std::size_t distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// "unknown option '--outptu'; did you mean '--output'?": the nearest option that may stand
// here, where a typo of at most two edits makes it.
std::string unknown_option(const std::string& name) {
  std::vector<const char*> names;
  for (const Valued& v : kValued) names.push_back(v.name);
  for (const Flag& f : kFlags) names.push_back(f.name);
  names.push_back(kNoWarn);
  const char* nearest = nullptr;
  std::size_t best = 3;
  for (const char* n : names) {
    const std::size_t d = distance(name, n);
    if (d < best) {
      best = d;
      nearest = n;
    }
  }
  std::string text = "unknown option '" + name + "'";
  if (nearest) text += std::string("; did you mean '") + nearest + "'?";
  return text;
}

// --no-warn's value: every kind it names is turned off. False, with the error set, for a name
// that is no kind.
bool silence(CommandLine& line, const char* value) {
  std::string list = value;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, comma - at);
    const int kind = warning_kind(name);
    if (kind < 0) {
      line.error = "unknown warning kind '" + name + "' for " + kNoWarn + "; the kinds are ";
      for (int k = 0; k < kWarningKinds; ++k)
        line.error.append(k ? ", " : "").append(warning_kind_name(k));
      return false;
    }
    line.options.silenced_warnings |= 1u << kind;
    at = comma + 1;
  }
  return true;
}

// A long option, "--NAME" or "--NAME=VALUE"; false on a usage error.
bool read_long(CommandLine& line, const std::vector<const char*>& args, std::size_t& i) {
  const char* a = args[i];
  const std::string name = long_name(a);
  const char* value = a[name.size()] == '=' ? a + name.size() + 1 : nullptr;
  for (const Valued& v : kValued)
    if (name == v.name) return take_value(line, v, name.c_str(), value, args, i);
  if (name == kNoWarn) {
    static const Valued kKinds = {'\0', kNoWarn, "warning kind", nullptr};  // into `kinds`
    const char* kinds = nullptr;
    if (!take_value(line, kKinds, kNoWarn, value, args, i, &kinds)) return false;
    return silence(line, kinds);
  }
  for (const Flag& f : kFlags) {
    if (name == f.name) {
      if (value) {
        line.error = "option '" + name + "' takes no value";
        return false;
      }
      f.set(line);
      return true;
    }
  }
  // "--" alone, and the options that stand only first, are not used; any other name is a typo
  // that must not let the run write where it was not told to.
  if (name.size() <= 2 || std::any_of(std::begin(kFirstOnly), std::end(kFirstOnly),
                                      [&](const Flag& f) { return name == f.name; })) {
    ignored(line, a);
    return true;
  }
  line.error = unknown_option(name);
  return false;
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
    if (a[1] == f.letter && f.letter > ' ') {
      f.set(line);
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
  return is_long && name == kNoWarn;
}

}  // namespace mml2voz
