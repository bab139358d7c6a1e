// A deterministic generator of realistic songs for the benchmarks: ten tracks (0 to 3 tonal,
// 4 to 9 noise), each opened by a comment line and a line of value commands, then lines of
// notes with and without lengths, accidentals, dots, rests, octave steps, repeats, ties, loop
// points and comment lines. The same size, style and seed always give the same bytes.
#ifndef MML2VOZ_BENCH_CORPUS_H
#define MML2VOZ_BENCH_CORPUS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace mml2voz_bench {

enum class Style {
  kSong,      // music with a comment line now and then
  kComments,  // the same music under a heavy load of comment text
};

// splitmix64: small, fast and the same on every platform.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : x_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (x_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <std::size_t N>
  const char* pick(const char* const (&words)[N]) {
    return words[below(N)];
  }

 private:
  std::uint64_t x_;
};

namespace detail {

const char* const kWords[] = {"verse", "chorus", "bridge", "intro", "outro", "fill",   "riff",
                              "swing", "softer", "louder", "hold",  "break", "groove", "theme",
                              "call",  "answer", "up",     "down",  "again", "3/4",    "and/or"};
const char* const kRoles[] = {"lead",  "harmony", "bass", "pad",   "kick",
                              "snare", "hat",     "tom",  "crash", "shaker"};
const char* const kLengths[] = {"1",  "2",  "4",  "4",  "8",  "8",   "8", "16", "16",
                                "32", "12", "24", "48", "96", "192", "3", "6"};

inline void number(std::string& out, unsigned n) { out += std::to_string(n); }

// One musical token: a note or rest, or now and then a command.
inline void token(std::string& out, Rng& r, int& open_repeats) {
  unsigned k = r.below(100);
  if (k < 72) {  // a note
    out += "cdefgab"[r.below(7)];
    if (r.chance(18)) out += r.chance(50) ? '+' : '-';
    if (r.chance(38)) {
      out += r.pick(kLengths);
      if (r.chance(22)) out += '.';
    }
  } else if (k < 82) {  // a rest
    out += 'r';
    if (r.chance(50)) out += r.pick(kLengths);
  } else if (k < 89) {
    out += r.chance(50) ? '<' : '>';
  } else if (k < 91) {
    out += 'o';
    number(out, 2 + r.below(5));
  } else if (k < 93) {
    out += 'l';
    out += r.pick(kLengths);
  } else if (k < 95) {
    out += 'v';
    number(out, r.below(16));
  } else if (k < 96) {
    out += 'q';
    number(out, 1 + r.below(8));
  } else if (k < 97) {
    out += '^';
    out += r.pick(kLengths);
  } else if (k < 98 && open_repeats == 0) {
    out += '[';
    number(out, 2 + r.below(3));
    ++open_repeats;
  } else if (open_repeats > 0) {
    out += ']';
    --open_repeats;
  } else {
    out += '&';  // not a command: skipped
  }
}

inline void comment_text(std::string& out, Rng& r, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) {
    if (i) out += ' ';
    out += r.pick(kWords);
  }
}

inline void music_line(std::string& out, Rng& r, Style style, int& open_repeats) {
  unsigned tokens = 6 + r.below(12);
  for (unsigned i = 0; i < tokens; ++i) {
    if (i && r.chance(80)) out += ' ';  // notes without a blank run together
    token(out, r, open_repeats);
  }
  if (open_repeats > 0 && r.chance(60)) {
    out += " ]";
    --open_repeats;
  }
  if (r.chance(style == Style::kComments ? 60 : 5)) {
    out += "  // ";
    comment_text(out, r, 2 + r.below(style == Style::kComments ? 10 : 3));
  }
  out += '\n';
}

}  // namespace detail

// About `size` bytes of one song in ten tracks; never more than `size`.
inline std::string make_song(std::size_t size, Style style = Style::kSong, std::uint64_t seed = 1) {
  using namespace detail;
  Rng r(seed);
  std::string song = "// generated song, seed " + std::to_string(seed) + "\n";
  const std::size_t tracks = 10;
  std::size_t per_track = size > song.size() ? (size - song.size()) / tracks : 0;
  std::string line;
  for (std::size_t t = 0; t < tracks; ++t) {
    std::string track = "// track " + std::to_string(t) + ": " + kRoles[t] + "\n";
    if (t == 0) track += "t" + std::to_string(100 + r.below(80)) + " ";
    track += "l8 o" + std::to_string(3 + r.below(3)) + " v" + std::to_string(8 + r.below(8)) +
             " q" + std::to_string(5 + r.below(4)) + "\n$ ";
    int open_repeats = 0;
    unsigned bar = 1;
    const char* end = "\n;\n\n";
    for (;;) {
      line.clear();
      if (r.chance(style == Style::kComments ? 50 : 12)) {
        line += "// bar " + std::to_string(bar) + ": ";
        detail::comment_text(line, r, style == Style::kComments ? 6 + r.below(12) : 1 + r.below(4));
        line += '\n';
      } else {
        detail::music_line(line, r, style, open_repeats);
        ++bar;
        if (r.chance(2)) line.insert(0, "$");  // a second loop point now and then
      }
      if (track.size() + line.size() + 4 > per_track) break;
      track += line;
    }
    while (open_repeats-- > 0) track += "]";
    track += end;
    if (song.size() + track.size() > size) break;
    song += track;
  }
  return song;
}

}  // namespace mml2voz_bench

#endif
