// The diagnostics: exactly the warnings of -w, each over the bytes it is about, its kind as its
// code ("letter", "digits", ...).
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lsp_answers.h"

namespace mml2voz {
namespace lsp {

namespace {

constexpr int kSeverityWarning = 2;

// The positions of every warning's first byte and of the byte behind its last.
Positions warning_positions(const Document& d, Encoding e) {
  std::vector<std::uint64_t> offsets;
  offsets.reserve(2 * d.song.warnings.size());
  for (const query::Warning& w : d.song.warnings) {
    const Span s = span_of(d, w);
    offsets.push_back(s.begin);
    offsets.push_back(s.end);
  }
  return Positions(d, std::move(offsets), e);
}

// The diagnostic of the warning at `i`, with the notes behind it.
json diagnostic(const Document& d, const Positions& at, std::size_t i) {
  const std::vector<query::Warning>& warnings = d.song.warnings;
  const query::Warning& w = warnings[i];
  const Span s = span_of(d, w);
  json range = at.range(s.begin, s.end);
  json related = json::array();
  for (std::size_t n = i + 1; n < warnings.size() && warnings[n].note && *warnings[n].kind; ++n)
    related.push_back(
        {{"location", {{"uri", d.uri}, {"range", range}}}, {"message", warnings[n].text}});
  json one = {{"range", std::move(range)},
              {"severity", kSeverityWarning},
              {"source", "mml2voz"},
              {"code", w.kind},
              {"message", w.text}};
  if (!related.empty()) one["relatedInformation"] = std::move(related);
  return one;
}

}  // namespace

json diagnostics_of(const Document& d, Encoding e) {
  const Positions at = warning_positions(d, e);
  json list = json::array();
  for (std::size_t i = 0; i < d.song.warnings.size(); ++i)
    if (!d.song.warnings[i].note)
      list.push_back(diagnostic(d, at, i));  // a note goes with its warning
  json params = {{"uri", d.uri}, {"diagnostics", std::move(list)}};
  if (!d.version.is_null()) params["version"] = d.version;
  return params;
}

}  // namespace lsp
}  // namespace mml2voz
