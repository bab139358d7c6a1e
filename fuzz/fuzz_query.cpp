// libFuzzer target: the query, what the language server shows of a song. Inspects the input
// and converts it with -w, which must agree.
//
// The header is one byte, the options (fuzz_run.h; of them -r and -c count here); the rest is
// the MML text.
//
// Properties: the commands follow each other without overlapping, each begins with a byte of
// its class, and every byte outside them is one that is skipped (or the line end of a comment);
// the track ends are the ';' commands; the warnings are exactly those of -w (their kinds
// included), each at the line and column of its offset and its bytes within the input; what a
// command writes is asked without a fault, and is nothing for a line end and a comment.
#include <cstdint>
#include <string>

#include "fuzz_run.h"
#include "query.h"

using namespace mml2voz::fuzz;
using mml2voz::query::ByteClass;

namespace {

// The warnings inspected are those that -w prints, each at its offset's line and column.
void check_warnings(const std::string& text, const Setup& u, const mml2voz::query::Song& song) {
  std::string err;
  for (const mml2voz::query::Warning& w : song.warnings) {
    CHECK(mml2voz::offset_at(text, w.line, w.column) == static_cast<long>(w.offset),
          "a warning whose line and column are not its offset");
    CHECK(w.offset <= text.size() && w.length <= text.size() - w.offset,
          "a warning about bytes outside the input");
    err += "song.mml:" + std::to_string(w.line) + ':' + std::to_string(w.column) +
           (w.note ? ": note: " : ": warning: ") + w.text +
           (*w.kind ? std::string(" [") + w.kind + "]\n" : "\n");  // no kind: on CR LF
  }
  std::string printed = convert(text, u)->host.err;
  printed.erase(printed.rfind("song.mml: "));  // the summary line
  CHECK(err == printed, "the warnings inspected differ from those of -w");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Setup u = setup_from(data[0]);
  u.options.separate = false;
  u.options.warnings = true;
  u.options.fail_on_warnings = false;
  u.piece = mml2voz::kInputBlock;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  // Used again from one input to the next, as the language server keeps it.
  static mml2voz::query::Song song;
  mml2voz::query::inspect(text, u.options, song);

  std::uint64_t at = 0;  // the bytes from `at` on are outside every command read so far
  bool comment = false;
  const auto outside = [&](std::uint64_t to) {
    if (comment && at < to) ++at;
    for (; at < to; ++at)
      CHECK(mml2voz::query::byte_class(static_cast<unsigned char>(text[at])) == ByteClass::kSkipped,
            "a byte outside the commands that is not skipped");
  };
  std::size_t track_ends = 0;
  std::ptrdiff_t next_asked = 0;  // the next command whose items are asked
  for (const mml2voz::query::Command& k : song.commands) {
    CHECK(k.offset >= at, "commands out of order or overlapping");
    outside(k.offset);
    CHECK(k.length > 0 && k.length <= text.size() - k.offset, "a command outside the input");
    CHECK(mml2voz::query::byte_class(static_cast<unsigned char>(text[k.offset])) == k.kind,
          "a command that does not begin with a byte of its class");
    if (k.kind == ByteClass::kTrackEnd) {
      CHECK(track_ends < song.track_ends.size() && song.track_ends[track_ends] == k.offset,
            "a track end that is not a ';' command");
      ++track_ends;
    }
    // Each asks a conversion of its own: a few per song, spread over it.
    if (&k - song.commands.data() == next_asked) {
      next_asked += song.commands.size() / 8 + 1;
      const std::string items = mml2voz::query::items_of(text, u.options, k);
      if (k.kind == ByteClass::kLineEnd || k.kind == ByteClass::kCommentStart)
        CHECK(items.empty(), "a line end or a comment that writes items");
    }
    at = k.offset + k.length;
    comment = k.kind == ByteClass::kCommentStart;
  }
  outside(text.size());
  CHECK(track_ends == song.track_ends.size(), "a track end that is not a ';' command");

  check_warnings(text, u, song);
  return 0;
}
