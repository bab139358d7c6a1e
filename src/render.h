// The preview's sound: each track's notes as a square wave (the tonal tracks) or noise (the
// tracks 4 to 9), summed with a fixed headroom and clipped, 44,100 samples a second, 16-bit,
// mono. Integer arithmetic alone, so that every platform makes the same samples; the samples are
// made as they are asked for.
#ifndef MML2VOZ_RENDER_H
#define MML2VOZ_RENDER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model.h"

namespace mml2voz {
namespace render {

// What a track at full volume swings to either side; the sum of the tracks is clipped to 16 bits.
constexpr int kFullLevel = 4096;
// Samples of ramp at each edge of a note, against clicks.
constexpr std::uint64_t kRamp = 64;
// The noise generator is stepped once every kNoiseStep samples (11,025 times a second).
constexpr std::uint64_t kNoiseStep = 4;

struct Choice {
  std::uint64_t passes = 2;   // of a looping track's loop, the first included; 0: to the loop point
  std::vector<bool> audible;  // per track; a track not listed plays
  // Per track, where it starts (seconds from its start); empty: every track from 0. A track
  // whose start is missing (`starts_at` false) is silent.
  std::vector<model::Exact> starts;
  std::vector<bool> starts_at;
  // Per track, where it stops; a track whose stop is missing plays to its end.
  std::vector<model::Exact> stops;
  std::vector<bool> stops_at;
};

class Renderer {
 public:
  Renderer(const model::Song& song, const Choice& choice);
  ~Renderer();
  // The whole rendering's count of samples, known before any is made: its longest track's.
  std::uint64_t samples() const { return total_; }
  // The next samples into out, up to n; fewer only at the end.
  std::size_t render(std::int16_t* out, std::size_t n);

 private:
  class Voice;
  std::vector<std::unique_ptr<Voice>> voices_;
  std::uint64_t total_ = 0, done_ = 0;
  std::vector<std::int32_t> sum_;
};

}  // namespace render
}  // namespace mml2voz

#endif
