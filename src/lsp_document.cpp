/*
 * Keeps a document's text, line table and last check together, and turns byte offsets into
 * protocol positions. An edit only marks the check stale; check() refills the song and drops the
 * cached times, which track_times() makes again on demand. A check's offsets fit the text only
 * until the next edit.
 */
#include "lsp_document.h"

#include <algorithm>
#include <utility>

#include "lsp_server.h"

namespace mml2voz {
namespace lsp {

void Document::set_text(std::string t) {
  text = std::move(t);
  // Must follow the move, since the line table points into `text`.
  lines = Lines(text);
  stale = true;
}

void Document::replace(std::uint64_t from, std::uint64_t to, const std::string& with) {
  std::string t = text;
  t.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), with);
  set_text(std::move(t));
}

void Document::check(const Options& options) {
  stale = false;
  unpublished = true;
  timed = false;
  too_large = text.size() > kMaxChecked;
  if (too_large) {
    song = query::Song();  // its memory too
    return;
  }
  query::inspect(text, options, song);
}

// The times are kept until the next check, whatever options later calls pass.
const model::Song* Document::track_times(const Options& options) {
  if (too_large || text.size() > kMaxTimed) return nullptr;
  if (!timed) {
    timing = model::analyse(text, options, kTimedSteps);
    timed = true;
  }
  return &timing;
}

Span span_of(const Document& d, const query::Warning& w) {
  const std::uint64_t size = d.text.size();
  const std::uint64_t begin = std::min(w.offset, size);
  // Clamping the length before adding avoids overflow: in 10 bytes, offset 8 with length 5 gives
  // [8, 10).
  return {begin, begin + std::min(w.length, size - begin)};
}

Positions::Positions(const Document& d, std::vector<std::uint64_t> offsets, Encoding e) {
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  at_.reserve(offsets.size());
  for (std::uint64_t o : offsets) at_.push_back(d.lines.position(o, e));
  offsets_ = std::move(offsets);
}

json Positions::range(std::uint64_t begin, std::uint64_t end) const {
  auto of = [&](std::uint64_t o) {
    // `o` must be among the constructor's offsets: the search does not test for an exact match.
    const auto at = std::lower_bound(offsets_.begin(), offsets_.end(), o) - offsets_.begin();
    return to_json(at_[static_cast<std::size_t>(at)]);
  };
  return {{"start", of(begin)}, {"end", of(end)}};
}

json range_of(const Document& d, std::uint64_t begin, std::uint64_t end, Encoding e) {
  json b = to_json(d.lines.position(begin, e));
  json after = to_json(d.lines.position(end, e));
  return {{"start", std::move(b)}, {"end", std::move(after)}};
}

}  // namespace lsp
}  // namespace mml2voz
