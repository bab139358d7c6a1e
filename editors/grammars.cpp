// The editors' grammars, made from the converter itself. What each byte is where a command may
// begin comes from the command table (query::byte_class, query::command_name); how a command
// goes on behind its byte (the accidental a note takes, the digits of a number, the dot behind a
// note's length) is found by converting short probes (query::inspect). So the grammars follow
// what the translator does, and a new command, or a new byte of one, reaches both of them when
// they are written again.
//
//   mml_grammars write DIR              writes DIR/vim/syntax/mml.vim and
//                                       DIR/vscode/syntaxes/mml.tmLanguage.json (DIR: editors/)
//   mml_grammars probe                  writes a song that puts every printable byte, tab, CR and
//                                       control byte where a command begins and behind each kind
//                                       of command, characters outside ASCII, and random lines
//   mml_grammars expect vim SONG        what each character of SONG is as the converter reads
//   mml_grammars expect textmate SONG   it, named as the grammar names it: "LINE:COL NAME" per
//                                       character. For Vim COL counts bytes and only a line feed
//                                       ends a line; for TextMate COL counts UTF-16 units and a
//                                       CR ends a line too, as in VS Code.
//
// The tests compare the files that `write` makes with those in the repository, and what each
// editor shows for the probe song with what `expect` says.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mml2voz.h"
#include "query.h"

namespace {

namespace query = mml2voz::query;
using query::ByteClass;
using Bytes = std::set<unsigned char>;

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "mml_grammars: " << why << '\n';
  std::exit(1);
}

std::string show(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
}

// ---- What the converter does --------------------------------------------------------------

// The length of the command that the converter reads at the start of `song`; 0 when none
// begins there.
std::uint64_t first_command(const std::string& song) {
  const query::Song s = query::inspect(song, mml2voz::Options());
  return !s.commands.empty() && s.commands[0].offset == 0 ? s.commands[0].length : 0;
}

// What a byte is where a command may begin.
struct Byte {
  ByteClass kind = ByteClass::kSkipped;
  std::string command;  // its command in words; empty for a skipped byte
  bool named = false;   // a skipped byte that -w names (a letter, a digit, a byte that is no text)
};

// How a command goes on behind its byte. Each part is taken only right behind the one before.
struct Shape {
  Bytes marks;           // one of them right behind the byte (a note's accidental)
  Bytes digits;          // the bytes of its number
  std::uint64_t most{};  // the most digits that the number takes
  Bytes dots;            // one of them right behind the number
  bool operator==(const Shape& o) const {
    return marks == o.marks && digits == o.digits && most == o.most && dots == o.dots;
  }
  bool operator!=(const Shape& o) const { return !(*this == o); }
};

Shape shape_of(unsigned char c) {
  Shape s;
  const std::string b(1, static_cast<char>(c));
  for (int x = 0; x < 256; ++x) {
    const std::string one = b + static_cast<char>(x);
    if (first_command(one) != 2) continue;
    // A digit joins again behind itself; an accidental does not.
    (first_command(one + static_cast<char>(x)) == 3 ? s.digits : s.marks)
        .insert(static_cast<unsigned char>(x));
  }
  if (s.digits.empty()) return s;
  const char d = static_cast<char>(*s.digits.begin());
  s.most = first_command(b + std::string(16, d)) - 1;
  for (int x = 0; x < 256; ++x)
    if (!s.digits.count(static_cast<unsigned char>(x)) &&
        first_command(b + d + static_cast<char>(x)) == 3)
      s.dots.insert(static_cast<unsigned char>(x));
  // The parts go together as the grammars put them: each mark before any number of digits up to
  // the most, and a dot behind them.
  for (unsigned char m : s.marks)
    for (unsigned char g : s.digits)
      for (unsigned char t : s.dots) {
        const std::string full =
            b + static_cast<char>(m) +
            std::string(static_cast<std::size_t>(s.most), static_cast<char>(g)) +
            static_cast<char>(t);
        if (first_command(full) != full.size())
          fail("the command of byte " + show(c) + " does not take its mark, " +
               std::to_string(s.most) + " digits and a dot together");
      }
  return s;
}

