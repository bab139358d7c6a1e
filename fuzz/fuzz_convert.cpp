// libFuzzer target: converts the input in memory and checks properties of the result, not only
// that the conversion survives. A violated property aborts, which the fuzzer reports.
//
// The first four bytes choose the run, the rest is the MML text:
//   byte 0  bit 0 -s, bit 1 -r, bit 2 -c, bit 6 -w, bit 7 -W; bits 3-5 the most bytes one read
//           hands over
//   byte 1  the fault, modulo 8: none, an output that cannot be opened, an output that is the
//           input, an output whose writes fail, a disk that holds only P bytes, a read that
//           fails from offset P on, an output that cannot be put in place, an output whose
//           bytes cannot be made to stay on the disk at the end
//   byte 2-3  P, little-endian; for the output faults the file of track P modulo 40
//
// Properties: a second conversion is identical; the read size changes nothing; a fault ends
// with its message and code and keeps everything written before it (a failed read: exactly the
// output of the input before it); a fault never met changes nothing; nothing is left open, no
// write is larger than the output block, and the input is never read after its end; the host
// is called in the order its interface promises; a run that succeeds puts every output in
// place, one that fails none (but those placed before an output that could not be); -w changes
// nothing but standard error, and -W nothing more than that, the exit code (3 where there were
// warnings), that its warnings are errors and that it places nothing then; read in text mode
// (as on Windows) the run is that of the translated input; every warning points
// at the byte it names and says what holds there, at most 100 of a kind are shown, and the count
// counts them all (tests/warning_check.h); the track files of -s, in track order, are the single
// file; without comment text every line is a header, a footer, an empty line or a data line with
// closed runs and numbers from 0 to 65535; there are as many footers as ';' outside comments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "conversion.h"
#include "memory_host.h"
#include "warning_check.h"

namespace {

using mml2voz::Conversion;
using mml2voz::MemoryHost;

[[noreturn]] void violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_convert.cpp:%d: property violated: %s\n", line, what);
  std::abort();
}
#define CHECK(cond, what)                  \
  do {                                     \
    if (!(cond)) violated(what, __LINE__); \
  } while (0)

enum Fault {
  kNone,
  kOpenFails,
  kOpenIsInput,
  kWritesFail,
  kDiskFull,
  kReadFails,
  kPlaceFails,
  kSyncFails,
  kFaults
};

struct Setup {
  mml2voz::Options options;
  std::size_t piece = mml2voz::kInputBlock;
  int fault = kNone;
  unsigned param = 0;
  bool windows = false;  // read in text mode and named as the Windows host does
};

std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string track_file(std::uint64_t j) { return "VOZMML-" + hex(j) + ".asm"; }

struct Run {
  int code = -1;
  MemoryHost host;
};

std::unique_ptr<Run> convert(const std::string& mml, const Setup& u) {
  auto r = std::make_unique<Run>();
  MemoryHost& h = r->host;
  h.input = mml;
  h.piece = u.piece;
  h.windows = u.windows;
  h.input_file_name = "song.mml";  // never an output name, unless a fault makes it one
  std::string name = track_file(u.param % 40);
  switch (u.fault) {
    case kOpenFails: h.unopenable = {name}; break;
    case kOpenIsInput: h.input_file_name = name; break;
    case kWritesFail: h.full_file = name; break;
    case kDiskFull: h.space = u.param; break;
    case kReadFails: h.fail_read_at = u.param; break;
    case kPlaceFails: h.unplaceable = {name}; break;
    case kSyncFails: h.unsyncable = {name}; break;
    default: break;
  }
  // One conversion at a time: its state lives in one place, made anew for each run (its
  // buffers need no clearing), which saves a large allocation per run.
  alignas(Conversion) static unsigned char state[sizeof(Conversion)];
  Conversion* s = new (state) Conversion;
  s->options = u.options;
  r->code = mml2voz::convert(*s, h, "song.mml");
  s->~Conversion();

  CHECK(h.open_count == 0, "an output was left open");
  CHECK(h.largest_write <= mml2voz::kOutputBlock, "a write larger than the output block");
  CHECK(h.reads_after_end == 0, "the input was read again after its end");
  CHECK(h.out_of_order == 0, "the host was called out of the order of its interface");
  CHECK(h.discards + h.placements == 1, "outputs neither put in place nor dropped, or twice");
  if (r->code == mml2voz::kExitOk) CHECK(h.placed == h.opened, "a good run left outputs aside");
  if (r->code != mml2voz::kExitOk && u.fault != kPlaceFails)  // a failed sync places none
    CHECK(h.placed.empty(), "a failed run put outputs in place");
  return r;
}

bool same(const Run& a, const Run& b) {
  return a.code == b.code && a.host.out == b.host.out && a.host.err == b.host.err &&
         a.host.opened == b.host.opened && a.host.files == b.host.files;
}

