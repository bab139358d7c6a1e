// The model's clock: a track's first pass timed as its items go by, with no item kept: the
// sounds of each timing state counted in whole numbers, a repeated body counted once and
// multiplied, exact times made only at the loop point and the end.
#include <algorithm>

#include "compiler_hints.h"
#include "model.h"

namespace mml2voz {
namespace model {

namespace {

// The units of a sound of its own length by the key of its digits (length_of_key) x 2 + dot,
// 0 where the length does not divide the units of a beat (or is 0).
struct UnitsTable {
  std::uint64_t of[kDigitsKeys * 2];
};

constexpr UnitsTable make_units() {
  UnitsTable t{};
  for (unsigned key = '0'; key < kDigitsKeys; ++key) {
    if (key > '9' && key < kDigitsKeyBase) continue;
    const unsigned n = length_of_key(key);
    for (unsigned dot = 0; dot < 2; ++dot)
      t.of[key * 2 + dot] =
          n != 0 && kUnitsPerBeat % n == 0 ? (dot ? 6 : 4) * (kUnitsPerBeat / n) : 0;
  }
  return t;
}

constexpr UnitsTable kUnits = make_units();
// While each note of its own length is to be told.
std::uint64_t kNoUnits[kDigitsKeys * 2];

// The units of a beat's n-th part, by n; 0 where n does not divide them.
struct PerLength {
  std::uint64_t of[256];
};

constexpr PerLength make_per_length() {
  PerLength t{};
  for (unsigned n = 1; n < 256; ++n) t.of[n] = kUnitsPerBeat % n == 0 ? kUnitsPerBeat / n : 0;
  return t;
}

constexpr PerLength kPerLength = make_per_length();

// Far past the longest time (kLongest seconds) at any tempo, and far below what a Wide holds
// when multiplied by a count.
constexpr Wide kSaturated = Wide{1} << 100;

Wide saturated(Wide a) { return a < kSaturated ? a : kSaturated; }

// Where a body's units of its current tempo go into its terms.
constexpr std::uint64_t kUnitsSpill = std::uint64_t{1} << 62;

}  // namespace

Clock::Clock() : units(kUnits.of) { reset(); }

void Clock::reset() {
  open_ = 0;
  open_body_ = &track_;
  skipped_ = 0;
  sounds = own_units = 0;
  default_length_ = commands::kTrackStartLength;
  Body& track = track_;
  track.terms.clear();
  track.last = 0;
  track.units = 0;
  track.has_first = false;
  track.count = 1;
  // The track's state is set from its start.
  track.now = track.entry = track.known_entry = {commands::kTrackStartLength, kStartTempo, 0};
  pass = pass_beats = loop_start = loop_start_beats = Exact();
  loop_seen = false;
  arm();
}

// Each note of its own length goes through own_length where the next one changes more than
// the counters can say: the length it sets differs from the one in force (a body's first, taken
// from where the body begins; one that a skipped body left), or a dot waits (or may, from where
// the body begins), which the next sound takes.
void Clock::arm() {
  const State& now = open_body_->now;
  const bool each = skipped_ == 0 && (now.length != default_length_ || now.dot != 0);
  units = each ? kNoUnits : kUnits.of;
}

void Clock::add_term(Body& b, int tempo, int length, Wide amount) {
  // Mostly the term added to last.
  if (b.last < b.terms.size() && b.terms[b.last].tempo == tempo &&
      b.terms[b.last].length == length) {
    b.terms[b.last].amount = saturated(b.terms[b.last].amount + amount);
    return;
  }
  for (std::size_t i = 0; i < b.terms.size(); ++i)
    if (b.terms[i].tempo == tempo && b.terms[i].length == length) {
      b.terms[i].amount = saturated(b.terms[i].amount + amount);
      b.last = i;
      return;
    }
  b.last = b.terms.size();
  b.terms.push_back({tempo, length, saturated(amount)});
}

void Clock::add_sound(Body& b, int tempo, int length, Wide amount) {
  if (length == 0 || amount == 0) return;  // no time
  if (length == kFromEntry) return add_term(b, tempo, kFromEntry, amount);
  const std::uint64_t per = kPerLength.of[length];
  if (per == 0) return add_term(b, tempo, length, amount);
  add_in_units(b, tempo, amount * per);
}

void Clock::add_in_units(Body& b, int tempo, Wide units) {
  if (tempo == b.now.tempo)
    add_units(b, units);
  else
    add_term(b, tempo, kInUnits, units);
}

void Clock::settle() {
  if ((sounds | own_units) == 0) return;
  Body& b = *open_body_;
  // Mostly sounds at a length whose beats the units divide, no dot waiting: in one add. Below
  // 2^54 (a block's notes of their own length), and the sounds below 2^57 where there are fewer
  // than 2^20: one word holds them, below the spill.
  const int length = b.now.length;
  if ((skipped_ | static_cast<unsigned>(b.now.dot)) == 0 && length > 0 && sounds < (1u << 20)) {
    const std::uint64_t per = kPerLength.of[length];
    const std::uint64_t units = own_units + sounds * 4 * per;
    if (per != 0 && units < kUnitsSpill - b.units) {
      b.units += units;
      sounds = own_units = 0;
      return;
    }
  }
  settle_each(b);
}

// Out of line, so that settle()'s one add saves no registers.
MML2VOZ_OUT_OF_LINE
void Clock::settle_each(Body& b) {
  std::uint64_t units = own_units;
  std::uint64_t n = sounds;
  sounds = own_units = 0;
  if (skipped_) return;
  if (n != 0 && b.now.dot != 0) {
    // The first takes the dot that waits, or the one that the body may begin with.
    if (b.now.dot == kFromEntry) {
      b.has_first = true;
      b.first_tempo = b.now.tempo;
      b.first_length = b.now.length;
    } else {
      add_sound(b, b.now.tempo, b.now.length, 6);
    }
    b.now.dot = 0;
    --n;
  }
  if (n != 0) {
    const int length = b.now.length;
    if (length > 0 && kPerLength.of[length] != 0 && n < (1u << 20))
      units += n * 4 * kPerLength.of[length];
    else
      add_sound(b, b.now.tempo, length, Wide{n} * 4);
  }
  add_units(b, units);
}

void Clock::add_units(Body& b, Wide units) {
  if (units < kUnitsSpill - b.units) {
    b.units += static_cast<std::uint64_t>(units);
  } else {
    add_term(b, b.now.tempo, kInUnits, b.units + units);
    b.units = 0;
  }
}

void Clock::keep_units(Body& b) {
  if (b.units == 0) return;
  add_term(b, b.now.tempo, kInUnits, b.units);
  b.units = 0;
}

void Clock::length(std::uint8_t n) {
  settle();
  if (!skipped_) open_body_->now.length = n;
  arm();
}

void Clock::default_length(std::uint8_t n) {
  Body& b = *open_body_;
  // Mostly the own-length notes are counted (arm): the length in force is the default length,
  // no dot waits and no body is skipped. The sounds counted so far then go in at the length
  // before in one add, as settle() adds them, and the state stays as arm() leaves it.
  if (units == kUnits.of && skipped_ == 0) {
    if (n == default_length_) return;  // the sounds counted go on at it
    const std::uint64_t per = kPerLength.of[default_length_];
    const std::uint64_t in_units = own_units + sounds * 4 * per;
    if (per != 0 && sounds < (1u << 20) && in_units < kUnitsSpill - b.units) {
      b.units += in_units;
      sounds = own_units = 0;
      b.now.length = default_length_ = n;
      return;
    }
  }
  change_length(n);
}

// Out of line, so that default_length()'s one add saves no registers.
MML2VOZ_OUT_OF_LINE
void Clock::change_length(std::uint8_t n) {
  // The length in force again changes nothing: the sounds counted go on at it.
  if (n == default_length_ && open_body_->now.length == n && skipped_ == 0) return;
  default_length_ = n;
  length(n);
}

void Clock::own_length(std::uint8_t n, bool dotted) {
  // length(n), a dot where it has one, sound() and length(default_length_), at once.
  settle();
  if (!skipped_) {
    Body& b = *open_body_;
    if (dotted || b.now.dot != kFromEntry) {
      add_sound(b, b.now.tempo, n, dotted || b.now.dot == 1 ? 6 : 4);
    } else {
      b.has_first = true;
      b.first_tempo = b.now.tempo;
      b.first_length = n;
    }
    b.now.dot = 0;
    b.now.length = default_length_;
  }
  arm();
}

void Clock::dot() {
  settle();
  if (!skipped_) open_body_->now.dot = 1;
  arm();
}

void Clock::tempo(std::uint8_t n) {
  settle();
  if (skipped_ || n == 0) return;
  keep_units(*open_body_);
  open_body_->now.tempo = n;
}

void Clock::tie(std::uint8_t n) {
  // A tie takes no dot and sets nothing: the sounds counted need not be taken in first.
  if (skipped_) return;
  Body& b = *open_body_;
  // Mostly a length whose beats the units divide: add_sound's units, added at once.
  const std::uint64_t in_units = 4 * kPerLength.of[n];
  if (in_units != 0 && in_units < kUnitsSpill - b.units)
    b.units += in_units;
  else
    add_sound(b, b.now.tempo, n, 4);
}

// Out of line: a body deeper than any before it, seldom.
MML2VOZ_OUT_OF_LINE
void Clock::deepen() { nested_.emplace_back(); }

inline void Clock::push(State entry, State known, unsigned count) {  // copies: the bodies may move
  if (++open_ > nested_.size()) deepen();
  open_body_ = &nested_[open_ - 1];
  Body& b = *open_body_;
  b.terms.clear();
  b.last = 0;
  b.units = 0;
  b.now = State();
  b.entry = entry;
  b.known_entry = known;
  b.count = count;
  b.has_first = false;
}

void Clock::repeat_start(std::uint8_t n) {
  settle();
  if (skipped_ || n == 0) {
    ++skipped_;
  } else {
    const Body& outer = *open_body_;
    State known;
    known.length = outer.now.length == kFromEntry ? outer.known_entry.length : outer.now.length;
    known.tempo = outer.now.tempo == kFromEntry ? outer.known_entry.tempo : outer.now.tempo;
    known.dot = outer.now.dot == kFromEntry ? outer.known_entry.dot : outer.now.dot;
    push(outer.now, known, n);
    // The body's length is the one it begins with: each note of its own length is told (arm).
    units = kNoUnits;
    return;
  }
  arm();
}

void Clock::repeat_end() {
  settle();
  if (skipped_)
    --skipped_;
  else if (open_ > 0)  // a ']' without its '[' does nothing
    close();
  arm();
}

// Out of line, so that fold()'s one add saves no registers.
MML2VOZ_OUT_OF_LINE
void Clock::fold_each(const Body& b, const State& entry, unsigned w, Body& into) {
  if (b.units != 0) {
    const int tempo = b.now.tempo == kFromEntry ? entry.tempo : b.now.tempo;
    add_in_units(into, tempo, Wide{b.units} * w);
  }
  for (const Term& t : b.terms) {
    const int tempo = t.tempo == kFromEntry ? entry.tempo : t.tempo;
    if (t.length == kFromEntry)
      add_sound(into, tempo, entry.length, t.amount * w);
    else if (t.length == kInUnits)
      add_in_units(into, tempo, t.amount * w);
    else
      add_term(into, tempo, t.length, t.amount * w);
  }
  if (!b.has_first) return;
  const int tempo = b.first_tempo == kFromEntry ? entry.tempo : b.first_tempo;
  const int length = b.first_length == kFromEntry ? entry.length : b.first_length;
  if (entry.dot != kFromEntry) {
    add_sound(into, tempo, length, Wide{entry.dot ? 6u : 4u} * w);
  } else {  // still the dot of the body around it: its first sound (a first pass, w is 1)
    into.has_first = true;
    into.first_tempo = tempo;
    into.first_length = length;
  }
}

// Mostly a body that sets no tempo, played at the tempo of the body around it: what it holds
// is units of that tempo, or sounds of lengths whose beats the units divide, added at once
// where they stay below the spill (else false: fold_each() adds each as it is).
inline bool Clock::fold_units(const Body& b, const State& entry, unsigned w, Body& into) {
  if (b.now.tempo != kFromEntry || entry.tempo != into.now.tempo || b.terms.size() > 1)
    return false;
  Wide units = b.units;
  if (!b.terms.empty()) {
    const Term& t = b.terms[0];
    if (t.tempo != kFromEntry || t.length != kFromEntry || t.amount >> 64 != 0) return false;
    if (entry.length != 0) {
      if (entry.length < 0 || kPerLength.of[entry.length] == 0) return false;
      units += t.amount * kPerLength.of[entry.length];
    }
  }
  if (b.has_first) {
    const int length = b.first_length == kFromEntry ? entry.length : b.first_length;
    if (b.first_tempo != kFromEntry || entry.dot == kFromEntry) return false;
    if (length != 0) {
      if (length < 0 || kPerLength.of[length] == 0) return false;
      units += (entry.dot ? 6u : 4u) * kPerLength.of[length];
    }
  }
  units *= w;
  if (units >= kUnitsSpill - into.units) return false;
  into.units += static_cast<std::uint64_t>(units);
  return true;
}

inline void Clock::fold(const Body& b, const State& entry, unsigned w, Body& into) {
  if (!fold_units(b, entry, w, into)) fold_each(b, entry, w, into);
}

void Clock::close() {
  const Body& b = *open_body_;
  Body& into = body(open_ - 1);
  // Every pass but the first begins where the first ended.
  State again = b.entry;
  if (b.now.length != kFromEntry) again.length = b.now.length;
  if (b.now.tempo != kFromEntry) again.tempo = b.now.tempo;
  if (b.now.dot != kFromEntry) again.dot = b.now.dot;
  // A body that leaves the state it began with plays the same on every pass.
  if (again.length == b.entry.length && again.tempo == b.entry.tempo && again.dot == b.entry.dot) {
    fold(b, b.entry, b.count, into);
  } else {
    fold(b, b.entry, 1, into);
    if (b.count > 1) fold(b, again, b.count - 1, into);
  }
  if (again.tempo != into.now.tempo) keep_units(into);  // its units are of the tempo before
  into.now = again;
  --open_;
  open_body_ = &into;
}

void Clock::time_of(const Body& b, Exact& seconds, Exact& beats) const {
  const State& k = b.known_entry;
  // In one order, whatever order the terms came in.
  std::vector<Term> terms = b.terms;
  if (b.units != 0) terms.push_back({b.now.tempo, kInUnits, b.units});
  if (b.has_first) terms.push_back({b.first_tempo, b.first_length, Wide{k.dot ? 6u : 4u}});
  std::sort(terms.begin(), terms.end(), [](const Term& x, const Term& y) {
    return x.tempo != y.tempo ? x.tempo < y.tempo : x.length < y.length;
  });
  for (const Term& t : terms) {
    const unsigned tempo = static_cast<unsigned>(t.tempo == kFromEntry ? k.tempo : t.tempo);
    const int length = t.length == kFromEntry ? k.length : t.length;
    if (length == 0) continue;
    const Wide per = length == kInUnits ? kUnitsPerBeat : static_cast<unsigned>(length);
    // A sum of 4s and 6s, or units: each 4 is 4/n beats.
    beats = add(beats, normal(t.amount, per));
    seconds = add(seconds, normal(t.amount * 60, per * tempo));
  }
}

void Clock::time_so_far(Exact& seconds, Exact& beats) const {
  seconds = beats = Exact();
  for (std::size_t i = 0; i <= open_; ++i) time_of(body(i), seconds, beats);
}

void Clock::loop_point() {
  settle();
  if (!skipped_ && !loop_seen) {
    loop_seen = true;
    time_so_far(loop_start, loop_start_beats);
  }
  arm();
}

void Clock::end() {
  settle();
  skipped_ = 0;  // a body repeated 0 times that the end closes
  while (open_ > 0) close();
  time_so_far(pass, pass_beats);
  arm();
}

Cursor::Cursor(const Track& track, std::uint64_t passes, std::uint64_t steps)
    : track_(track), passes_(passes), budget_(steps) {}

}  // namespace model
}  // namespace mml2voz
