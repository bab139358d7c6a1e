// What the converter's fuzz targets share: a conversion in memory that checks what every run
// must hold, the run headers that choose options and read sizes, and the comparisons of runs.
// A violated property aborts, which libFuzzer reports with the input.
//
// Every target's input begins with its run header; the rest is the MML text. Its first byte is
// the same in every target:
//   bit 0 -s, bit 1 -r, bit 2 -c, bit 6 -w, bit 7 -W; bits 3-5 the most bytes one read hands
//   over (in the targets that read in pieces)
// and what follows it is the target's own (see its header comment).
//
// Every conversion leaves nothing open, makes no write larger than the output block, never
// reads the input after its end, calls the host in the order its interface promises, and puts
// its outputs in place or drops them exactly once: a run that succeeds puts every output in
// place, one that fails none (but those placed before an output that could not be).
#ifndef MML2VOZ_FUZZ_RUN_H
#define MML2VOZ_FUZZ_RUN_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "conversion.h"
#include "memory_host.h"

namespace mml2voz {
namespace fuzz {

[[noreturn]] inline void violated(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}
#define CHECK(cond, what)                                             \
  do {                                                                \
    if (!(cond)) ::mml2voz::fuzz::violated(__FILE__, __LINE__, what); \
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
  Options options;
  std::size_t piece = kInputBlock;
  int fault = kNone;
  std::size_t fault_at = 0;  // the fault's offset, or the track of the output it hits
  bool windows = false;      // read in text mode and named as the Windows host does
};

// Around the translator's look-ahead of 8 bytes, and a block that is one byte short.
constexpr std::size_t kPieces[] = {kInputBlock, 1, 2, 3, 7, 8, 9, 65535};

// The first byte of a run header.
inline Setup setup_from(std::uint8_t options) {
  Setup u;
  u.options.separate = options & 1;
  u.options.reverse = (options >> 1) & 1;
  u.options.pass_comments = (options >> 2) & 1;
  u.options.fail_on_warnings = (options >> 7) & 1;
  u.options.warnings = ((options >> 6) & 1) || u.options.fail_on_warnings;
  u.piece = kPieces[(options >> 3) & 7];
  return u;
}

inline std::string hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

inline std::string track_file(std::uint64_t j) { return "VOZMML-" + hex(j) + ".asm"; }

struct Run {
  int code = -1;
  MemoryHost host;
};

inline std::unique_ptr<Run> convert(const std::string& mml, const Setup& u) {
  auto r = std::make_unique<Run>();
  MemoryHost& h = r->host;
  h.input = mml;
  h.piece = u.piece;
  h.windows = u.windows;
  h.input_file_name = "song.mml";  // never an output name, unless a fault makes it one
  const std::string name = track_file(u.fault_at);
  switch (u.fault) {
    case kOpenFails: h.unopenable = {name}; break;
    case kOpenIsInput: h.input_file_name = name; break;
    case kWritesFail: h.full_file = name; break;
    case kDiskFull: h.space = u.fault_at; break;
    case kReadFails: h.fail_read_at = static_cast<long>(u.fault_at); break;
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
  CHECK(h.largest_write <= kOutputBlock, "a write larger than the output block");
  CHECK(h.reads_after_end == 0, "the input was read again after its end");
  CHECK(h.out_of_order == 0, "the host was called out of the order of its interface");
  CHECK(h.discards + h.placements == 1, "outputs neither put in place nor dropped, or twice");
  if (r->code == kExitOk) CHECK(h.placed == h.opened, "a good run left outputs aside");
  if (r->code != kExitOk && u.fault != kPlaceFails)  // a failed sync places none
    CHECK(h.placed.empty(), "a failed run put outputs in place");
  return r;
}

inline bool same(const Run& a, const Run& b) {
  return a.code == b.code && a.host.out == b.host.out && a.host.err == b.host.err &&
         a.host.opened == b.host.opened && a.host.files == b.host.files;
}

// A run without a fault ends well: with code 0, or 3 where -W met warnings, and says nothing on
// standard output.
inline bool clean(const Run& r, const Setup& u) {
  return (r.code == kExitOk || (u.options.fail_on_warnings && r.code == kExitWarnings)) &&
         r.host.out.empty();
}

// The files in the order they were opened, put together.
inline std::string joined(const Run& r) {
  std::string all;
  for (const std::string& name : r.host.opened) all += r.host.files.at(name);
  return all;
}

// The text of an input behind the header's byte that says where it stands: bit 7 clear, at the
// start; set, behind blanks (which no command takes and no warning names), so that it begins
// the low 7 bits before the end of the first input block. A short input reaches the reader's
// block end and the read that is one byte short that way. Reads of a few bytes never fill the
// block (each fill moves what is left to its front), so they take no blanks, which would only
// cost time.
inline std::string placed_text(std::uint8_t where, std::size_t piece, const std::uint8_t* text,
                               std::size_t n) {
  std::string mml;
  if ((where & 0x80) && piece > kInputBlock / 2) mml.assign(kInputBlock - (where & 0x7f), ' ');
  mml.append(reinterpret_cast<const char*>(text), n);
  return mml;
}

}  // namespace fuzz
}  // namespace mml2voz

#endif
