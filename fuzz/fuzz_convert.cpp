// libFuzzer target: the output. Converts the input in memory with the options of its header
// and checks the files it writes.
//
// The header is one byte, the options (fuzz_run.h); the rest is the MML text.
//
// Properties: a second conversion is identical; a run without a fault ends well; the track files
// of -s, in track order, are the single file; without comment text every line is a header, a
// footer, an empty line or a data line with closed runs and numbers from 0 to 65535; there are
// as many footers as ';' outside comments.
#include <cstdint>
#include <string>

#include "fuzz_run.h"

namespace {

using namespace mml2voz::fuzz;

// ';' outside comments: each ends a track. The look-ahead of notes and numbers never takes a
// ';', a '/' or a line end, so a plain scan sees the commands the translator sees.
std::size_t track_ends(const std::string& mml) {
  std::size_t n = 0;
  bool comment = false;
  for (char c : mml) {
    if (comment)
      comment = c != '\n' && c != '\r';
    else if (c == '/')
      comment = true;
    else if (c == ';')
      ++n;
  }
  return n;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A number item: decimal without leading zeros, 0 to 65535, and its trailing blank.
bool number_item(const std::string& line, std::size_t& at) {
  std::size_t start = at;
  unsigned long v = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && at - start < 6)
    v = v * 10 + static_cast<unsigned long>(line[at++] - '0');
  std::size_t digits = at - start;
  if (digits == 0 || digits > 5 || v > 65535 || (digits > 1 && line[start] == '0')) return false;
  return at < line.size() && line[at++] == ' ';
}

// A quoted run: one or more of the characters the translator writes, closed.
bool run_item(const std::string& line, std::size_t& at) {
  static const std::string kRunChars = mml2voz::run_characters();
  if (line[at++] != '"') return false;
  std::size_t start = at;
  while (at < line.size() && line[at] != '"') {
    if (kRunChars.find(line[at]) == std::string::npos) return false;
    ++at;
  }
  return at > start && at < line.size() && line[at++] == '"';
}

bool data_line(const std::string& line) {
  if (line.compare(0, 5, " .db ") != 0 || line.size() == 5) return false;
  std::size_t at = 5;
  for (;;) {
    bool ok = line[at] == '"' ? run_item(line, at) : number_item(line, at);
    if (!ok) return false;
    if (at == line.size()) return true;
    if (line.compare(at, 2, ", ") != 0 || at + 2 == line.size()) return false;
    at += 2;
  }
}

// Every line of a file without comment text is a header, a footer, an empty line or a data
// line, and the headers and footers count the tracks up from 0: H0 F0 H1 F1 ...
void check_lines(const std::string& file) {
  std::uint64_t headers = 0, footers = 0;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find_first_of("\r\n", at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line == " ;track " + hex(headers) + " ") {
      CHECK(headers == footers, "a header without the footer of the track before");
      ++headers;
    } else if (line == " .db -1   ;end of track " + hex(footers) + " " ||
               line == " .db \")\", -1   ;end of looping track " + hex(footers) + " ") {
      CHECK(footers + 1 == headers, "a footer without its header");
      ++footers;
    } else {
      CHECK(headers == footers + 1, "a data line outside a track");
      CHECK(data_line(line), "a line that is no header, footer, empty or data line");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Setup u = setup_from(data[0]);
  u.piece = mml2voz::kInputBlock;
  const std::string mml(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto first = convert(mml, u);
  CHECK(same(*first, *convert(mml, u)), "a second conversion of the same input differs");
  CHECK(clean(*first, u), "a run without a fault failed");

  // Split mode: one file per track, named by the track number, which together are the single
  // file of a run without -s.
  std::unique_ptr<Run> single;
  if (u.options.separate) {
    for (std::size_t k = 0; k < first->host.opened.size(); ++k)
      CHECK(first->host.opened[k] == track_file(k), "track files out of order");
    Setup one = u;
    one.options.separate = false;
    single = convert(mml, one);
    CHECK(joined(*first) == single->host.files.at("VOZMML-0.asm"),
          "the track files together differ from the single file");
  }
  const std::string& file = (single ? *single : *first).host.files.at("VOZMML-0.asm");

  if (mml.find('/') == std::string::npos) check_lines(file);
  // Comment text can hold anything but a line end; a footer's words come from it only when
  // the input holds them.
  if (mml.find("end") == std::string::npos)
    CHECK(count(file, ";end of ") == track_ends(mml), "footers and track ends differ in number");
  return 0;
}
