// The hover: what the command at a position is, on which track, what it writes, what it plays
// (the player's model), and the warnings at its bytes; over a skipped byte, that it is skipped
// and the warning of its run.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "lsp_answers.h"
#include "model.h"

namespace mml2voz {
namespace lsp {

namespace {

// The command of `d` that holds the byte at `at`, or nullptr.
const query::Command* command_at(const Document& d, std::uint64_t at) {
  const std::vector<query::Command>& commands = d.song.commands;
  const auto next =
      std::upper_bound(commands.begin(), commands.end(), at,
                       [](std::uint64_t o, const query::Command& c) { return o < c.offset; });
  if (next != commands.begin() && at < std::prev(next)->offset + std::prev(next)->length)
    return &*std::prev(next);
  return nullptr;
}

// Bytes that only lay the text out, over which the hover says nothing (a line end is a command).
bool is_layout(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The hover's lines, and the bytes it is about.
struct HoverText {
  std::vector<std::string> lines;
  std::uint64_t begin, end;
  bool markdown;

  std::string code(std::string_view s) const {
    return markdown ? "`" + std::string(s) + "`" : std::string(s);
  }
  // The warnings of `d` that point into [from, to); at the end of the text, those there.
  void add_warnings_in(const Document& d, std::uint64_t from, std::uint64_t to) {
    const std::vector<query::Warning>& warnings = d.song.warnings;
    const auto first =
        std::lower_bound(warnings.begin(), warnings.end(), from,
                         [](const query::Warning& w, std::uint64_t o) { return w.offset < o; });
    for (auto w = first; w != warnings.end() && (w->offset < to || w->offset == from); ++w)
      if (*w->kind) lines.push_back((w->note ? "note: " : "warning: ") + w->text);
  }
  std::string joined() const {
    std::string text;
    for (const std::string& s : lines) text += (text.empty() ? "" : markdown ? "\n\n" : "\n") + s;
    return text;
  }
};

// A comment byte followed by another begins a comment; alone, it passes the rest of the line to
// the assembler.
void describe_comment(std::string_view command, const char* name, const std::string& track,
                      const Options& options, HoverText& h) {
  const bool single =
      command.size() < 2 ||
      query::byte_class(static_cast<unsigned char>(command[1])) != query::ByteClass::kCommentStart;
  h.lines.push_back(std::string(single ? "assembler source" : name) + " on " + track);
  h.lines.push_back(single ? "passes the rest of the line to the assembler as it stands"
                    : options.pass_comments
                        ? "writes the rest of the line into the output as it stands (-c)"
                        : "writes the rest of the line as an assembler comment");
}

// Where a note, rest or hit first plays, and the pitch it plays.
std::string played(const model::Note& n) {
  if (!n.reached) return "is not played on the first pass";
  const std::string from = " from beat " + model::decimal(n.start_beat, false) + " (" +
                           model::decimal(n.start, true) + " s) of the first pass";
  switch (n.kind) {
    case model::Effect::kPitch: return "plays " + model::pitch_text(n.pitch) + from;
    case model::Effect::kNoise: return "hits" + from;
    default: return "rests" + from;
  }
}

// A command: what it is, on which track, what it writes, what it plays, and its warnings.
void describe_command(Document& d, const query::Command& command, const Options& options,
                      HoverText& h) {
  const std::string_view t = d.text;
  h.begin = command.offset;
  h.end = command.offset + command.length;
  const std::string_view bytes = t.substr(h.begin, h.end - h.begin);
  const char* name = query::command_name(static_cast<unsigned char>(bytes[0]));
  const std::string track = "track " + query::track_number(command.track);
  if (command.kind == query::ByteClass::kCommentStart) {
    describe_comment(bytes, name, track, options, h);
  } else {
    h.lines.push_back(std::string(name) + " " + h.code(bytes) + " on " + track);
    const std::string items = query::items_of(t, options, command);
    if (!items.empty()) h.lines.push_back("writes " + h.code(items));
    const model::Song* timing = d.track_times(options);
    const model::Note* n = timing && command.track < timing->tracks.size()
                               ? model::note_at(timing->tracks[command.track], command.offset)
                               : nullptr;
    if (n) h.lines.push_back(played(*n));
  }
  h.add_warnings_in(d, h.begin, h.end);
}

// A skipped byte: its track, and the warning of the run it is in, or its own.
void describe_skipped(const Document& d, std::uint64_t at, HoverText& h) {
  const std::vector<std::uint64_t>& ends = d.song.track_ends;
  const auto track =
      static_cast<std::uint64_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
  h.lines.push_back("skipped on track " + query::track_number(track));
  h.end = at + d.lines.char_size(at);
  const std::vector<query::Warning>& warnings = d.song.warnings;
  const auto w =
      std::upper_bound(warnings.begin(), warnings.end(), at,
                       [](std::uint64_t o, const query::Warning& x) { return o < x.offset; });
  if (w != warnings.begin()) {
    const Span s = span_of(d, *std::prev(w));
    if (at < s.end) {
      h.begin = s.begin;
      h.end = s.end;
    }
  }
  h.add_warnings_in(d, h.begin, h.end);
}

}  // namespace

json hover_at(Document& d, Position position, const ClientSettings& settings) {
  if (d.too_large) return nullptr;
  const std::uint64_t at = d.lines.offset(position, settings.encoding);
  HoverText h{{}, at, at, settings.markdown_hover};
  const query::Command* command = command_at(d, at);
  if (command && command->kind == query::ByteClass::kLineEnd) return nullptr;
  if (command) {
    describe_command(d, *command, settings.options, h);
  } else if (at < d.text.size()) {
    if (is_layout(static_cast<unsigned char>(d.text[at]))) return nullptr;
    describe_skipped(d, at, h);
  } else {
    h.add_warnings_in(d, at, at);
    if (h.lines.empty()) return nullptr;
  }
  return {{"contents",
           {{"kind", settings.markdown_hover ? "markdown" : "plaintext"}, {"value", h.joined()}}},
          {"range", range_of(d, h.begin, h.end, settings.encoding)}};
}

}  // namespace lsp
}  // namespace mml2voz
