// An open document of the language server: its text, its lines, and the last check (the query's
// commands, tracks and warnings over input offsets), whose offsets are turned into the protocol's
// positions as the answers are written.
#ifndef MML2VOZ_LSP_DOCUMENT_H
#define MML2VOZ_LSP_DOCUMENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "lsp_json.h"
#include "lsp_text.h"
#include "mml2voz.h"
#include "model.h"
#include "query.h"

namespace mml2voz {
namespace lsp {

struct Document {
  std::string uri;
  json version;  // null where the client gave none
  std::string text;
  Lines lines;              // points into `text`: a document stays where it was made
  bool stale = true;        // changed since the last check
  bool unpublished = true;  // checked since the diagnostics were last sent
  bool too_large = false;   // larger than kMaxChecked when last checked: not checked
  // The last check: its commands, tracks and warnings (the notes of the cap behind the warning
  // they follow). Checked into again, so that its vectors keep their memory.
  query::Song song;
  // The tracks' times (the player's model) of the last check, made when first asked for.
  model::Song timing;
  bool timed = false;

  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void set_text(std::string t);
  // The bytes [from, to) of the text replaced by `with`.
  void replace(std::uint64_t from, std::uint64_t to, const std::string& with);
  // Converts the text in memory with the options of a run and -w on, unless it is larger than
  // kMaxChecked (which frees the last check's memory).
  void check(const Options& options);
  // The tracks' times of the song as last checked; nullptr for a song too large to time.
  const model::Song* track_times(const Options& options);
};

// The bytes a warning is about, as input offsets: from its first byte up to behind its last (the
// same place for the track-end warning at the end of the input).
struct Span {
  std::uint64_t begin, end;
};

Span span_of(const Document& d, const query::Warning& w);

// The positions of many offsets, worked out in the order of the text, which costs one pass over
// each line however the offsets are asked for.
class Positions {
 public:
  Positions(const Document& d, std::vector<std::uint64_t> offsets, Encoding e);
  // The range between two of the offsets.
  json range(std::uint64_t begin, std::uint64_t end) const;

 private:
  std::vector<std::uint64_t> offsets_;  // sorted, each once
  std::vector<Position> at_;
};

// The range between two offsets of the document.
json range_of(const Document& d, std::uint64_t begin, std::uint64_t end, Encoding e);

}  // namespace lsp
}  // namespace mml2voz

#endif
