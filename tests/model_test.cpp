// The preview's model: track timing by the table's arithmetic, the pitch of each note, and the
// rendered samples (durations to the sample, pitches measured by their zero crossings, what
// soloing, muting and a later start change).
#include "model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_host.h"
#include "render.h"

namespace mml2voz {
namespace {

using model::Exact;

Exact fraction(std::uint64_t num, std::uint64_t den) { return model::scale(Exact{1, 1}, num, den); }

std::string text_of(Exact a) {
  return std::to_string(static_cast<std::uint64_t>(a.num)) + "/" + std::to_string(a.den);
}

model::Song analyse(const std::string& text, bool reverse = false) {
  Options o;
  o.reverse = reverse;
  return model::analyse(text, o);
}

std::vector<std::int16_t> render(const model::Song& song, const render::Choice& choice = {}) {
  render::Renderer r(song, choice);
  std::vector<std::int16_t> out(r.samples());
  std::size_t at = 0;
  // In pieces that are no block's size, so that the voices are asked across every edge.
  while (std::size_t n = r.render(out.data() + at, std::min<std::size_t>(1000, out.size() - at)))
    at += n;
  EXPECT_EQ(at, out.size());
  EXPECT_EQ(r.render(out.data(), 1), 0u);
  return out;
}

// Track 0's length, and its loop where it has one, in beats (num/den) and seconds at the given
// tempo, by the rules of the model's table.
TEST(Model, TrackTiming) {
  const struct {
    const char* song;
    std::uint64_t beats_num, beats_den;
    std::uint64_t seconds_num, seconds_den;
    bool loops;
    std::uint64_t loop_beats_num, loop_beats_den;  // where the loop starts
  } cases[] = {
      {"c", 1, 1, 1, 2, false, 0, 1},
      {"c8 d8", 1, 1, 1, 2, false, 0, 1},
      {"l8 c d e", 3, 2, 3, 4, false, 0, 1},
      {"l3 c c c", 4, 1, 2, 1, false, 0, 1},
      {"c1 c2 c16 c32", 4 * 32 + 2 * 32 + 8 + 4, 32, 0, 0, false, 0, 1},
      // Dots: one in front of a note's own length, one behind a note dots the next; several
      // count once; one that nothing takes is dropped.
      {"c4. d", 5, 2, 5, 4, false, 0, 1},
      {"c. d", 5, 2, 5, 4, false, 0, 1},
      {"c.. d", 5, 2, 5, 4, false, 0, 1},
      {"c .", 1, 1, 1, 2, false, 0, 1},
      // Ties: the length of their number, no dot; a rest where there is nothing to tie to.
      {"c ^8", 3, 2, 3, 4, false, 0, 1},
      {"^4 c", 2, 1, 1, 1, false, 0, 1},
      {"c. ^8 d", 3, 1, 3, 2, false, 0, 1},
      // Tempo per track from there on; 0 changes nothing.
      {"t60 c t120 c", 2, 1, 3, 2, false, 0, 1},
      {"t0 c", 1, 1, 1, 2, false, 0, 1},
      {"t11 c", 1, 1, 60, 11, false, 0, 1},
      // A length of 0 lasts no time; numbers are their low 8 bits.
      {"c0 d", 1, 1, 1, 2, false, 0, 1},
      {"l256 c", 0, 1, 0, 1, false, 0, 1},
      {"l260 c", 1, 1, 1, 2, false, 0, 1},
      {"t300 c", 1, 1, 60, 44, false, 0, 1},
      // Repeats: nested, 0 skips, a stray ']' is ignored, an unclosed '[' closes at the end.
      {"[3 c ]", 3, 1, 3, 2, false, 0, 1},
      {"[2 [3 c ] d ]", 8, 1, 4, 1, false, 0, 1},
      {"[0 c ] d", 1, 1, 1, 2, false, 0, 1},
      {"[256 c ] d", 1, 1, 1, 2, false, 0, 1},
      {"c ] d", 2, 1, 1, 1, false, 0, 1},
      {"[2 c", 2, 1, 1, 1, false, 0, 1},
      {"[2 l8 c ] c", 3, 2, 3, 4, false, 0, 1},
      // Every pass of a body but the first begins with the length, tempo and dot that the
      // first left: nested too; a note's own length restores the default length behind it.
      {"[2 c l8 ] c", 2, 1, 1, 1, false, 0, 1},
      {"[2 c . ] d", 4, 1, 2, 1, false, 0, 1},
      {". [2 c ]", 5, 2, 5, 4, false, 0, 1},
      {"[2 c t60 ] c", 3, 1, 5, 2, false, 0, 1},
      {"[2 [2 c l8 ] l2 ]", 4, 1, 2, 1, false, 0, 1},
      {"[3 c8 c l16 ]", 9, 2, 9, 4, false, 0, 1},
      {"l4 [0 l8 ] c c8 c", 2, 1, 1, 1, false, 0, 1},
      // The loop point: the first one, where it is first reached; a loop of no time, one never
      // reached and a track without its ';' do not loop.
      {"c $ d e ;", 3, 1, 3, 2, true, 1, 1},
      {"c $ d $ e ;", 3, 1, 3, 2, true, 1, 1},
      {"[2 c $ d ] e ;", 5, 1, 5, 2, true, 1, 1},
      {"c $ ;", 1, 1, 1, 2, false, 0, 1},
      {"c $ d", 2, 1, 1, 1, false, 0, 1},
      {"[0 $ c ] d ;", 1, 1, 1, 2, false, 0, 1},
  };
  for (const auto& c : cases) {
    const model::Song song = analyse(c.song);
    ASSERT_FALSE(song.tracks.empty()) << c.song;
    const model::Track& t = song.tracks[0];
    EXPECT_TRUE(model::equal(t.length_beats, fraction(c.beats_num, c.beats_den)))
        << c.song << ": " << text_of(t.length_beats);
    if (c.seconds_den != 0) {
      EXPECT_TRUE(model::equal(t.length, fraction(c.seconds_num, c.seconds_den)))
          << c.song << ": " << text_of(t.length);
    }
    EXPECT_EQ(t.loops, c.loops) << c.song;
    if (!c.loops) continue;
    const Exact start = fraction(c.loop_beats_num, c.loop_beats_den);
    EXPECT_TRUE(model::equal(t.loop_start_beats, start)) << c.song;
    EXPECT_TRUE(model::equal(t.loop_length_beats, model::sub(t.length_beats, start))) << c.song;
  }
}

// The clock that times each track (and -w's loops) against the cursor that plays it, on random
// songs whose times need no rounding: the same length, loop point and loop, to the fraction.
TEST(Model, ClockAgreesWithTheCursor) {
  const char* const pieces[] = {"c",  "d8",  "e16.", "r2", "c0", "$",  "t60", "t90", "t0", "[2",
                                "[3", "[0",  "]",    "^8", "^0", ".",  "l8",  "l3",  "l0", "l1",
                                "c4", "r16", "T150", ">",  "c.", "[1", "g+8", "t240"};
  const std::size_t kPieces = sizeof pieces / sizeof pieces[0];
  Random rnd(2027);
  for (int i = 0; i < 2000; ++i) {
    std::string song;
    for (std::uint32_t n = 1 + rnd.below(16); n; --n)
      song += std::string(pieces[rnd.below(kPieces)]) + ' ';
    song += ";";
    const model::Song s = analyse(song);
    ASSERT_EQ(s.tracks.size(), 1u) << song;
    const model::Track& t = s.tracks[0];
    model::Cursor cursor(t, 1);
    model::Sound sound;
    while (cursor.next(sound)) {
    }
    EXPECT_TRUE(model::equal(t.length, cursor.now())) << song;
    EXPECT_TRUE(model::equal(t.length_beats, cursor.beats())) << song;
    EXPECT_EQ(t.loops,
              t.footer_loops && cursor.loop_seen() && model::less(cursor.loop_time(), cursor.now()))
        << song;
    if (!cursor.loop_seen()) continue;
    EXPECT_TRUE(model::equal(t.loop_start, cursor.loop_time())) << song;
    EXPECT_TRUE(model::equal(t.loop_start_beats, cursor.loop_beats())) << song;
  }
}

// Nothing carries from one track to the next; a track that the input ends in without an item is
// none.
TEST(Model, TracksStartAfresh) {
  const model::Song song = analyse("t60 l8 o6 c ; c ;\n");
  ASSERT_EQ(song.tracks.size(), 2u);
  EXPECT_TRUE(model::equal(song.tracks[0].length, fraction(1, 2)));
  EXPECT_TRUE(model::equal(song.tracks[1].length, fraction(1, 2)));
  EXPECT_EQ(song.tracks[1].notes.at(0).pitch, 48);
  EXPECT_EQ(song.tracks[1].number, 1u);
}

// Each note's pitch as first played (semitones from C0) and its start.
TEST(Model, Pitches) {
  const struct {
    const char* song;
    bool reverse;
    int pitch;  // of the last note
  } cases[] = {
      {"a", false, 57},   {"o4 a", false, 57},  {"o1 c", false, 12},     {"c-", false, 47},
      {"c+", false, 49},  {"c+ +", false, 50},  {"c +", false, 49},      {"c8 +", false, 48},
      {"c+8", false, 49}, {"c r +", false, 48}, {"> a", false, 69},      {"> a", true, 45},
      {"< a", true, 69},  {"o9 b", false, 119}, {"[2 > ] c", false, 72}, {"c $ d ; ", false, 50},
  };
  for (const auto& c : cases) {
    const model::Song song = analyse(c.song, c.reverse);
    ASSERT_FALSE(song.tracks.empty()) << c.song;
    const std::vector<model::Note>& notes = song.tracks[0].notes;
    ASSERT_FALSE(notes.empty()) << c.song;
    const model::Note* last = nullptr;
    for (const model::Note& n : notes)
      if (n.kind == model::Effect::kPitch) last = &n;
    ASSERT_TRUE(last) << c.song;
    EXPECT_EQ(last->pitch, c.pitch) << c.song;
  }
  // Their names and frequencies, from the phase table.
  EXPECT_EQ(model::pitch_text(57), "A4, 440 Hz");
  EXPECT_EQ(model::pitch_text(48), "C4, 261.626 Hz");
  EXPECT_EQ(model::pitch_text(49), "C#4, 277.183 Hz");
  EXPECT_EQ(model::pitch_text(0), "C0, 16.352 Hz");
  EXPECT_EQ(model::pitch_text(119), "B9, 15804.266 Hz");
  EXPECT_EQ(model::pitch_text(-1), "B-1, silent");
  EXPECT_EQ(model::pitch_text(120), "C10, silent");
  // Notes carry their input offset and first start; a note never played is not reached.
  const model::Song song = analyse("l8 c d [0 e ] [2 f ] g");
  const std::vector<model::Note>& n = song.tracks[0].notes;
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[1].offset, 5u);
  EXPECT_TRUE(model::equal(n[1].start_beat, fraction(1, 2)));
  EXPECT_FALSE(n[2].reached);
  EXPECT_TRUE(model::equal(n[3].start_beat, fraction(1, 1)));
  EXPECT_TRUE(model::equal(n[4].start_beat, fraction(2, 1)));
  // On the noise tracks the notes are hits.
  const model::Song noise = analyse(";;;; c r R ;");
  ASSERT_EQ(noise.tracks.size(), 5u);
  const std::vector<model::Note>& hits = noise.tracks[4].notes;
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].kind, model::Effect::kNoise);
  EXPECT_EQ(hits[1].kind, model::Effect::kRest);
  EXPECT_EQ(hits[2].kind, model::Effect::kNoise);
}

