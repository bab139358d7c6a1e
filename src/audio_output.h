// The sound device, behind one call: each platform has its own source file (SDL2 or ALSA,
// loaded when a song is played, on Linux; the system's waveOut on Windows). The samples are
// 44,100 a second, 16-bit, mono.
#ifndef MML2VOZ_AUDIO_OUTPUT_H
#define MML2VOZ_AUDIO_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mml2voz {
namespace audio {

enum class Outcome {
  kPlayed,     // every sample went to the device and was played
  kNoDevice,   // no sound device could be opened
  kNoLibrary,  // no sound library could be loaded
  kFailed,     // the device failed while playing
};

// Fills `out` with the next samples, up to n; fewer only at the end, 0 behind it.
using Fill = std::function<std::size_t(std::int16_t* out, std::size_t n)>;

// Plays what `fill` makes until it makes no more, and waits until it has been heard. Samples
// are asked for as the device needs them, a fraction of a second ahead. On a failure `reason`
// says why, in the system's words (for kNoLibrary, why each library could not be loaded).
Outcome play(const Fill& fill, std::string& reason);

}  // namespace audio
}  // namespace mml2voz

#endif
