// Where a warning points: the lines counted as the bytes leave the reader's block, and the
// note on the first CR LF pair.
#include <cstdint>
#include <cstring>
#include <string>

#include "warnings.h"
#include "warnings_internal.h"

namespace mml2voz {
namespace warnings {
namespace {

// Whether the bytes from p to end are all blanks and tabs.
bool all_blank(const unsigned char* p, const unsigned char* end) {
  for (; p < end; ++p)
    if (*p != ' ' && *p != '\t') return false;
  return true;
}

// Counts with f, over the bytes [start, stop), what f gives each byte (0 or 1): in 32 lanes
// of a byte each, which the compiler adds side by side, emptied before a lane could pass 255.
template <typename F>
std::uint64_t count_bytes(const unsigned char* b, std::size_t start, std::size_t stop, F f) {
  constexpr std::size_t kLanes = 32, kRounds = 255;
  std::uint64_t total = 0;
  std::size_t k = start;
  while (stop - k >= kLanes) {
    unsigned char lanes[kLanes] = {};
    const std::size_t rounds = (stop - k) / kLanes < kRounds ? (stop - k) / kLanes : kRounds;
    for (std::size_t r = 0; r < rounds; ++r, k += kLanes)
      for (std::size_t j = 0; j < kLanes; ++j)
        lanes[j] = static_cast<unsigned char>(lanes[j] + f(b + k + j));
    unsigned sum = 0;
    for (std::size_t j = 0; j < kLanes; ++j) sum += lanes[j];
    total += sum;
  }
  for (; k < stop; ++k) total += f(b + k);
  return total;
}

// Counts the line ends up to `to` (see count_lines_to); true where a CR LF pair ends a line among
// them, the byte behind them taken in (it is in the block: the reader keeps bytes in front of the
// one to translate, and a zero behind the input's last).
bool count_line_ends(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  const unsigned char* b = s.reader.buf;
  const std::size_t from = static_cast<std::size_t>(w.counted - s.reader.offset);
  const std::size_t end = static_cast<std::size_t>(to - s.reader.offset);
  const unsigned first = b[from];
  std::uint64_t lines = first == '\r' || (first == '\n' && !w.cr);
  const bool ends = first == '\r' || first == '\n';
  bool pairs = b[end - 1] == '\r' && b[end] == '\n';
  // Without a CR among the bytes (or right before them), their line feeds are their line ends;
  // where there is one, they are counted the way that tells a CR LF pair from a lone line feed,
  // and until the first pair had its note, whether one ends a line.
  const auto lf = [](const unsigned char* q) -> unsigned { return *q == '\n'; };
  const auto line_end = [](const unsigned char* q) -> unsigned {
    return (q[0] == '\r') | ((q[0] == '\n') & (q[-1] != '\r'));
  };
  const auto pair = [](const unsigned char* q) -> unsigned {
    return (q[0] == '\n') & (q[-1] == '\r');
  };
  if (from + 1 < end) {
    if (b[from] != '\r' && !std::memchr(b + from + 1, '\r', end - from - 1)) {
      lines += count_bytes(b, from + 1, end, lf);
    } else {
      lines += count_bytes(b, from + 1, end, line_end);
      if (!w.crlf_noted) pairs = pairs || count_bytes(b, from + 1, end, pair) != 0;
    }
  }
  if (lines || ends) {
    std::size_t j = end - 1;
    while (b[j] != '\n' && b[j] != '\r') --j;  // a line end stands at `from` or behind it
    w.line += lines;
    w.line_start = s.reader.offset + j + 1;
    w.blank = all_blank(b + j + 1, b + end);
  } else if (w.blank) {
    w.blank = all_blank(b + from, b + end);
  }
  w.cr = b[end - 1] == '\r';
  w.counted = to;
  return pairs;
}

// The first CR LF pair that the translator reads gets a note (not a warning): it copies the
// line ends of data lines, and the writer ends its own lines with a line feed. (Read in text
// mode, as on Windows, a pair is left only where a CR stood before it.) The count of the lines
// up to `to` met one: it is looked for from the counted point on, and the lines are counted up
// to it.
void note_crlf(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  w.crlf_noted = true;
  const unsigned char* b = s.reader.buf;
  const unsigned char* end = b + (to - s.reader.offset);
  const unsigned char* p = b + (w.counted - s.reader.offset);
  while ((p = static_cast<const unsigned char*>(std::memchr(p, '\r', end - p))) && p[1] != '\n')
    ++p;
  const std::uint64_t cr = s.reader.offset + static_cast<std::uint64_t>(p - b);
  if (cr > w.counted) count_line_ends(s, cr);
  // The warnings before it come first: a run ended before the line end, or a '/' on its line.
  if (w.slash_open) scan_slash(s);
  if (w.run != kNoRun && w.run_end <= cr) end_run(s);
  const std::string text =
      "this line ends with CR LF: the output's data lines keep CR LF, its track headers and "
      "footers do not";
  const std::uint64_t col = cr - w.line_start + 1;
  const std::string line = std::string(s.input) + ':' + std::to_string(w.line) + ':' +
                           std::to_string(col) + ": note: " + text + '\n';
  append_output(s, line.data(), line.size());
  // The query takes it as a note of no kind, about the pair.
  if (std::vector<query::Warning>* told = s.inspection.warnings)
    told->push_back({w.line, col, true, text, cr, 2, ""});
}

}  // namespace

void count_lines_to(Conversion& s, std::uint64_t to) {
  Warnings& w = s.warnings;
  if (to <= w.counted) return;
  if (w.crlf_noted) {
    count_line_ends(s, to);
    return;
  }
  // Where the count meets the first CR LF pair, it counts again up to it, once a song.
  const std::uint64_t counted = w.counted, line = w.line, line_start = w.line_start;
  const bool cr = w.cr, blank = w.blank;
  if (!count_line_ends(s, to)) return;
  w.counted = counted;
  w.line = line;
  w.line_start = line_start;
  w.cr = cr;
  w.blank = blank;
  note_crlf(s, to);
  count_line_ends(s, to);
}

Where position_of(Conversion& s, std::uint64_t at) {
  count_lines_to(s, at);
  return {s.warnings.line, at - s.warnings.line_start + 1, at};
}

void leave(Conversion& s, std::size_t to) {
  // Once a block, so that the clock's counters never come near their limits.
  if (timed(s)) s.warnings.clock.settle();
  if (s.warnings.slash_open) scan_slash(s);
  count_lines_to(s, s.reader.offset + to);
}

}  // namespace warnings
}  // namespace mml2voz
