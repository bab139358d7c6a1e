// The TextMate grammar of VS Code, editors/vscode/syntaxes/mml.tmLanguage.json.
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grammars.h"

namespace mml2voz {
namespace grammars {

namespace {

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

std::string oniguruma(const Bytes& b) { return collection(b, Dialect::kOniguruma); }

const char kIndent[] = "    ";

// The rules of comments and of the assembler text behind a single comment byte.
void comment_rules(const Table& t, std::vector<std::string>& rules) {
  const Bytes& comment_start = t.of(ByteClass::kCommentStart);
  const Bytes& line_end = t.of(ByteClass::kLineEnd);
  const std::string start = oniguruma(comment_start);
  const std::string to_end = collection(line_end, Dialect::kOniguruma, true) + "*";
  rules.push_back(rule(kIndent,
                       "Written by hand: two comment bytes begin a comment, which runs to the "
                       "line end.",
                       start + start + to_end, {textmate_scope(t, Role::kComment, 0)}));
  rules.push_back(
      rule(kIndent,
           "Written by hand: one comment byte begins text that goes to the assembler "
           "as it stands, up to a further comment byte, from which on the rest of the "
           "line is an assembler comment.",
           "(" + start + "(?!" + start + ")" +
               collection(unite(comment_start, line_end), Dialect::kOniguruma, true) + "*)(" +
               start + to_end + ")?",
           {textmate_scope(t, Role::kAssembler, 0), textmate_scope(t, Role::kComment, 0)}));
}

// The rules of notes and rests: the letter, then an accidental, a length and a dot.
void note_rules(const Table& t, std::vector<std::string>& rules) {
  const std::string tail =
      "(" + oniguruma(t.note_tail.marks) + ")?(?:(" + oniguruma(t.note_tail.digits) + "{1," +
      std::to_string(t.note_tail.most_digits) + "})(" + oniguruma(t.note_tail.dots) + ")?)?";
  const auto names = [&](Role letter) {
    return std::vector<std::string>{
        textmate_scope(t, letter, 0), textmate_scope(t, Role::kAccidental, 0),
        textmate_scope(t, Role::kLength, 0), textmate_scope(t, Role::kDot, 0)};
  };
  rules.push_back(rule(kIndent,
                       "Notes: an accidental, a length and, behind the length, a dot, each right "
                       "behind the part before it.",
                       "(" + oniguruma(t.of(ByteClass::kNote)) + ")" + tail, names(Role::kNote)));
  rules.push_back(rule(kIndent, "Rests, which go on as notes do.",
                       "(" + oniguruma(t.of(ByteClass::kRest)) + ")" + tail, names(Role::kRest)));
}

// The rules of value commands, marks, loop points, track ends and the bytes skipped.
void command_rules(const Table& t, std::vector<std::string>& rules) {
  const std::string number = "(" + oniguruma(t.value_tail.digits) + "{1," +
                             std::to_string(t.value_tail.most_digits) + "})?";
  for (const auto& [name, bytes] : by_command(t, ByteClass::kValue))
    rules.push_back(rule(
        kIndent, "", "(" + oniguruma(bytes) + ")" + number,
        {textmate_scope(t, Role::kValue, *bytes.begin()), textmate_scope(t, Role::kNumber, 0)}));
  for (const auto& [name, bytes] : by_command(t, ByteClass::kMark))
    rules.push_back(
        rule(kIndent, "", oniguruma(bytes), {textmate_scope(t, Role::kMark, *bytes.begin())}));
  rules.push_back(rule(kIndent, "", oniguruma(t.of(ByteClass::kLoopPoint)),
                       {textmate_scope(t, Role::kLoopPoint, 0)}));
  rules.push_back(rule(kIndent, "", oniguruma(t.of(ByteClass::kTrackEnd)),
                       {textmate_scope(t, Role::kTrackEnd, 0)}));
  rules.push_back(rule(kIndent,
                       "Skipped: letters and digits that no command takes, and bytes that are no "
                       "text (a character outside ASCII is made of such bytes).",
                       oniguruma(t.warned) + (t.warned_above_ascii ? "|[^\\x00-\\x7f]" : ""),
                       {textmate_scope(t, Role::kSkipped, 0)}));
}

}  // namespace

std::string textmate_grammar(const Table& t) {
  std::vector<std::string> rules;
  comment_rules(t, rules);
  note_rules(t, rules);
  command_rules(t, rules);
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

}  // namespace grammars
}  // namespace mml2voz