// Exact times far past what a double holds apart, and the rounding past the largest
// denominator.
TEST(Model, ExactArithmetic) {
  Exact t;
  for (int i = 0; i < 3 * 11 * 13; ++i) t = model::add(t, fraction(1, 3 * 11 * 13));
  EXPECT_TRUE(model::equal(t, fraction(1, 1)));
  EXPECT_EQ(model::floor_samples(fraction(60, 11)), 240545u);
  EXPECT_TRUE(model::less(fraction(1, 3), fraction(1, 2)));
  EXPECT_TRUE(model::equal(model::sub(fraction(1, 3), fraction(1, 2)), Exact()));
  // Lengths of many primes: the denominator is rounded, never wrong by a sample.
  std::string song = "t251 ";
  const unsigned primes[] = {251, 241, 239, 233, 229, 227, 223, 211, 199, 197, 193, 191};
  for (unsigned p : primes) {
    song += "l" + std::to_string(p) + " c ";
  }
  const model::Song s = analyse(song);
  double seconds = 0;
  for (unsigned p : primes) seconds += 240.0 / (p * 251.0);
  EXPECT_NEAR(model::to_double(s.tracks[0].length), seconds, 1e-12);
  EXPECT_LE(model::floor_samples(s.tracks[0].length),
            static_cast<std::uint64_t>(seconds * 44100) + 1);
  // A body repeated inside repeated bodies past any song stops the timing, marked.
  const model::Song deep = analyse("[255 [255 [255 [255 ] ] ] ] c");
  EXPECT_FALSE(deep.tracks[0].complete);
}

