// libFuzzer target: the warnings of -w and -W. Converts the input in memory without either,
// with -w and with -W, and compares the three runs.
//
// The header is three bytes: the options (fuzz_run.h; of them -s, -r and -c count here), and
// the kinds of warning that --no-warn turns off, bit k of bytes 1-2 (little-endian) for kind k;
// the rest is the MML text.
//
// Properties: -w changes nothing but standard error, and -W nothing more than that, the exit
// code (3 where there were warnings), that its warnings are errors and that it places nothing
// then; every warning points at the byte it names and says what holds there, at most 100 of a
// kind are shown, none of a kind turned off, and the count counts them all
// (tests/warning_check.h).
#include <cstdint>
#include <string>

#include "fuzz_run.h"
#include "warning_check.h"

namespace {

using namespace mml2voz::fuzz;

// The same but for the warnings of -w, which change nothing else.
bool same_but_warnings(const Run& a, const Run& b) {
  return a.code == b.code && a.host.out == b.host.out && a.host.opened == b.host.opened &&
         a.host.files == b.host.files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Setup u = setup_from(data[0]);
  u.piece = mml2voz::kInputBlock;
  u.options.silenced_warnings = (data[1] | (data[2] << 8)) & ((1u << mml2voz::kWarningKinds) - 1);
  const std::string mml(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::unique_ptr<Run> modes[3];  // without either, -w, -W
  for (int m = 0; m < 3; ++m) {
    u.options.warnings = m > 0;
    u.options.fail_on_warnings = m == 2;
    modes[m] = convert(mml, u);
    CHECK(clean(*modes[m], u), "a run without a fault failed");
  }
  const Run& quiet = *modes[0];
  const Run& warned = *modes[1];
  const Run& failing = *modes[2];
  CHECK(quiet.host.err.empty(), "warnings without -w");
  CHECK(same_but_warnings(quiet, warned), "-w changed more than the warnings");

  mml2voz::Options o = u.options;
  o.warnings = true;
  o.fail_on_warnings = false;
  const std::string fault = mml2voz::warnings_fault(mml, warned.host.err, o);
  if (!fault.empty()) violated(__FILE__, __LINE__, ("the warnings: " + fault).c_str());

  const bool any = warned.host.err.find(": warning: ") != std::string::npos;
  CHECK(failing.code == (any ? mml2voz::kExitWarnings : mml2voz::kExitOk),
        "-W did not exit 3 where there were warnings, 0 where not");
  CHECK(failing.host.err == mml2voz::warnings_as_errors(warned.host.err) &&
            failing.host.out == quiet.host.out && failing.host.opened == quiet.host.opened &&
            failing.host.files == quiet.host.files,
        "-W changed more than the warnings and the exit code");
  return 0;
}
