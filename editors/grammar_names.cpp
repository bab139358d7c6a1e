// The names the grammars give each part of a song (Vim's syntax groups, TextMate's scopes), and
// the regular expressions of both dialects that the grammars are written with.
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "grammars.h"

namespace mml2voz {
namespace grammars {

namespace {

// "octave up" as "OctaveUp" (Vim) or "octave-up" (TextMate).
std::string camel(const std::string& words) {
  std::string out;
  bool up = true;
  for (char ch : words) {
    // A space and a hyphen are both dropped and raise the next letter, so "octave up" and
    // "octave-up" give the same name; check_names reports such a clash.
    if (ch == ' ' || ch == '-') {
      up = true;
    } else {
      // Only a to z are raised. Any other character passes through as it is and is left for
      // check_names to judge.
      out += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
      up = false;
    }
  }
  return out;
}

std::string dashed(const std::string& words) {
  std::string out;
  for (char ch : words) out += ch == ' ' ? '-' : ch;
  return out;
}

}  // namespace

// The byte c matters only for values and marks, where it looks up the command's name in the table;
// for the other roles it is ignored. Layout has no group, hence the empty name.
std::string vim_group(const Table& t, Role r, unsigned char c) {
  switch (r) {
    case Role::kLayout: return "";
    case Role::kSkipped: return "mmlSkipped";
    case Role::kNote: return "mmlNote";
    case Role::kRest: return "mmlRest";
    case Role::kAccidental: return "mmlNoteAccidental";
    case Role::kLength: return "mmlNoteLength";
    case Role::kDot: return "mmlNoteDot";
    case Role::kValue:
    case Role::kMark: return "mml" + camel(t.byte[c].command);
    case Role::kNumber: return "mmlNumber";
    case Role::kLoopPoint: return "mmlLoopPoint";
    case Role::kTrackEnd: return "mmlTrackEnd";
    case Role::kComment: return "mmlComment";
    case Role::kAssembler: return "mmlAssembler";
  }
  return "";
}

// Unlike vim_group, layout gets the grammar's root scope here, and values and marks get different
// prefixes, so the scope alone tells the two kinds apart.
std::string textmate_scope(const Table& t, Role r, unsigned char c) {
  switch (r) {
    case Role::kLayout: return "source.mml";
    case Role::kSkipped: return "invalid.illegal.skipped.mml";
    case Role::kNote: return "variable.other.note.mml";
    case Role::kRest: return "variable.language.rest.mml";
    case Role::kAccidental: return "storage.modifier.accidental.mml";
    case Role::kLength: return "constant.numeric.length.mml";
    case Role::kDot: return "constant.numeric.dot.mml";
    case Role::kValue: return "support.function." + dashed(t.byte[c].command) + ".mml";
    case Role::kNumber: return "constant.numeric.mml";
    case Role::kMark: return "keyword.operator." + dashed(t.byte[c].command) + ".mml";
    case Role::kLoopPoint: return "keyword.control.loop-point.mml";
    case Role::kTrackEnd: return "keyword.control.track-end.mml";
    case Role::kComment: return "comment.line.mml";
    case Role::kAssembler: return "string.unquoted.assembler.mml";
  }
  return "";
}

// Bytes that share a command name fall into one set, and a set exists only once a byte has been
// put in it, so none is empty.
std::map<std::string, Bytes> by_command(const Table& t, ByteClass kind) {
  std::map<std::string, Bytes> out;
  for (unsigned char c : t.of(kind)) out[t.byte[c].command].insert(c);
  return out;
}

// The set starts with the fixed names, so a command called "note" fails: it would become mmlNote,
// which is taken. Values and marks share the set, so a name used by both kinds fails too.
void check_names(const Table& t) {
  std::set<std::string> groups = {
      "mmlSkipped",  "mmlNote",    "mmlRest",     "mmlNoteAccidental", "mmlNoteLength",
      "mmlNoteDot",  "mmlValue",   "mmlNumber",   "mmlMark",           "mmlLoopPoint",
      "mmlTrackEnd", "mmlComment", "mmlAssembler"};
  for (ByteClass kind : {ByteClass::kValue, ByteClass::kMark})
    for (const auto& [name, bytes] : by_command(t, kind)) {
      const Role r = kind == ByteClass::kValue ? Role::kValue : Role::kMark;
      // The first byte stands for the whole set, since both names depend only on the role and the
      // command name.
      const std::string group = vim_group(t, r, *bytes.begin());
      const std::string scope = textmate_scope(t, r, *bytes.begin());
      for (char ch : group + scope)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.')
          fail("the command '" + name + "' makes no name for the grammars");
      if (!groups.insert(group).second) fail("two commands are named " + group);
    }
}

// ---- Regular expressions -------------------------------------------------------------------

namespace {

// One byte inside a collection.
std::string member(unsigned char c, Dialect d) {
  // The second dialect also escapes "[" and "&", because there a bracket opens a nested set and
  // "&&" intersects two.
  const std::string special = d == Dialect::kVim ? "]^-\\" : "]^-\\[&";
  if (special.find(static_cast<char>(c)) != std::string::npos)
    return std::string("\\") + static_cast<char>(c);
  if (c == '\t' || c == '\n' || c == '\r') return c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
  // The quote and the bar are written in hexadecimal, as \x22 and \x7c, since Vim script can take
  // them for the start of a comment and the end of a command.
  if (c < 0x20 || c >= 0x7F || c == '"' || c == '|') {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    return buf;
  }
  return std::string(1, static_cast<char>(c));
}

}  // namespace

// Walks the bytes in ascending order and joins neighbours into runs: a, b, d, e, f give "[abd-f]".
// Negation changes only the opening.
std::string collection(const Bytes& bytes, Dialect d, bool negated) {
  std::string out = negated ? "[^" : "[";
  for (auto i = bytes.begin(); i != bytes.end();) {
    auto j = i;
    unsigned last = *i;
    while (std::next(j) != bytes.end() && *std::next(j) == last + 1) last = *++j;
    // A range needs at least three bytes; for two, the hyphen would only make the text longer.
    if (last - *i >= 2) {
      out += member(*i, d) + "-" + member(static_cast<unsigned char>(last), d);
    } else {
      for (auto it = i; it != std::next(j); ++it) out += member(*it, d);
    }
    // Here j is the last byte of the run, so the next run begins just after it.
    i = std::next(j);
  }
  return out + "]";
}

// The first set is taken by value, so the caller's own set stays unchanged.
Bytes unite(Bytes a, const Bytes& b) {
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace grammars
}  // namespace mml2voz