// Rendered durations to the sample: a note covers [floor(t0 x 44100), floor(t1 x 44100)).
TEST(Render, DurationsToTheSample) {
  const model::Song song = analyse("t11 c r d");
  const std::vector<std::int16_t> s = render(song);
  ASSERT_EQ(s.size(), 721636u);  // 3 x 60/11 s
  EXPECT_NE(s[240544], 0);
  EXPECT_EQ(s[240545], 0);
  EXPECT_EQ(s[481089], 0);
  EXPECT_NE(s[481090], 0);
  EXPECT_NE(s[721635], 0);
  // Q: a note sounds for n/8 of its whole length, its ties included; Q 0 is silent.
  const std::vector<std::int16_t> q = render(analyse("q4 c ^4 r q0 c"));
  ASSERT_EQ(q.size(), 4 * 22050u);
  EXPECT_NE(q[22049], 0);
  EXPECT_EQ(q[22050], 0);
  for (std::size_t i = 44100; i < q.size(); ++i) ASSERT_EQ(q[i], 0) << i;
}

// The frequency of a square wave: its rising edges in one second.
double rising_edges(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n) {
  int count = 0;
  for (std::size_t i = from + 1; i < from + n; ++i)
    if (s[i - 1] < 0 && s[i] > 0) ++count;
  return count * 44100.0 / static_cast<double>(n);
}