// The same but for the warnings of -w, which change nothing else.
bool same_but_warnings(const Run& a, const Run& b) {
  return a.code == b.code && a.host.out == b.host.out && a.host.opened == b.host.opened &&
         a.host.files == b.host.files;
}

// The files in the order they were opened, put together.
std::string joined(const Run& r) {
  std::string all;
  for (const std::string& name : r.host.opened) all += r.host.files.at(name);
  return all;
}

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

// The warnings of -w, as tests/warning_check.h reads them.
void check_warnings(const std::string& mml, const std::string& err, const mml2voz::Options& o) {
  const std::string fault = mml2voz::warnings_fault(mml, err, o);
  if (!fault.empty()) violated(("the warnings: " + fault).c_str(), __LINE__);
}

// The options of a setup with -w on.
mml2voz::Options warned_options(const Setup& u) {
  mml2voz::Options o = u.options;
  o.warnings = true;
  o.fail_on_warnings = false;
  return o;
}

Setup setup_from(const std::uint8_t* data) {
  // Around the translator's look-ahead of 8 bytes, and a block that is one byte short.
  static const std::size_t kPieces[] = {mml2voz::kInputBlock, 1, 2, 3, 7, 8, 9, 65535};
  Setup u;
  u.options.separate = data[0] & 1;
  u.options.reverse = (data[0] >> 1) & 1;
  u.options.pass_comments = (data[0] >> 2) & 1;
  u.options.fail_on_warnings = (data[0] >> 7) & 1;
  u.options.warnings = ((data[0] >> 6) & 1) || u.options.fail_on_warnings;
  u.piece = kPieces[(data[0] >> 3) & 7];
  u.fault = data[1] % kFaults;
  u.param = data[2] | (data[3] << 8);
  return u;
}