// The command table as the grammars see it, checked against what the converter does.
struct Table {
  Byte byte[256];
  Shape note;   // the shape of notes and rests
  Shape value;  // the shape of value commands
  Bytes of_kind[query::kByteClasses];
  Bytes named;                     // skipped bytes that -w names, in ASCII (but 0)
  bool named_above_ascii = false;  // and every byte above 127, each a part of a character
};

Table read_table() {
  Table t;
  for (int c = 0; c < 256; ++c) {
    Byte& b = t.byte[c];
    const auto u = static_cast<unsigned char>(c);
    b.kind = query::byte_class(u);
    const char* name = query::command_name(u);
    if (name) b.command = name;
    t.of_kind[static_cast<int>(b.kind)].insert(u);
    if (b.kind != ByteClass::kSkipped) continue;
    for (const query::Warning& w :
         query::inspect(std::string(1, static_cast<char>(c)), {}).warnings)
      b.named = b.named || (w.line == 1 && w.column == 1 && !w.note);
    if (b.named && c > 0 && c < 128) t.named.insert(u);
  }
  // An editor shows the bytes above 127 as characters, which a grammar takes whole: they must
  // all be alike.
  const Byte& high = t.byte[128];
  for (int c = 129; c < 256; ++c)
    if (t.byte[c].kind != high.kind || t.byte[c].named != high.named)
      fail("byte " + show(static_cast<unsigned char>(c)) + " is not what byte 0x80 is");
  if (high.kind != ByteClass::kSkipped) fail("byte 0x80 is a command");
  t.named_above_ascii = high.named;

  bool first_note = true, first_value = true;
  for (int c = 1; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const ByteClass k = t.byte[c].kind;
    if (k == ByteClass::kSkipped || k == ByteClass::kCommentStart) continue;
    const Shape s = shape_of(u);
    if (k == ByteClass::kNote || k == ByteClass::kRest) {
      if (first_note) t.note = s;
      first_note = false;
      if (s != t.note) fail("byte " + show(u) + ": notes and rests differ in how they go on");
    } else if (k == ByteClass::kValue) {
      if (first_value) t.value = s;
      first_value = false;
      if (s != t.value || !s.marks.empty() || !s.dots.empty() || s.digits.empty())
        fail("byte " + show(u) + ": value commands differ, or take more than a number");
    } else if (s != Shape()) {
      fail("byte " + show(u) + " (" + t.byte[c].command + ") takes more than itself");
    }
  }
  // The one rule written by hand: a comment byte begins a comment when another follows it, and
  // otherwise text for the assembler; either way the command runs to the line end.
  for (unsigned char c : t.of_kind[static_cast<int>(ByteClass::kCommentStart)]) {
    const std::string b(1, static_cast<char>(c));
    if (first_command(b + b + "x;c\n") != 5 || first_command(b + "x;c\n") != 4)
      fail("byte " + show(c) + " does not begin a comment up to the line end");
  }
  return t;
}

// ---- What the grammars call each part of a song --------------------------------------------

enum class Role {
  kLayout,      // skipped without a warning (blanks, tabs, punctuation), or a line end
  kSkipped,     // skipped, and named by -w
  kNote,        // a note's letter
  kRest,        // a rest's letter
  kAccidental,  // a note's accidental
  kLength,      // a note's own length
  kDot,         // the dot behind a note's length
  kValue,       // a value command's letter (named by its command)
  kNumber,      // a value command's number
  kMark,        // a mark, a command of its own (named by its command)
  kLoopPoint,
  kTrackEnd,
  kComment,    // a comment, and the rest of a line of assembler text behind a further '/'
  kAssembler,  // assembler text behind a single '/'
};