TEST(Render, PitchesMeasured) {
  const struct {
    const char* song;
    double hz;
  } cases[] = {
      {"t60 a1", 440.0},   {"t60 o5 a1", 880.0},  {"t60 o2 a1", 110.0}, {"t60 c1", 261.63},
      {"t60 c-1", 246.94}, {"t60 o8 c1", 4186.0}, {"t60 o1 c1", 32.70}, {"t60 > > e1", 1318.5},
  };
  for (const auto& c : cases) {
    const std::vector<std::int16_t> s = render(analyse(c.song));
    ASSERT_EQ(s.size(), 4 * 44100u) << c.song;
    EXPECT_NEAR(rising_edges(s, 44100, 2 * 44100), c.hz, 0.6) << c.song;
  }
  // Under 16 Hz and over 16 kHz: silent.
  for (const char* song : {"o0 c", "o10 c", "o1 <<< c"}) {
    for (std::int16_t v : render(analyse(song))) ASSERT_EQ(v, 0) << song;
  }
}

// Volume: n/120 on the tracks 0 to 3, n/15 elsewhere, at most 1; its low 8 bits.
TEST(Render, Volume) {
  auto peak = [](const std::string& song) {
    int most = 0;
    for (std::int16_t v : render(analyse(song))) most = std::max(most, static_cast<int>(v));
    return most;
  };
  EXPECT_EQ(peak("c"), render::kFullLevel);
  EXPECT_EQ(peak("v8 c"), render::kFullLevel * 64 / 120);
  EXPECT_EQ(peak("v16 c"), render::kFullLevel);
  EXPECT_EQ(peak("v32 c"), 0);
  EXPECT_EQ(peak(";;;; v8 c ;"), render::kFullLevel * 8 / 15);
  EXPECT_EQ(peak(";;;; v99 c ;"), render::kFullLevel);
}

// Soloing and muting take a track's samples out of the sum and nothing else; a later start
// gives the same samples as the whole song from there.
TEST(Render, TracksAndStart) {
  const model::Song song = analyse("l2 c e g ; o3 l1 c [2 r8 ] ;;; c d ;");
  ASSERT_EQ(song.tracks.size(), 5u);
  const std::vector<std::int16_t> all = render(song);
  std::vector<std::int32_t> sum(all.size(), 0);
  for (std::size_t t = 0; t < song.tracks.size(); ++t) {
    render::Choice solo;
    solo.audible.assign(song.tracks.size(), false);
    solo.audible[t] = true;
    const std::vector<std::int16_t> one = render(song, solo);
    ASSERT_LE(one.size(), all.size());
    for (std::size_t i = 0; i < one.size(); ++i) sum[i] += one[i];
  }
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(sum[i], all[i]) << i;
  render::Choice mute;
  mute.audible = {true, false, true, true, true};
  const std::vector<std::int16_t> muted = render(song, mute);
  ASSERT_EQ(muted.size(), all.size());  // track 0 is the longest
  EXPECT_NE(muted, all);

  // Track 0 from its second note, track 4 from its second hit: the same samples as from there.
  render::Choice from;
  from.starts.assign(5, Exact());
  from.starts_at.assign(5, false);
  from.starts[0] = song.tracks[0].notes[1].start;
  from.starts_at[0] = true;
  const std::vector<std::int16_t> later = render(song, from);
  render::Choice zero_only;
  zero_only.audible = {true, false, false, false, false};
  const std::vector<std::int16_t> whole = render(song, zero_only);
  ASSERT_EQ(later.size(), whole.size() - 44100);
  for (std::size_t i = 0; i < later.size(); ++i) ASSERT_EQ(later[i], whole[i + 44100]) << i;
}

// Passes of a looping track's loop, the first included; 0 plays up to the loop point.
TEST(Render, LoopPasses) {
  const model::Song song = analyse("c $ d ; e ;");
  for (std::uint64_t passes : {0u, 1u, 2u, 3u}) {
    render::Choice c;
    c.passes = passes;
    const std::size_t expected = passes == 0 ? 22050 : 22050 * (1 + passes);
    EXPECT_EQ(render(song, c).size(), expected) << passes;
  }
}

}  // namespace
}  // namespace mml2voz
