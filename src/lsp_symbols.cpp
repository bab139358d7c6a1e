// The document symbols: one per track, "track 0", "track 1", ... (numbered as the track headers
// number them), spanning its text, with its length and loop (the player's model).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lsp_answers.h"
#include "model.h"

namespace mml2voz {
namespace lsp {

namespace {

constexpr int kSymbolModule = 2;

// The tracks the song has begun. A track begins behind the ';' of the one before; the last one,
// behind the last ';', is there only where it has begun in the output (track 0 always has):
// where something behind that ';' writes data or is a comment.
std::size_t tracks_begun(const Document& d) {
  const std::vector<std::uint64_t>& ends = d.song.track_ends;
  const std::vector<query::Command>& commands = d.song.commands;
  if (ends.empty()) return 1;
  for (auto c = commands.rbegin(); c != commands.rend() && c->track == ends.size(); ++c)
    if (c->kind != query::ByteClass::kLineEnd) return ends.size() + 1;
  return ends.size();
}

// A track's text, and its selection: the first character of its first command that is no line
// end (its first byte where it has none).
struct TrackText {
  std::uint64_t begin, end;
  std::uint64_t selection_begin, selection_end;
};

std::vector<TrackText> track_texts(const Document& d, std::size_t tracks) {
  const std::vector<std::uint64_t>& ends = d.song.track_ends;
  const std::vector<query::Command>& commands = d.song.commands;
  std::vector<TrackText> texts;
  texts.reserve(tracks);
  auto first = commands.begin();
  for (std::size_t n = 0; n < tracks; ++n) {
    TrackText t;
    t.begin = n == 0 ? 0 : ends[n - 1] + 1;
    t.end = n < ends.size() ? ends[n] + 1 : d.text.size();
    while (first != commands.end() && first->track < n) ++first;
    t.selection_begin = t.begin;
    for (auto c = first; c != commands.end() && c->track == n; ++c)
      if (c->kind != query::ByteClass::kLineEnd) {
        t.selection_begin = c->offset;
        break;
      }
    t.selection_end = t.selection_begin + d.lines.char_size(t.selection_begin);
    texts.push_back(t);
  }
  return texts;
}

// A track's symbol; as a tree's node (`hierarchical`), with its length and loop where the song
// is timed.
json symbol(const Document& d, std::size_t track, const TrackText& t, const Positions& at,
            bool hierarchical, const model::Song* timing) {
  const std::string name = "track " + query::track_number(track);
  if (hierarchical) {
    json node = {{"name", name},
                 {"kind", kSymbolModule},
                 {"range", at.range(t.begin, t.end)},
                 {"selectionRange", at.range(t.selection_begin, t.selection_end)}};
    if (timing && track < timing->tracks.size())
      node["detail"] = model::timing_text(timing->tracks[track]);
    return node;
  }
  return {{"name", name},
          {"kind", kSymbolModule},
          {"location", {{"uri", d.uri}, {"range", at.range(t.begin, t.end)}}}};
}

}  // namespace

json symbols_of(Document& d, const ClientSettings& settings, const Server::Log& log) {
  std::size_t tracks = d.too_large ? 0 : tracks_begun(d);
  if (tracks > kMaxSymbols) {
    log(d.uri + ": " + std::to_string(tracks) + " tracks: the first " +
        std::to_string(kMaxSymbols) + " are listed");
    tracks = kMaxSymbols;
  }
  const std::vector<TrackText> texts = track_texts(d, tracks);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(4 * texts.size());
  for (const TrackText& t : texts)
    offsets.insert(offsets.end(), {t.begin, t.end, t.selection_begin, t.selection_end});
  const Positions at(d, std::move(offsets), settings.encoding);
  const model::Song* timing =
      settings.hierarchical_symbols ? d.track_times(settings.options) : nullptr;
  json list = json::array();
  for (std::size_t n = 0; n < texts.size(); ++n)
    list.push_back(symbol(d, n, texts[n], at, settings.hierarchical_symbols, timing));
  return list;
}

}  // namespace lsp
}  // namespace mml2voz