// "octave up" as "OctaveUp" (Vim) or "octave-up" (TextMate).
std::string camel(const std::string& words) {
  std::string out;
  bool up = true;
  for (char ch : words) {
    if (ch == ' ' || ch == '-') {
      up = true;
    } else {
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

// The commands of one class, by name: each name becomes a group of its own.
std::map<std::string, Bytes> by_command(const Table& t, ByteClass k) {
  std::map<std::string, Bytes> out;
  for (unsigned char c : t.of_kind[static_cast<int>(k)]) out[t.byte[c].command].insert(c);
  return out;
}

// ---- Regular expressions -------------------------------------------------------------------

enum class Dialect { kVim, kOniguruma };

// One byte inside a collection.
std::string member(unsigned char c, Dialect d) {
  const std::string special = d == Dialect::kVim ? "]^-\\" : "]^-\\[&";
  if (special.find(static_cast<char>(c)) != std::string::npos)
    return std::string("\\") + static_cast<char>(c);
  if (c == '\t' || c == '\n' || c == '\r') return c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r";
  if (c < 0x20 || c >= 0x7F || c == '"' || c == '|') {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    return buf;
  }
  return std::string(1, static_cast<char>(c));
}

// A collection of the bytes, runs of three or more as ranges; `negated` for all but them.
std::string collection(const Bytes& bytes, Dialect d, bool negated = false) {
  std::string out = negated ? "[^" : "[";
  for (auto i = bytes.begin(); i != bytes.end();) {
    auto j = i;
    unsigned last = *i;
    while (std::next(j) != bytes.end() && *std::next(j) == last + 1) last = *++j;
    if (last - *i >= 2) {
      out += member(*i, d) + "-" + member(static_cast<unsigned char>(last), d);
    } else {
      for (auto k = i; k != std::next(j); ++k) out += member(*k, d);
    }
    i = std::next(j);
  }
  return out + "]";
}

Bytes unite(Bytes a, const Bytes& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// ---- The Vim syntax file -------------------------------------------------------------------

// Every group and scope name is made of letters, digits and dashes, and no two commands share one.
void check_names(const Table& t) {
  std::set<std::string> groups = {
      "mmlSkipped",  "mmlNote",    "mmlRest",     "mmlNoteAccidental", "mmlNoteLength",
      "mmlNoteDot",  "mmlValue",   "mmlNumber",   "mmlMark",           "mmlLoopPoint",
      "mmlTrackEnd", "mmlComment", "mmlAssembler"};
  for (ByteClass k : {ByteClass::kValue, ByteClass::kMark})
    for (const auto& [name, bytes] : by_command(t, k)) {
      const Role r = k == ByteClass::kValue ? Role::kValue : Role::kMark;
      const std::string group = vim_group(t, r, *bytes.begin());
      const std::string scope = textmate_scope(t, r, *bytes.begin());
      for (char ch : group + scope)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '.')
          fail("the command '" + name + "' makes no name for the grammars");
      if (!groups.insert(group).second) fail("two commands are named " + group);
    }
}

std::string vim_syntax(const Table& t) {
  const auto vim = [](const Bytes& b) { return collection(b, Dialect::kVim); };
  const Bytes& comment_start = t.of_kind[static_cast<int>(ByteClass::kCommentStart)];
  // A line feed ends Vim's lines; any other line end (a CR, shown as ^M) stands in them.
  Bytes line_end = t.of_kind[static_cast<int>(ByteClass::kLineEnd)];
  line_end.erase('\n');
  const std::string number = [&](const Shape& s) {
    return vim(s.digits) + "\\{1," + std::to_string(s.most) + "}";
  }(t.value);
  std::ostringstream o;
  o << R"(" Vim syntax file: the MML songs that mml2voz converts.
" Generated by editors/grammars.cpp from the converter's command table: do not edit. After a
" change to the table or to the generator, `cmake --build build --target grammars` writes it anew.
"
" A command begins where the converter looks for one, and its byte decides what it is: a note or
" a rest takes an accidental, a length and a dot right behind it, a value command its number.
" The bytes that the converter skips and -w names are mmlSkipped; blanks, tabs, commas and the
" other layout that it skips silently stay plain. Vim takes a character that combines with the
" one before it (U+0300 and the like) as part of that one: behind a command's letter it is shown,
" with a number right behind it, as part of the command, though the converter skips both.

if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syntax case match

" Skipped: letters and digits that no command takes, and bytes that are no text (a character
" outside ASCII is made of such bytes).
syntax match mmlSkipped ")"
    << vim(t.named) << (t.named_above_ascii ? "\\|[^\\x01-\\x7f]" : "") << R"("

" Notes and rests: an accidental, a length and, behind the length, a dot, each right behind the
" part before it.
)";
  const std::string note_next = " nextgroup=mmlNoteAccidental,mmlNoteLength";
  o << "syntax match mmlNote \"" << vim(t.of_kind[static_cast<int>(ByteClass::kNote)]) << '"'
    << note_next << '\n';
  o << "syntax match mmlRest \"" << vim(t.of_kind[static_cast<int>(ByteClass::kRest)]) << '"'
    << note_next << '\n';
  o << "syntax match mmlNoteAccidental \"" << vim(t.note.marks)
    << "\" contained nextgroup=mmlNoteLength\n";
  o << "syntax match mmlNoteLength \"" << vim(t.note.digits) << "\\{1," << t.note.most
    << "}\" contained nextgroup=mmlNoteDot\n";
  o << "syntax match mmlNoteDot \"" << vim(t.note.dots) << "\" contained\n";
  o << "\n\" Value commands and their numbers, right behind them.\n";
  for (const auto& [name, bytes] : by_command(t, ByteClass::kValue))
    o << "syntax match " << vim_group(t, Role::kValue, *bytes.begin()) << " \"" << vim(bytes)
      << "\" nextgroup=mmlNumber\n";
  o << "syntax match mmlNumber \"" << number << "\" contained\n";
  o << "\n\" Marks, loop points and track ends: one byte each.\n";
  for (const auto& [name, bytes] : by_command(t, ByteClass::kMark))
    o << "syntax match " << vim_group(t, Role::kMark, *bytes.begin()) << " \"" << vim(bytes)
      << "\"\n";
  o << "syntax match mmlLoopPoint \"" << vim(t.of_kind[static_cast<int>(ByteClass::kLoopPoint)])
    << "\"\n";
  o << "syntax match mmlTrackEnd \"" << vim(t.of_kind[static_cast<int>(ByteClass::kTrackEnd)])
    << "\"\n";
  const std::string start = vim(comment_start);
  const std::string to_end = collection(line_end, Dialect::kVim, true) + "*";
  o << R"(
" Written by hand: two comment bytes begin a comment, one of them text that goes to the
" assembler as it stands, up to a further comment byte, from which on the rest of the line is an
" assembler comment. Either runs to the line end.
syntax match mmlComment ")"
    << start << start << to_end << "\"\n"
    << "syntax match mmlAssembler \"" << start << "\\%(" << start << "\\)\\@!"
    << collection(unite(comment_start, line_end), Dialect::kVim, true)
    << "*\" nextgroup=mmlComment\n"
    << "syntax match mmlComment \"" << start << to_end << "\" contained\n";

  o << R"(
highlight default link mmlSkipped Error
highlight default link mmlNote Identifier
highlight default link mmlRest Type
highlight default link mmlNoteAccidental mmlNote
highlight default link mmlNoteLength Number
highlight default link mmlNoteDot mmlNoteLength
highlight default link mmlValue Statement
)";
  for (const auto& [name, bytes] : by_command(t, ByteClass::kValue))
    o << "highlight default link " << vim_group(t, Role::kValue, *bytes.begin()) << " mmlValue\n";
  o << "highlight default link mmlNumber Number\n"
    << "highlight default link mmlMark Operator\n";
  for (const auto& [name, bytes] : by_command(t, ByteClass::kMark))
    o << "highlight default link " << vim_group(t, Role::kMark, *bytes.begin()) << " mmlMark\n";
  o << R"(highlight default link mmlLoopPoint Label
highlight default link mmlTrackEnd Special
highlight default link mmlComment Comment
highlight default link mmlAssembler PreProc

let b:current_syntax = 'mml'
let &cpo = s:cpo_save
unlet s:cpo_save
)";
  return o.str();
}

