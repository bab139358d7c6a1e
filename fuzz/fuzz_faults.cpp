// libFuzzer target: the faults. Converts the input in memory without a fault, then with the
// fault of its header, read in the header's pieces, and checks how the faulty run ends.
//
// The header is four bytes:
//   byte 0    the options (fuzz_run.h), of which bits 3-5 choose the pieces of the faulty run
//   byte 1    the fault, modulo 8: none, an output that cannot be opened, an output that is the
//             input, an output whose writes fail, a disk that holds only P bytes, a read that
//             fails from offset P on, an output that cannot be put in place, an output whose
//             bytes cannot be made to stay on the disk at the end
//   byte 2-3  P, little-endian, taken modulo what the run without the fault reaches, plus one
//             that it does not: for the output faults the file of track P, for the disk the
//             bytes it holds, for the read its offset
// The rest is the MML text.
//
// Properties: a fault ends with its message and code and keeps everything written before it
// (a failed read: exactly the output of the input before it); a fault never met changes nothing
// (at any read size); a faulty run, converted again, is the same.
#include <cstdint>
#include <string>

#include "fuzz_run.h"

namespace {

using namespace mml2voz::fuzz;
using mml2voz::MemoryHost;

// What the clean run `c` did up to the faulty run's file `name`.
struct Reached {
  std::string name;   // the file the fault hits
  std::size_t tried;  // the files the clean run opened before it
  bool hit;           // whether the clean run opened it at all
};

Reached reached(const Setup& u, const MemoryHost& c) {
  Reached at{track_file(u.fault_at), 0, false};
  while (at.tried < c.opened.size() && c.opened[at.tried] != at.name) ++at.tried;
  at.hit = at.tried < c.opened.size();
  return at;
}

// Each check below returns whether the fault was met; one that was not is checked by the caller.

bool check_open_fails(const Setup& u, const MemoryHost& c, const Run& r) {
  const Reached at = reached(u, c);
  if (!at.hit) return false;
  const MemoryHost& h = r.host;
  CHECK(r.code == mml2voz::kExitOutput, "a failed open did not end with code 5");
  std::string said = u.fault == kOpenIsInput
                         ? "mml2voz: Can't overwrite the input file '" + at.name + "'.\n"
                     : at.tried == 0 ? "mml2voz: Can't open file for writing.\n"
                                     : "Can't open file for writing.\n";
  CHECK(h.out == said, "a failed open with the wrong message");
  CHECK(h.opened.size() == at.tried, "files were opened after a failed open");
  for (const std::string& f : h.opened)
    CHECK(h.files.at(f) == c.files.at(f), "a file before a failed open is not whole");
  return true;
}

bool check_writes_fail(const Setup& u, const MemoryHost& c, const Run& r) {
  const Reached at = reached(u, c);
  if (!at.hit) return false;
  const MemoryHost& h = r.host;
  CHECK(r.code == mml2voz::kExitOutput, "a failed write did not end with code 5");
  CHECK(h.out == "mml2voz: Can't write file '" + at.name + "'.\n",
        "a failed write with the wrong message");
  CHECK(h.opened.size() == at.tried + 1, "files were opened after a failed write");
  for (std::size_t i = 0; i < at.tried; ++i)
    CHECK(h.files.at(h.opened[i]) == c.files.at(h.opened[i]),
          "a file before a failed write is not whole");
  return true;
}

bool check_disk_full(const Setup& u, const Run& clean, const Run& r) {
  const MemoryHost& c = clean.host;
  const MemoryHost& h = r.host;
  const std::string all = joined(clean);
  if (all.size() <= u.fault_at) return false;
  // The disk takes the first P bytes; the run names the file it was writing then.
  std::size_t at = 0, k = 0;
  while (at + c.files.at(c.opened[k]).size() <= u.fault_at) at += c.files.at(c.opened[k++]).size();
  CHECK(r.code == mml2voz::kExitOutput, "a full disk did not end with code 5");
  CHECK(h.out == "mml2voz: Can't write file '" + c.opened[k] + "'.\n",
        "a full disk with the wrong message");
  CHECK(h.opened.size() == k + 1, "files were opened after the disk was full");
  CHECK(joined(r) == all.substr(0, u.fault_at), "a full disk did not keep what fitted");
  return true;
}

bool check_read_fails(const std::string& mml, const Setup& u, const Run& r) {
  if (u.fault_at > mml.size()) return false;
  // Reads start at multiples of the piece size; the first at or behind P fails, and the run
  // then ends as if the input ended there.
  std::size_t cut = (u.fault_at + u.piece - 1) / u.piece * u.piece;
  if (cut > mml.size()) cut = mml.size();
  Setup plain = u;
  plain.fault = kNone;
  auto cutoff = convert(mml.substr(0, cut), plain);
  const MemoryHost& h = r.host;
  CHECK(r.code == mml2voz::kExitInput, "a failed read did not end with code 2");
  CHECK(h.out == "mml2voz: Can't read binary image 'song.mml'\n",
        "a failed read with the wrong message");
  CHECK(h.opened == cutoff->host.opened && h.files == cutoff->host.files,
        "a failed read did not keep the output of the input before it");
  return true;
}

bool check_place_fails(const Setup& u, const Run& clean, const Run& r) {
  const MemoryHost& c = clean.host;
  const Reached at = reached(u, c);
  if (!at.hit || clean.code != mml2voz::kExitOk) return false;  // -W with warnings places nothing
  const MemoryHost& h = r.host;
  CHECK(r.code == mml2voz::kExitOutput, "a file not put in place did not end with code 5");
  CHECK(h.opened == c.opened && h.files == c.files, "a file not put in place changed the run");
  CHECK(h.placed.size() == at.tried, "files after one not put in place were placed");
  CHECK(h.out.rfind("mml2voz: Can't put file '" + at.name + "' in place", 0) == 0,
        "a file not put in place with the wrong message");
  return true;
}

bool check_sync_fails(const Setup& u, const Run& clean, const Run& r) {
  const MemoryHost& c = clean.host;
  const Reached at = reached(u, c);
  if (!at.hit || clean.code != mml2voz::kExitOk) return false;  // -W with warnings places nothing
  const MemoryHost& h = r.host;
  CHECK(r.code == mml2voz::kExitOutput, "a file not on the disk did not end with code 5");
  CHECK(h.opened == c.opened && h.files == c.files, "a file not on the disk changed the run");
  CHECK(h.placed.empty(), "files were put in place although one is not on the disk");
  CHECK(h.out == "mml2voz: Can't write file '" + at.name + "'.\n",
        "a file not on the disk with the wrong message");
  return true;
}

// The faulty run against the fault-free run `clean` with the same options.
void check_fault(const std::string& mml, const Setup& u, const Run& clean, const Run& r) {
  bool met = false;
  switch (u.fault) {
    case kOpenFails:
    case kOpenIsInput: met = check_open_fails(u, clean.host, r); break;
    case kWritesFail: met = check_writes_fail(u, clean.host, r); break;
    case kDiskFull: met = check_disk_full(u, clean, r); break;
    case kReadFails: met = check_read_fails(mml, u, r); break;
    case kPlaceFails: met = check_place_fails(u, clean, r); break;
    case kSyncFails: met = check_sync_fails(u, clean, r); break;
    default: break;
  }
  if (!met) CHECK(same(r, clean), "a fault that was never met changed the run");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Setup u = setup_from(data[0]);
  const std::string mml(reinterpret_cast<const char*>(data) + 4, size - 4);

  Setup clean_setup = u;
  clean_setup.piece = mml2voz::kInputBlock;
  auto clean_run = convert(mml, clean_setup);
  CHECK(clean(*clean_run, clean_setup), "a run without a fault failed");

  u.fault = data[1] % kFaults;
  const std::size_t p = data[2] | (data[3] << 8);
  switch (u.fault) {
    case kDiskFull: u.fault_at = p % (joined(*clean_run).size() + 1); break;
    case kReadFails: u.fault_at = p % (mml.size() + 2); break;
    default: u.fault_at = p % (clean_run->host.opened.size() + 1); break;
  }
  auto faulty = convert(mml, u);
  CHECK(same(*faulty, *convert(mml, u)), "a second conversion of the same input differs");
  check_fault(mml, u, *clean_run, *faulty);
  return 0;
}
