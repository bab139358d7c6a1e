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
  // In pieces short enough for a byte to hold their count. Without a CR in a piece (or right
  // before it), its line feeds are its line ends; once one is met, the pieces are counted the
  // way that tells a CR LF pair from a lone line feed, and until the first pair had its note,
  // whether one ends a line.
  bool cr_met = false;
  for (std::size_t i = from + 1; i < end;) {
    const std::size_t start = i, stop = end - i > 240 ? i + 240 : end;
    i = stop;
    if (!cr_met) {
      unsigned char lf = 0, cr = b[start - 1] == '\r';
      for (std::size_t k = start; k < stop; ++k) {
        lf += static_cast<unsigned char>(b[k] == '\n');
        cr += static_cast<unsigned char>(b[k] == '\r');
      }
      if (!cr) {
        lines += lf;
        continue;
      }
      cr_met = true;
    }
    unsigned char n = 0;
    if (w.crlf_noted) {
      for (std::size_t k = start; k < stop; ++k)
        n += static_cast<unsigned char>((b[k] == '\r') | ((b[k] == '\n') & (b[k - 1] != '\r')));
    } else {
      unsigned char pair = 0;
      for (std::size_t k = start; k < stop; ++k) {
        const unsigned char lf = b[k] == '\n', behind_cr = b[k - 1] == '\r';
        n += static_cast<unsigned char>((b[k] == '\r') | (lf & !behind_cr));
        pair |= static_cast<unsigned char>(lf & behind_cr);
      }
      pairs = pairs || pair;
    }
    lines += n;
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
  if (s.warnings.slash_open) scan_slash(s);
  count_lines_to(s, s.reader.offset + to);
}

}  // namespace warnings
}  // namespace mml2voz