// ---- The TextMate grammar ------------------------------------------------------------------

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + '"';
}

// One rule: a match whose groups are named in order (an empty name leaves a group unnamed), or
// with one name, a match named as a whole.
std::string rule(const std::string& indent, const std::string& comment, const std::string& match,
                 const std::vector<std::string>& names) {
  std::ostringstream o;
  o << indent << "{\n";
  if (!comment.empty()) o << indent << "  \"comment\": " << json_string(comment) << ",\n";
  o << indent << "  \"match\": " << json_string(match) << ",\n";
  if (names.size() == 1) {
    o << indent << "  \"name\": " << json_string(names[0]) << "\n" << indent << "}";
    return o.str();
  }
  o << indent << "  \"captures\": {\n";
  bool first = true;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) continue;
    o << (first ? "" : ",\n") << indent << "    \"" << i + 1
      << "\": { \"name\": " << json_string(names[i]) << " }";
    first = false;
  }
  o << "\n" << indent << "  }\n" << indent << "}";
  return o.str();
}

std::string textmate_grammar(const Table& t) {
  const auto oni = [](const Bytes& b) { return collection(b, Dialect::kOniguruma); };
  const auto scope = [&](Role r, unsigned char c = 0) { return textmate_scope(t, r, c); };
  const Bytes& comment_start = t.of_kind[static_cast<int>(ByteClass::kCommentStart)];
  const Bytes& line_end = t.of_kind[static_cast<int>(ByteClass::kLineEnd)];
  const std::string start = oni(comment_start);
  const std::string to_end = collection(line_end, Dialect::kOniguruma, true) + "*";
  const std::string note_tail = "(" + oni(t.note.marks) + ")?(?:(" + oni(t.note.digits) + "{1," +
                                std::to_string(t.note.most) + "})(" + oni(t.note.dots) + ")?)?";
  const std::string number =
      "(" + oni(t.value.digits) + "{1," + std::to_string(t.value.most) + "})?";
  const std::vector<std::string> note_parts = {scope(Role::kAccidental), scope(Role::kLength),
                                               scope(Role::kDot)};
  const auto with = [](std::string first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
  };

  std::vector<std::string> rules;
  const std::string in = "    ";
  rules.push_back(rule(in,
                       "Written by hand: two comment bytes begin a comment, which runs to the "
                       "line end.",
                       start + start + to_end, {scope(Role::kComment)}));
  rules.push_back(rule(in,
                       "Written by hand: one comment byte begins text that goes to the assembler "
                       "as it stands, up to a further comment byte, from which on the rest of the "
                       "line is an assembler comment.",
                       "(" + start + "(?!" + start + ")" +
                           collection(unite(comment_start, line_end), Dialect::kOniguruma, true) +
                           "*)(" + start + to_end + ")?",
                       {scope(Role::kAssembler), scope(Role::kComment)}));
  rules.push_back(rule(in,
                       "Notes: an accidental, a length and, behind the length, a dot, each right "
                       "behind the part before it.",
                       "(" + oni(t.of_kind[static_cast<int>(ByteClass::kNote)]) + ")" + note_tail,
                       with(scope(Role::kNote), note_parts)));
  rules.push_back(rule(in, "Rests, which go on as notes do.",
                       "(" + oni(t.of_kind[static_cast<int>(ByteClass::kRest)]) + ")" + note_tail,
                       with(scope(Role::kRest), note_parts)));
  for (const auto& [name, bytes] : by_command(t, ByteClass::kValue))
    rules.push_back(rule(in, "", "(" + oni(bytes) + ")" + number,
                         {scope(Role::kValue, *bytes.begin()), scope(Role::kNumber)}));
  for (const auto& [name, bytes] : by_command(t, ByteClass::kMark))
    rules.push_back(rule(in, "", oni(bytes), {scope(Role::kMark, *bytes.begin())}));
  rules.push_back(rule(in, "", oni(t.of_kind[static_cast<int>(ByteClass::kLoopPoint)]),
                       {scope(Role::kLoopPoint)}));
  rules.push_back(rule(in, "", oni(t.of_kind[static_cast<int>(ByteClass::kTrackEnd)]),
                       {scope(Role::kTrackEnd)}));
  rules.push_back(rule(in,
                       "Skipped: letters and digits that no command takes, and bytes that are no "
                       "text (a character outside ASCII is made of such bytes).",
                       oni(t.named) + (t.named_above_ascii ? "|[^\\x00-\\x7f]" : ""),
                       {scope(Role::kSkipped)}));

  std::ostringstream o;
  o << "{\n"
    << "  \"comment\": "
    << json_string(
           "The MML songs that mml2voz converts. Generated by editors/grammars.cpp from the "
           "converter's command table: do not edit. After a change to the table or to the "
           "generator, `cmake --build build --target grammars` writes it anew. A command begins "
           "where the converter looks for one, and its byte decides what it is; blanks, tabs, "
           "commas and the other layout that the converter skips silently stay plain.")
    << ",\n"
    << "  \"name\": \"MML\",\n"
    << "  \"scopeName\": \"source.mml\",\n"
    << "  \"fileTypes\": [\"mml\"],\n"
    << "  \"patterns\": [\n";
  for (std::size_t i = 0; i < rules.size(); ++i)
    o << rules[i] << (i + 1 < rules.size() ? ",\n" : "\n");
  o << "  ]\n}\n";
  return o.str();
}