// The faulty run against the fault-free run `clean` with the same options.
void check_fault(const std::string& mml, const Setup& u, const Run& clean, const Run& r) {
  const MemoryHost& c = clean.host;
  const MemoryHost& h = r.host;
  std::string name = track_file(u.param % 40);
  std::size_t tried = 0;  // the files the clean run opened before `name`
  while (tried < c.opened.size() && c.opened[tried] != name) ++tried;
  bool hit = tried < c.opened.size();

  switch (u.fault) {
    case kOpenFails:
    case kOpenIsInput: {
      if (!hit) break;
      CHECK(r.code == mml2voz::kExitOutput, "a failed open did not end with code 5");
      std::string said = u.fault == kOpenIsInput
                             ? "mml2voz: Can't overwrite the input file '" + name + "'.\n"
                         : tried == 0 ? "mml2voz: Can't open file for writing.\n"
                                      : "Can't open file for writing.\n";
      CHECK(h.out == said, "a failed open with the wrong message");
      CHECK(h.opened.size() == tried, "files were opened after a failed open");
      for (const std::string& f : h.opened)
        CHECK(h.files.at(f) == c.files.at(f), "a file before a failed open is not whole");
      return;
    }
    case kWritesFail: {
      if (!hit) break;
      CHECK(r.code == mml2voz::kExitOutput, "a failed write did not end with code 5");
      CHECK(h.out == "mml2voz: Can't write file '" + name + "'.\n",
            "a failed write with the wrong message");
      CHECK(h.opened.size() == tried + 1, "files were opened after a failed write");
      for (std::size_t i = 0; i < tried; ++i)
        CHECK(h.files.at(h.opened[i]) == c.files.at(h.opened[i]),
              "a file before a failed write is not whole");
      return;
    }
    case kDiskFull: {
      std::string all = joined(clean);
      if (all.size() <= u.param) break;
      // The disk takes the first P bytes; the run names the file it was writing then.
      std::size_t at = 0, k = 0;
      while (at + c.files.at(c.opened[k]).size() <= u.param) at += c.files.at(c.opened[k++]).size();
      CHECK(r.code == mml2voz::kExitOutput, "a full disk did not end with code 5");
      CHECK(h.out == "mml2voz: Can't write file '" + c.opened[k] + "'.\n",
            "a full disk with the wrong message");
      CHECK(h.opened.size() == k + 1, "files were opened after the disk was full");
      CHECK(joined(r) == all.substr(0, u.param), "a full disk did not keep what fitted");
      return;
    }
    case kReadFails: {
      if (u.param > mml.size()) break;
      // Reads start at multiples of the piece size; the first at or behind P fails, and the
      // run then ends as if the input ended there.
      std::size_t cut = (u.param + u.piece - 1) / u.piece * u.piece;
      if (cut > mml.size()) cut = mml.size();
      Setup plain = u;
      plain.fault = kNone;
      auto cutoff = convert(mml.substr(0, cut), plain);
      CHECK(r.code == mml2voz::kExitInput, "a failed read did not end with code 2");
      CHECK(h.out == "mml2voz: Can't read binary image 'song.mml'\n",
            "a failed read with the wrong message");
      CHECK(h.opened == cutoff->host.opened && h.files == cutoff->host.files,
            "a failed read did not keep the output of the input before it");
      return;
    }
    case kPlaceFails: {
      if (!hit || clean.code != mml2voz::kExitOk) break;  // -W with warnings places nothing
      CHECK(r.code == mml2voz::kExitOutput, "a file not put in place did not end with code 5");
      CHECK(h.opened == c.opened && h.files == c.files, "a file not put in place changed the run");
      CHECK(h.placed.size() == tried, "files after one not put in place were placed");
      CHECK(h.out.rfind("mml2voz: Can't put file '" + name + "' in place", 0) == 0,
            "a file not put in place with the wrong message");
      return;
    }
    case kSyncFails: {
      if (!hit || clean.code != mml2voz::kExitOk) break;  // -W with warnings places nothing
      CHECK(r.code == mml2voz::kExitOutput, "a file not on the disk did not end with code 5");
      CHECK(h.opened == c.opened && h.files == c.files, "a file not on the disk changed the run");
      CHECK(h.placed.empty(), "files were put in place although one is not on the disk");
      CHECK(h.out == "mml2voz: Can't write file '" + name + "'.\n",
            "a file not on the disk with the wrong message");
      return;
    }
    default: break;
  }
  CHECK(same(r, clean), "a fault that was never met changed the run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Setup u = setup_from(data);
  std::string mml(reinterpret_cast<const char*>(data) + 4, size - 4);

  auto first = convert(mml, u);
  auto second = convert(mml, u);
  CHECK(same(*first, *second), "a second conversion of the same input differs");

  // The same options without a fault, read in whole blocks.
  Setup clean_setup = u;
  clean_setup.fault = kNone;
  clean_setup.piece = mml2voz::kInputBlock;
  auto clean = convert(mml, clean_setup);
  CHECK((clean->code == mml2voz::kExitOk ||
         (u.options.fail_on_warnings && clean->code == mml2voz::kExitWarnings)) &&
            clean->host.out.empty(),
        "a clean run failed");
  check_fault(mml, u, *clean, *first);

  // Read in text mode at the setup's read size, as the Windows host reads: the run of the input
  // as text mode hands it over (each CR LF pair a line feed, cut at the first Ctrl-Z).
  std::string text = mml.substr(0, mml.find('\x1a'));
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  Setup text_setup = clean_setup;
  text_setup.piece = u.piece;
  text_setup.windows = true;
  CHECK(same(*convert(mml, text_setup), text == mml ? *clean : *convert(text, clean_setup)),
        "text mode is not the run of the translated input");

  // -w changes nothing but standard error; -W that and the exit code, 3 where there were
  // warnings. The clean run is one of the three; the other two are made.
  std::unique_ptr<Run> modes[3];  // without either, -w, -W
  const int mode = u.options.fail_on_warnings ? 2 : u.options.warnings ? 1 : 0;
  for (int m = 0; m < 3; ++m) {
    if (m == mode) continue;
    Setup other = clean_setup;
    other.options.warnings = m > 0;
    other.options.fail_on_warnings = m == 2;
    modes[m] = convert(mml, other);
  }
  const Run& quiet = mode == 0 ? *clean : *modes[0];
  const Run& warned = mode == 1 ? *clean : *modes[1];
  const Run& failing = mode == 2 ? *clean : *modes[2];
  CHECK(quiet.host.err.empty(), "warnings without -w");
  CHECK(same_but_warnings(quiet, warned), "-w changed more than the warnings");
  check_warnings(mml, warned.host.err, warned_options(clean_setup));
  const bool any = warned.host.err.find(": warning: ") != std::string::npos;
  CHECK(failing.code == (any ? mml2voz::kExitWarnings : mml2voz::kExitOk),
        "-W did not exit 3 where there were warnings, 0 where not");
  CHECK(failing.host.err == mml2voz::warnings_as_errors(warned.host.err) &&
            failing.host.out == quiet.host.out && failing.host.opened == quiet.host.opened &&
            failing.host.files == quiet.host.files,
        "-W changed more than the warnings and the exit code");

  // Split mode: one file per track, named by the track number, which together are the single
  // file of a run without -s.
  std::unique_ptr<Run> single;
  if (u.options.separate) {
    for (std::size_t k = 0; k < clean->host.opened.size(); ++k)
      CHECK(clean->host.opened[k] == track_file(k), "track files out of order");
    Setup one = clean_setup;
    one.options.separate = false;
    single = convert(mml, one);
    CHECK(joined(*clean) == single->host.files.at("VOZMML-0.asm"),
          "the track files together differ from the single file");
  }
  const std::string& file = (single ? *single : *clean).host.files.at("VOZMML-0.asm");

  if (mml.find('/') == std::string::npos) check_lines(file);
  // Comment text can hold anything but a line end; a footer's words come from it only when
  // the input holds them.
  if (mml.find("end") == std::string::npos)
    CHECK(count(file, ";end of ") == track_ends(mml), "footers and track ends differ in number");
  return 0;
}
