// What a part of the conversion tells of a failure: which call failed, on which file, and the
// system's reason. The reader, the writer and the warnings tell the run of each failure as they
// meet it (report::failed) and decide nothing about it: what is said, and which exit code
// follows, are the run's answer (run.cpp). The answer comes at once, so that the messages keep
// the order of the run between the warnings.
#ifndef MML2VOZ_REPORT_H
#define MML2VOZ_REPORT_H

#include <cstdint>

namespace mml2voz {

struct Conversion;

namespace report {

// The call that failed.
enum class Call : unsigned char {
  kOpenInput,      // the open of the input
  kReadInput,      // a read of the input
  kOpenOutput,     // the open of an output
  kOutputIsInput,  // the open of an output that is the input file itself: refused
  kWriteOutput,    // a write to an output, or its close (its last bytes)
  kSyncOutput,     // making what an output holds stay on the disk, at the end of the run
  kPlaceOutput,    // putting an output in place, at the end of the run
  kConfirmPlaced,  // making the outputs put in place stay there on the disk (--sync)
  kWriteErrors,    // a write to standard error
};

struct Failure {
  Call call;
  // The file: the input's name as given, or an output's ("-": standard output); none for a
  // standard stream.
  const char* name = nullptr;
  // The system's reason for the failed call, nullptr when the host cannot tell.
  const char* why = nullptr;
  // Outputs: which one, counted from the run's first (0), and when putting it in place failed,
  // how many before it are in place (kConfirmPlaced: all of them).
  std::uint64_t output = 0;
  std::uint64_t placed = 0;
  // Where an output's call failed when not at its own file: the temporary folder that it is
  // written in first, and the environment variable that named that (nullptr: none).
  const char* folder = nullptr;
  const char* variable = nullptr;
};

// The run's answer to a failure (Conversion::answer): what is said of it, and what the run
// does next.
using Answer = void (*)(Conversion& s, const Failure& f);

// Tells the run of a failure, as it is met (inline in conversion.h, beside the answer it calls).
// Every failure but kWriteErrors ends the run after the command in hand.
void failed(Conversion& s, const Failure& f);

}  // namespace report
}  // namespace mml2voz

#endif
