// How long the player's model takes to read a 5-minute song and to render all its samples:
// six tracks (four tonal, two of noise) of eighth notes at tempo 150 with accidentals, dots,
// ties, repeats, volumes and a loop, median of the runs. Prints the two times and the samples.
// Usage: render_song [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "render.h"

namespace {

// 1,500 eighths a track at tempo 150: 300 seconds.
std::string five_minutes() {
  const char* const bars[] = {"c d e+ f g a b > c < ", "b- a g f e- d c4 ", "c8. d16 e^8 f g a4 ",
                              "[2 c e g > c < ] "};
  std::string song;
  for (int track = 0; track < 6; ++track) {
    song += "t150 l8 o" + std::to_string(3 + track % 3) + " v" + std::to_string(8 + track) + " $ ";
    // Each bar lasts 8 eighths; 1,500 eighths are 187.5 bars, the half bar at the end.
    for (int bar = 0; bar < 187; ++bar) song += bars[(bar + track) % 4];
    song += "c d e f ;\n";
  }
  return song;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string text = five_minutes();
  std::vector<double> analysed, rendered;
  std::uint64_t samples = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const mml2voz::model::Song song = mml2voz::model::analyse(text, mml2voz::Options());
    const auto t1 = std::chrono::steady_clock::now();
    mml2voz::render::Choice choice;
    choice.passes = 1;
    mml2voz::render::Renderer renderer(song, choice);
    std::vector<std::int16_t> block(4096);
    std::uint64_t sum = 0;
    samples = 0;
    while (const std::size_t n = renderer.render(block.data(), block.size())) {
      samples += n;
      sum += static_cast<std::uint16_t>(block[n / 2]);
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (sum == 1) std::puts("");  // the samples are used
    analysed.push_back(std::chrono::duration<double>(t1 - t0).count());
    rendered.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  std::printf(
      "%llu samples (%.1f s) of %zu bytes of song: analysed in %.4f s, rendered in %.4f s\n",
      static_cast<unsigned long long>(samples), samples / 44100.0, text.size(), median(analysed),
      median(rendered));
  return 0;
}