// ---- The songs of the tests ----------------------------------------------------------------

// The role of each byte of `song`, as the converter reads it.
std::vector<Role> roles_of(const Table& t, const std::string& song) {
  std::vector<Role> r(song.size(), Role::kLayout);
  for (std::size_t i = 0; i < song.size(); ++i)
    if (t.byte[static_cast<unsigned char>(song[i])].named) r[i] = Role::kSkipped;
  const auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  for (const query::Command& k : query::inspect(song, {}).commands) {
    const std::size_t o = static_cast<std::size_t>(k.offset),
                      n = static_cast<std::size_t>(k.length);
    switch (k.kind) {
      case ByteClass::kNote:
      case ByteClass::kRest:
        r[o] = k.kind == ByteClass::kNote ? Role::kNote : Role::kRest;
        for (std::size_t i = o + 1; i < o + n; ++i)
          r[i] = is_digit(song[i]) ? Role::kLength : i == o + 1 ? Role::kAccidental : Role::kDot;
        break;
      case ByteClass::kValue:
        r[o] = Role::kValue;
        for (std::size_t i = o + 1; i < o + n; ++i) r[i] = Role::kNumber;
        break;
      case ByteClass::kMark: r[o] = Role::kMark; break;
      case ByteClass::kLoopPoint: r[o] = Role::kLoopPoint; break;
      case ByteClass::kTrackEnd: r[o] = Role::kTrackEnd; break;
      case ByteClass::kLineEnd: r[o] = Role::kLayout; break;
      case ByteClass::kCommentStart: {
        // A second comment byte makes it a comment; otherwise it is assembler text up to the
        // next one, and a comment from there.
        const Bytes& start = t.of_kind[static_cast<int>(ByteClass::kCommentStart)];
        const auto starts = [&](std::size_t i) {
          return start.count(static_cast<unsigned char>(song[i])) > 0;
        };
        Role now = n > 1 && starts(o + 1) ? Role::kComment : Role::kAssembler;
        for (std::size_t i = o; i < o + n; ++i) {
          if (i > o && starts(i)) now = Role::kComment;
          r[i] = now;
        }
        break;
      }
      case ByteClass::kSkipped: break;
    }
  }
  return r;
}

