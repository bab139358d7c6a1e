// The quick fixes: which warnings have one, the edits, and the code actions that offer them.
#include "lsp_fixes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "commands.h"
#include "lsp_answers.h"
#include "writer.h"

namespace mml2voz {
namespace lsp {

namespace {

using commands::is_digit;
using query::ByteClass;

// A loop's bytes: its start takes the count, its end nothing.
constexpr unsigned char kLoopStart = '[';
constexpr unsigned char kLoopEnd = ']';
static_assert(commands::kind_of(kLoopStart) == commands::Kind::kValue &&
                  commands::kind_of(kLoopEnd) == commands::Kind::kMark,
              "a loop's count is the number of its start");

constexpr const char* kQuickFix = "quickfix";

// The warnings that have a fix, by their kind.
enum class Fixable { kNone, kSingleSlash, kLoopCount, kLoneDot };

Fixable fixable(std::string_view text, const query::Warning& w) {
  if (w.note || w.length == 0 || w.offset + w.length > text.size()) return Fixable::kNone;
  const struct {
    const char* kind;
    Fixable fix;
  } kFixable[] = {{"slash", Fixable::kSingleSlash},
                  {"loop-count", Fixable::kLoopCount},
                  {"dot", Fixable::kLoneDot}};
  for (const auto& k : kFixable)
    if (std::strcmp(w.kind, k.kind) == 0) return k.fix;
  return Fixable::kNone;
}

std::string_view bytes_of(std::string_view text, const query::Command& c) {
  return text.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.length));
}

bool has_digit(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return is_digit(static_cast<unsigned char>(c)); });
}

// The index of the command that begins at `offset`, or the number of commands.
std::size_t command_at(const query::Song& song, std::uint64_t offset) {
  const auto it =
      std::lower_bound(song.commands.begin(), song.commands.end(), offset,
                       [](const query::Command& c, std::uint64_t o) { return c.offset < o; });
  if (it == song.commands.end() || it->offset != offset) return song.commands.size();
  return static_cast<std::size_t>(it - song.commands.begin());
}

// Whether a command from index `from` on uses the last number read (a value command without
// digits of its own) before one reads a number anew: a fix that reads another number than the
// last one changes what it reads.
bool last_number_used(std::string_view text, const query::Song& song, std::size_t from) {
  for (std::size_t k = from; k < song.commands.size(); ++k) {
    const query::Command& c = song.commands[k];
    const commands::Command* row = commands::find(static_cast<unsigned char>(text[c.offset]));
    if (!row || row->digits == 0) continue;  // it takes no number (a comment's text is no number)
    if (has_digit(bytes_of(text, c))) return false;
    if (row->kind == commands::Kind::kValue) return true;
  }
  return false;
}

// Whether the number item that the command of `row` writes for n on the track fits a .db byte:
// a fix must not bring a warning of its own.
bool fits(const commands::Command& row, int n, std::uint64_t track) {
  return writer::item_value(commands::number_item(row, n, track)) <= writer::kLargestByte;
}

std::optional<Fix> single_slash(const query::Warning& w, std::string_view text) {
  const std::string twice(2, text[w.offset]);
  return Fix{"Write '" + twice + "': the rest of the line becomes a comment",
             {{w.offset + 1, w.offset + 1, std::string(1, text[w.offset])}}};
}

std::optional<Fix> loop_count(const query::Warning& w, std::string_view text,
                              const query::Song& song) {
  if (w.length > commands::kDigitsRead) return std::nullopt;  // a count that '[' cannot read
  const std::string digits(text.substr(static_cast<std::size_t>(w.offset), w.length));
  const std::size_t end = command_at(song, w.offset - 1);
  if (end == song.commands.size()) return std::nullopt;
  // Its '[', in the same track, past the loops inside it.
  const std::uint64_t track = song.commands[end].track;
  std::size_t depth = 0, start = end;
  for (;;) {
    if (start == 0) return std::nullopt;
    const query::Command& c = song.commands[--start];
    if (c.track != track) return std::nullopt;
    const auto b = static_cast<unsigned char>(text[c.offset]);
    if (b == kLoopEnd) ++depth;
    if (b == kLoopStart && depth-- == 0) break;
  }
  const query::Command& open = song.commands[start];
  // A count of its own, and a byte before it that could pair with it (a Shift-JIS character's
  // first byte, which a digit would part from it), leave the intent open.
  if (open.length != 1) return std::nullopt;
  if (open.offset > 0 && static_cast<unsigned char>(text[open.offset - 1]) >= 0x80)
    return std::nullopt;
  // A count of 0 skips the body, which is warned of too.
  const int count = std::stoi(digits);
  if (count == 0 || !fits(*commands::find(kLoopStart), count, track)) return std::nullopt;
  if (count != open.last_number && last_number_used(text, song, start + 1)) return std::nullopt;
  return Fix{"Move the count behind its '[' ([" + digits + " ...])",
             {{open.offset + 1, open.offset + 1, digits}, {w.offset, w.offset + w.length, ""}}};
}

