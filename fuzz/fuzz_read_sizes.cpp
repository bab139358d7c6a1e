// libFuzzer target: the read sizes. Converts the input in memory read in small pieces and in
// whole blocks, which must give the same run.
//
// The header is two bytes: the options (fuzz_run.h), of which bits 3-5 choose the piece, and
// where the text stands (`placed_text`: at the start, or behind blanks up to the end of the
// first input block); the rest is the MML text.
//
// Property: the read size changes nothing, around the translator's look-ahead and the reader's
// block end alike.
#include <cstdint>
#include <string>

#include "fuzz_run.h"

using namespace mml2voz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Setup u = setup_from(data[0]);
  if (u.piece == mml2voz::kInputBlock) return 0;  // the run it is compared with
  const std::string mml = placed_text(data[1], u.piece, data + 2, size - 2);

  auto pieces = convert(mml, u);
  u.piece = mml2voz::kInputBlock;
  auto blocks = convert(mml, u);
  CHECK(clean(*blocks, u), "a run without a fault failed");
  CHECK(same(*pieces, *blocks), "the read size changed the run");
  return 0;
}
