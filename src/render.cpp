// The preview's sound, track by track into a sum.
#include "render.h"

#include <algorithm>

namespace mml2voz {
namespace render {

// One track: its sounds one after another from a cursor, each into the samples it covers,
// [floor(start x 44100), floor(sounding x 44100)), counted from where the track starts.
class Renderer::Voice {
 public:
  Voice(const model::Track& track, std::uint64_t passes, std::uint64_t first, std::uint64_t last)
      : cursor_(track, passes), first_(first), last_(last) {}

  // Adds the samples [at, at + n) into sum.
  void mix(std::int32_t* sum, std::uint64_t at, std::size_t n) {
    const std::uint64_t end = at + n;
    while (at < end) {
      if (!have_ || at >= to_) {
        if (!advance()) return;
        continue;
      }
      if (at < from_) {
        at = std::min(from_, end);
        continue;
      }
      const std::uint64_t stop = std::min(to_, end);
      std::int32_t* out = sum - (end - n);
      // Between the ramps a tone is a plain square: its phase stepped without the edges.
      if (!noise_ && length_ >= 2 * kRamp) {
        const std::uint64_t inner_from = start_ + kRamp - 1 - first_;
        const std::uint64_t inner_to = std::min(stop, start_ + length_ - kRamp + 1 - first_);
        for (; at < stop && at < inner_from; ++at) out[at] += sample(at);
        if (at < inner_to) {
          std::uint32_t phase = static_cast<std::uint32_t>(increment_ * (at + first_ - start_));
          for (; at < inner_to; ++at, phase += increment_)
            out[at] += phase < 0x80000000u ? level_ : -level_;
        }
      }
      for (; at < stop; ++at) out[at] += sample(at);
    }
  }

 private:
  // The next sound that makes samples behind the track's start; false at the track's end.
  bool advance() {
    model::Sound s;
    while (cursor_.next(s)) {
      const std::uint64_t a = model::floor_samples(s.start);
      const std::uint64_t b = std::min(model::floor_samples(s.sounding), last_);
      if (a >= last_) break;
      if (b <= first_ || b <= a) continue;
      if (s.kind == model::Effect::kRest || s.volume_num == 0) continue;
      increment_ = s.kind == model::Effect::kPitch ? model::phase_increment(s.pitch) : 0;
      if (s.kind == model::Effect::kPitch && increment_ == 0) continue;
      noise_ = s.kind == model::Effect::kNoise;
      level_ = static_cast<std::int32_t>(kFullLevel * s.volume_num / s.volume_den);
      start_ = a;
      length_ = b - a;
      from_ = std::max(a, first_) - first_;
      to_ = b - first_;
      register_ = 1;
      steps_ = 0;
      have_ = true;
      return true;
    }
    have_ = false;
    return false;
  }

  std::int32_t sample(std::uint64_t at) {
    const std::uint64_t j = at + first_ - start_;  // from the sound's first sample
    bool high;
    if (noise_) {
      // A 15-bit linear-feedback shift register (x^15 + x^14 + 1), from the same seed at every hit.
      for (; steps_ < j / kNoiseStep + 1; ++steps_) {
        const unsigned bit = (register_ ^ (register_ >> 1)) & 1u;
        register_ = (register_ >> 1) | (bit << 14);
      }
      high = register_ & 1u;
    } else {
      high = static_cast<std::uint32_t>(increment_ * j) < 0x80000000u;
    }
    const std::uint64_t edge = std::min({j + 1, length_ - j, kRamp});
    const std::int32_t v = static_cast<std::int32_t>(level_ * static_cast<std::int64_t>(edge) /
                                                     static_cast<std::int64_t>(kRamp));
    return high ? v : -v;
  }

  model::Cursor cursor_;
  std::uint64_t first_, last_;  // the track's first sample played, and the one behind its last
  bool have_ = false, noise_ = false;
  std::uint32_t increment_ = 0;
  std::int32_t level_ = 0;
  std::uint64_t start_ = 0, length_ = 0, from_ = 0, to_ = 0;  // from_, to_: played samples
  unsigned register_ = 1;
  std::uint64_t steps_ = 0;
};

Renderer::Renderer(const model::Song& song, const Choice& choice) {
  for (std::size_t t = 0; t < song.tracks.size(); ++t) {
    const model::Track& track = song.tracks[t];
    if (t < choice.audible.size() && !choice.audible[t]) continue;
    std::uint64_t first = 0;
    if (!choice.starts.empty()) {
      if (t >= choice.starts_at.size() || !choice.starts_at[t]) continue;
      first = model::floor_samples(choice.starts[t]);
    }
    // The length comes first: the cursor played through without making samples.
    model::Cursor dry(track, choice.passes);
    model::Sound s;
    while (dry.next(s)) {
    }
    std::uint64_t end = model::floor_samples(dry.now());
    if (t < choice.stops_at.size() && choice.stops_at[t])
      end = std::min(end, model::floor_samples(choice.stops[t]));
    if (end > first) total_ = std::max(total_, end - first);
    voices_.push_back(std::make_unique<Voice>(track, choice.passes, first, end));
  }
}

Renderer::~Renderer() = default;

std::size_t Renderer::render(std::int16_t* out, std::size_t n) {
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, total_ - done_));
  sum_.assign(n, 0);
  for (auto& v : voices_) v->mix(sum_.data(), done_, n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::int16_t>(std::max(-32768, std::min(32767, sum_[i])));
  done_ += n;
  return n;
}

}  // namespace render
}  // namespace mml2voz