// The bytes of the UTF-8 character that begins with byte c (1 for anything else).
std::size_t char_bytes(unsigned char c) {
  return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
}

void expect(const Table& t, const std::string& song, bool vim) {
  const std::vector<Role> roles = roles_of(t, song);
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < song.size();) {
    const auto c = static_cast<unsigned char>(song[i]);
    if (c == '\n' || (!vim && c == '\r')) {  // VS Code ends a line at a CR LF or a lone CR
      i += c == '\r' && i + 1 < song.size() && song[i + 1] == '\n' ? 2 : 1;
      ++line;
      col = 1;
      continue;
    }
    const std::string name = vim ? vim_group(t, roles[i], c) : textmate_scope(t, roles[i], c);
    std::cout << line << ':' << col << ' ' << (name.empty() ? "(none)" : name) << '\n';
    const std::size_t n = char_bytes(c);
    col += vim ? n : n == 4 ? 2 : 1;
    i += n;
  }
}

// A small generator of its own, so that the probe is the same on every machine.
struct Lcg {
  std::uint64_t state = 20240601;
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % n);
  }
};

std::string probe_song(const Table& t) {
  std::string s;
  const auto line = [&](const std::string& text) { s += text + '\n'; };
  // Every command that takes a number, with numbers of none to five digits, accidentals and dots.
  for (int c = 1; c < 128; ++c) {
    const ByteClass k = t.byte[c].kind;
    if (k != ByteClass::kNote && k != ByteClass::kRest && k != ByteClass::kValue) continue;
    const std::string b(1, static_cast<char>(c));
    line(b + ". " + b + "1. " + b + "12.. " + b + "123. " + b + "1234. " + b + "+12345. " + b +
         "-. " + b + "+-4 " + b + "+.4");
  }
  // Every printable byte, tab, CR and control byte where a command begins, and behind a note,
  // a note's length, a value command, a mark and a comment's line end.
  std::string bytes = "\t\r";
  for (int c = 1; c < 128; ++c)
    if (c != '\t' && c != '\r' && c != '\n') bytes += static_cast<char>(c);
  for (char ch : bytes) {
    const std::string b(1, ch);
    line(b + "c");
    line("c" + b + "4.c");
    line("c4" + b + "c");
    line("l" + b + "8c");
    line(">" + b + "c");
    line("// x" + b + "c");
    line("/ x" + b + "c");
  }
  // A character outside ASCII for each byte that begins one in UTF-8, where a command begins and
  // in comments. Some of them combine with the character before them (U+0300 and on), which Vim
  // shows as one: those stand at the start of a line or in comment text only.
  for (int lead = 0xC2; lead <= 0xF4; ++lead) {
    std::string ch(1, static_cast<char>(lead));
    const int second = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    ch += static_cast<char>(second);
    ch += std::string(char_bytes(static_cast<unsigned char>(lead)) - 2, '\x80');
    line(ch + "c // " + ch + " / " + ch);
  }
  // Characters that combine with none, behind each kind of command and its parts.
  for (const char* ch :
       {"\xC2\xA0", "\xC3\xA9", "\xE2\x99\xAA", "\xE4\xB8\xAD", "\xF0\x9F\x8E\xB5"}) {
    const std::string c = ch;
    line("c" + c + "4 c+" + c + " c4" + c + ". l" + c + "8 >" + c + "; " + c + "c /" + c + "/" + c);
  }
  // Random lines of commands, their parts, layout and characters outside ASCII.
  const std::vector<std::string> parts = {"c",
                                          "d",
                                          "e",
                                          "f",
                                          "g",
                                          "a",
                                          "b",
                                          "r",
                                          "C",
                                          "R",
                                          "B",
                                          "l",
                                          "L",
                                          "o",
                                          "O",
                                          "q",
                                          "T",
                                          "t",
                                          "v",
                                          "V",
                                          "[",
                                          "^",
                                          "]",
                                          "$",
                                          "<",
                                          ">",
                                          ";",
                                          "+",
                                          "-",
                                          ".",
                                          "0",
                                          "1",
                                          "4",
                                          "8",
                                          "9",
                                          " ",
                                          " ",
                                          " ",
                                          "\t",
                                          ",",
                                          "x",
                                          "H",
                                          "n",
                                          "//",
                                          "/",
                                          "\r",
                                          "\x01",
                                          "\x7f",
                                          "\xC3\xA9",
                                          "\xE2\x99\xAA",
                                          "\xF0\x9F\x8E\xB5"};
  Lcg rnd;
  for (int i = 0; i < 80; ++i) {
    std::string text;
    for (std::size_t k = 1 + rnd.below(40); k > 0; --k) text += parts[rnd.below(parts.size())];
    line(text);
  }
  return s;
}

std::string read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) fail(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  if (!f) fail("cannot write " + path);
}

int usage() {
  std::cerr << "usage: mml_grammars write DIR | probe | expect vim|textmate SONG\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const Table t = read_table();
  check_names(t);
  if (args[0] == "probe" && args.size() == 1) {
    std::cout << probe_song(t);
    return std::cout.flush() ? 0 : 1;
  }
  if (args[0] == "write" && args.size() == 2) {
    write_file(args[1] + "/vim/syntax/mml.vim", vim_syntax(t));
    write_file(args[1] + "/vscode/syntaxes/mml.tmLanguage.json", textmate_grammar(t));
    return 0;
  }
  if (args[0] == "expect" && args.size() == 3 && (args[1] == "vim" || args[1] == "textmate")) {
    expect(t, read_file(argv[3]), args[1] == "vim");
    return std::cout.flush() ? 0 : 1;
  }
  return usage();
}
