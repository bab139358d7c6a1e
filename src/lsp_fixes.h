// The quick fixes of the language server: for the warnings whose fix is plain from the song
// alone, the edit that makes the song say what the warning says it means, where that edit
// changes nothing but the command it fixes. Worked out on the text and its last check (the
// query's commands and warnings), without JSON, so that the tests apply them to songs directly.
#ifndef MML2VOZ_LSP_FIXES_H
#define MML2VOZ_LSP_FIXES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query.h"

namespace mml2voz {
namespace lsp {

// The bytes [begin, end) of the text replaced by `text`.
struct Edit {
  std::uint64_t begin = 0, end = 0;
  std::string text;
};

struct Fix {
  std::string title;
  std::vector<Edit> edits;  // in the order of the text, none overlapping
};

// The fix of the warning song.warnings[i] (the check of `text`), by its kind, or none where the
// warning has no fix known without guessing the composer's intent, or where the fix would change
// what any command but the fixed one reads or writes:
//   a single '/' behind other bytes: "//", a comment;
//   digits behind ']' (a loop's count as other formats write it): moved behind its '[', when
//   that has no number of its own, the count is no 0 and no later command uses the last number
//   read (unless the count is that number);
//   a stand-alone '.' right behind a note without a length of its own: that note's dot, with
//   the default length written out (c. with the default length 4 becomes c4.), when no later
//   command uses the last number read (unless the default length is that number).
std::optional<Fix> fix_of(std::string_view text, const query::Song& song, std::size_t i);

// The text with the fix's edits made.
std::string with_fix(std::string_view text, const Fix& fix);

}  // namespace lsp
}  // namespace mml2voz

#endif