std::optional<Fix> lone_dot(const query::Warning& w, std::string_view text,
                            const query::Song& song) {
  const std::size_t dot = command_at(song, w.offset);
  if (dot == 0 || dot == song.commands.size()) return std::nullopt;
  const query::Command& note = song.commands[dot - 1];
  if (note.kind != ByteClass::kNote && note.kind != ByteClass::kRest) return std::nullopt;
  if (note.offset + note.length != w.offset || has_digit(bytes_of(text, note))) return std::nullopt;
  const commands::Command& row = *commands::find(static_cast<unsigned char>(text[note.offset]));
  if (!fits(row, note.default_length, note.track)) return std::nullopt;
  if (note.default_length != note.last_number && last_number_used(text, song, dot + 1))
    return std::nullopt;
  const std::string length = std::to_string(note.default_length);
  return Fix{"Dot the note: " + std::string(bytes_of(text, note)) + length + commands::kDotMark,
             {{w.offset, w.offset, length}}};
}

// Whether a code action of kind `kind` is among those the client asked for (a kind asked for
// takes the kinds below it: "quickfix.x" is a "quickfix").
bool asked_for(const json& only, const std::string& kind) {
  if (!only.is_array()) return true;
  for (const json& k : only)
    if (k.is_string()) {
      const std::string& o = k.get_ref<const std::string&>();
      if (o.empty() || kind == o || kind.compare(0, o.size() + 1, o + ".") == 0) return true;
    }
  return false;
}

}  // namespace

std::optional<Fix> fix_of(std::string_view text, const query::Song& song, std::size_t i) {
  const query::Warning& w = song.warnings[i];
  switch (fixable(text, w)) {
    case Fixable::kSingleSlash: return single_slash(w, text);
    case Fixable::kLoopCount: return loop_count(w, text, song);
    case Fixable::kLoneDot: return lone_dot(w, text, song);
    case Fixable::kNone: break;
  }
  return std::nullopt;
}

std::string with_fix(std::string_view text, const Fix& fix) {
  std::string t;
  std::uint64_t at = 0;
  for (const Edit& e : fix.edits) {
    t.append(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(e.begin - at)));
    t += e.text;
    at = e.end;
  }
  t.append(text.substr(static_cast<std::size_t>(at)));
  return t;
}

// The warning (in the last check) of a diagnostic of the request: the one at its bytes with its
// message and code; else one with its message and code on its first line, the nearest, for a
// client that counts the columns otherwise than it was told (Neovim 0.7 gives bytes back).
// None for a diagnostic of an older text, whose warning has gone.
static std::optional<std::size_t> warning_of(const Document& d, const json& given, Encoding e) {
  const json& range = member(given, "range");
  const Position start = position_of(member(range, "start"));
  const std::uint64_t begin = d.lines.offset(start, e);
  const std::uint64_t end = d.lines.offset(position_of(member(range, "end")), e);
  const std::string& message = string_of(given, "message");
  const auto code = given.find("code");
  std::optional<std::size_t> nearest;
  std::uint64_t distance = 0;
  for (std::size_t i = 0; i < d.song.warnings.size(); ++i) {
    const query::Warning& w = d.song.warnings[i];
    if (w.note || w.text != message || (code != given.end() && *code != w.kind)) continue;
    const Span s = span_of(d, w);
    if (s.begin == begin && s.end == end) return i;
    if (start.line >= d.lines.count() || s.begin < d.lines.start(start.line) ||
        s.begin > d.lines.end(start.line))
      continue;
    const std::uint64_t apart = s.begin > begin ? s.begin - begin : begin - s.begin;
    if (!nearest || apart < distance) {
      nearest = i;
      distance = apart;
    }
  }
  return nearest;
}

json code_actions_of(const Document& d, const json& params, const ClientSettings& settings) {
  json actions = json::array();
  const json& context = member(params, "context");
  const auto only = context.find("only");
  if (only != context.end() && !asked_for(*only, kQuickFix)) return actions;
  const json& diagnostics = member(context, "diagnostics");
  if (!diagnostics.is_array()) throw BadParams("'diagnostics' is no array");
  for (const json& given : diagnostics) {
    const auto source = given.find("source");
    if (source != given.end() && *source != "mml2voz") continue;
    const std::optional<std::size_t> i = warning_of(d, given, settings.encoding);
    if (!i) continue;
    const std::optional<Fix> fix = fix_of(d.text, d.song, *i);
    if (!fix) continue;
    json edits = json::array();
    for (const Edit& e : fix->edits)
      edits.push_back(
          {{"range", range_of(d, e.begin, e.end, settings.encoding)}, {"newText", e.text}});
    json edit = json::object();
    if (settings.versioned_edits && !d.version.is_null()) {
      // The client applies it only to the text that it was made for.
      edit["documentChanges"] = json::array(
          {{{"textDocument", {{"uri", d.uri}, {"version", d.version}}}, {"edits", edits}}});
    } else {
      edit["changes"][d.uri] = std::move(edits);
    }
    actions.push_back({{"title", fix->title},
                       {"kind", kQuickFix},
                       {"diagnostics", json::array({given})},
                       {"isPreferred", true},
                       {"edit", std::move(edit)}});
  }
  return actions;
}

}  // namespace lsp
}  // namespace mml2voz
