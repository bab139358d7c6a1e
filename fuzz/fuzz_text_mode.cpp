// libFuzzer target: the Windows reading. Converts the input in memory read in text mode, as the
// Windows host reads, and the input as text mode hands it over (each CR LF pair a line feed,
// cut at the first Ctrl-Z) read as it stands, which must give the same run.
//
// The header is two bytes: the options (fuzz_run.h), of which bits 3-5 choose the piece of the
// reading in text mode, and where the text stands (`placed_text`: at the start, or behind
// blanks up to the end of the first input block, where a CR LF pair may fall across two
// reads); the rest is the MML text.
//
// Property: read in text mode at any read size, the run is that of the translated input.
#include <cstdint>
#include <string>

#include "fuzz_run.h"

using namespace mml2voz::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Setup u = setup_from(data[0]);
  const std::string mml = placed_text(data[1], u.piece, data + 2, size - 2);

  std::string text = mml.substr(0, mml.find('\x1a'));
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  Setup windows = u;
  windows.windows = true;
  auto read_as_text = convert(mml, windows);
  u.piece = mml2voz::kInputBlock;
  auto translated = convert(text, u);
  CHECK(clean(*translated, u), "a run without a fault failed");
  CHECK(same(*read_as_text, *translated), "text mode is not the run of the translated input");
  return 0;
}
