// The model: the converter's items read track by track, exact times, and a cursor that plays a
// track item by item.
#include "model.h"

#include <algorithm>
#include <string>

#include "query.h"

namespace mml2voz {
namespace model {

namespace {

Wide gcd(Wide a, Wide b) {
  while (b != 0) {
    const Wide t = a % b;
    a = b;
    b = t;
  }
  return a;
}

const Exact kLongestTime{kLongest, 1};

// num / den in lowest terms, den at most 2^66: rounded down to fine parts where the denominator
// stays above kMaxDenominator, and held at kLongest.
Exact normal(Wide num, Wide den) {
  if (num / den >= kLongest) return kLongestTime;
  const Wide g = gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  if (den > kMaxDenominator) {
    const Wide whole = num / den, part = num % den;
    num = whole * kFineDenominator + part * kFineDenominator / den;
    den = kFineDenominator;
    const Wide h = gcd(num, den);
    if (h > 1) {
      num /= h;
      den /= h;
    }
  }
  return {num, static_cast<std::uint64_t>(den)};
}

// a over kFineDenominator, what falls between two parts dropped.
Exact in_fine_parts(Exact a) {
  const Wide whole = a.num / a.den, part = a.num % a.den;
  return {whole * kFineDenominator + part * kFineDenominator / a.den, kFineDenominator};
}

// a and b over one denominator, rounded to fine parts where their common one is too large.
void over_common_denominator(Exact& a, Exact& b, Wide& den) {
  const std::uint64_t g = static_cast<std::uint64_t>(gcd(a.den, b.den));
  const std::uint64_t ka = b.den / g;  // a's factor
  if (a.den / g > kMaxDenominator / b.den) {
    a = in_fine_parts(a);
    b = in_fine_parts(b);
    den = kFineDenominator;
    return;
  }
  den = Wide{a.den} * ka;
  a.num *= ka;
  b.num *= static_cast<std::uint64_t>(den / b.den);
}

}  // namespace

Exact add(Exact a, Exact b) {
  Wide den;
  over_common_denominator(a, b, den);
  return normal(a.num + b.num, den);
}

Exact sub(Exact a, Exact b) {
  if (!less(b, a)) return Exact();
  Wide den;
  over_common_denominator(a, b, den);
  return normal(a.num - b.num, den);
}

Exact scale(Exact a, unsigned p, unsigned q) { return normal(a.num * p, Wide{a.den} * q); }

bool less(Exact a, Exact b) {
  const Wide wa = a.num / a.den, wb = b.num / b.den;
  if (wa != wb) return wa < wb;
  return (a.num % a.den) * b.den < (b.num % b.den) * a.den;
}

std::uint64_t floor_samples(Exact seconds) {
  return static_cast<std::uint64_t>(seconds.num * kSampleRate / seconds.den);
}

double to_double(Exact a) {
  return static_cast<double>(a.num / a.den) +
         static_cast<double>(a.num % a.den) / static_cast<double>(a.den);
}

// Phase increments of the octave 9 (C9 to B9, MML o9, A9 = 14,080 Hz) with 16 bits more than
// a 32-bit phase holds: 2^48 f / 44,100, equal temperament from A4 = 440 Hz. Lower octaves
// halve them.
constexpr std::uint64_t kTopOctave[12] = {
    53435682467046u, 56613133495738u, 59979525594770u, 63546093784838u,
    67324741155730u, 71328078591788u, 75569466859559u, 80063061198111u,
    84823858560828u, 89867747666350u, 95211562025692u, 100873136122521u,
};

// C0 (16.35 Hz) is the lowest pitch at or above 16 Hz, B9 (15,804 Hz) the highest at or under
// 16 kHz.
std::uint32_t phase_increment(int pitch) {
  if (pitch < 0 || pitch >= 120) return 0;
  const int octave = pitch / 12;
  return static_cast<std::uint32_t>(kTopOctave[pitch % 12] >> (16 + 9 - octave));
}

std::string decimal(Exact a, bool keep_zeros) {
  const Wide thousandths = (a.num * 2000 + a.den) / (Wide{a.den} * 2);
  const std::string whole = std::to_string(static_cast<std::uint64_t>(thousandths / 1000));
  std::string part = std::to_string(static_cast<unsigned>(thousandths % 1000));
  part.insert(0, 3 - part.size(), '0');
  if (!keep_zeros) {
    while (!part.empty() && part.back() == '0') part.pop_back();
    if (part.empty()) return whole;
  }
  return whole + "." + part;
}

std::string beats_text(Exact beats) {
  const std::string shown = decimal(beats, false);
  return shown + (shown == "1" ? " beat" : " beats");
}

namespace {

std::string beats_and_seconds(Exact beats, Exact seconds) {
  return beats_text(beats) + ", " + decimal(seconds, true) + " s";
}

}  // namespace

std::string timing_text(const Track& t) {
  std::string out = beats_and_seconds(t.length_beats, t.length);
  if (t.loops)
    out += "; loop from " + beats_and_seconds(t.loop_start_beats, t.loop_start) + ", one pass " +
           beats_and_seconds(t.loop_length_beats, t.loop_length);
  else
    out += "; no loop";
  if (!t.complete) out += " (played as far as " + std::to_string(t.steps) + " steps)";
  return out;
}

std::string pitch_text(int pitch) {
  static const char* const kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
  const int octave = pitch >= 0 ? pitch / 12 : -((11 - pitch) / 12);
  const std::string name = kNames[pitch - octave * 12] + std::to_string(octave);
  if (phase_increment(pitch) == 0) return name + ", silent";
  // The frequency of the phase table: 2^48 f / 44,100 in the octave 9, halved per octave.
  const Wide millihertz =
      (Wide{kTopOctave[pitch % 12]} * kSampleRate * 1000 + (Wide{1} << (47 + 9 - octave))) >>
      (48 + 9 - octave);
  return name + ", " + decimal(Exact{millihertz, 1000}, false) + " Hz";
}

const Note* note_at(const Track& track, std::uint64_t offset) {
  const auto n =
      std::lower_bound(track.notes.begin(), track.notes.end(), offset,
                       [](const Note& note, std::uint64_t o) { return note.offset < o; });
  return n != track.notes.end() && n->offset == offset ? &*n : nullptr;
}

namespace {

// One item text of query::items_of: quoted runs and decimal numbers, separated by commas.
void read_items(const std::string& text, std::uint64_t offset, Track& track) {
  std::vector<Item>& items = track.items;
  bool number_is_theirs = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        Item item;
        item.effect = kByItem.effect[u];
        item.value = static_cast<std::uint8_t>(kByItem.semitone[u]);
        item.offset = offset;
        items.push_back(item);
        number_is_theirs = takes_number(item.effect);
      }
      ++i;
    } else if (c == '-' || commands::is_digit(static_cast<unsigned char>(c))) {
      const bool negative = c == '-';
      unsigned long n = 0;
      for (i += negative;
           i < text.size() && commands::is_digit(static_cast<unsigned char>(text[i])); ++i)
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
      if (negative) continue;  // the footer's end marker
      // The assembler stores a number's low 8 bits.
      const std::uint8_t low = static_cast<std::uint8_t>(n & 0xFF);
      if (number_is_theirs) {
        items.back().value = low;
      } else {
        Item item;
        item.effect = Effect::kLength;
        item.value = low;
        item.offset = offset;
        items.push_back(item);
      }
      number_is_theirs = false;
    } else {
      ++i;
    }
  }
}

// Each repeat start's repeat end; an unclosed one is closed by the track's end. Each note's
// place among the notes.
void link_repeats_and_notes(Track& track) {
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < track.items.size(); ++i) {
    Item& item = track.items[i];
    switch (item.effect) {
      case Effect::kRepeatStart:
        item.match = static_cast<std::uint32_t>(track.items.size());
        open.push_back(i);
        break;
      case Effect::kRepeatEnd:
        if (!open.empty()) {
          track.items[open.back()].match = static_cast<std::uint32_t>(i);
          open.pop_back();
        }
        break;
      case Effect::kPitch:
      case Effect::kRest:
      case Effect::kNoise: {
        item.match = static_cast<std::uint32_t>(track.notes.size());
        Note note;
        note.offset = item.offset;
        note.kind = item.effect;
        track.notes.push_back(note);
        break;
      }
      default: break;
    }
  }
}

// The items' times, by the clock: the length of the first pass and its loop.
void time_items(Track& track) {
  Clock clock;
  for (const Item& item : track.items) {
    switch (item.effect) {
      case Effect::kPitch:
      case Effect::kRest:
      case Effect::kNoise: clock.sound(); break;
      case Effect::kDot: clock.dot(); break;
      case Effect::kLength: clock.length(item.value); break;
      case Effect::kTempo: clock.tempo(item.value); break;
      case Effect::kTie: clock.tie(item.value); break;
      case Effect::kRepeatStart: clock.repeat_start(item.value); break;
      case Effect::kRepeatEnd: clock.repeat_end(); break;
      case Effect::kLoopPoint: clock.loop_point(); break;
      default: break;
    }
  }
  clock.end();
  track.length = clock.pass;
  track.length_beats = clock.pass_beats;
  if (clock.loop_seen) {
    track.loop_start = clock.loop_start;
    track.loop_start_beats = clock.loop_start_beats;
    track.loop_length = sub(track.length, track.loop_start);
    track.loop_length_beats = sub(track.length_beats, track.loop_start_beats);
    track.loops = track.footer_loops && less(Exact(), track.loop_length);
  }
}

// Plays the first pass and records where each note first starts, as far as `steps` items.
void place_notes(Track& track, std::uint64_t steps) {
  track.steps = steps;
  Cursor cursor(track, 1, steps);
  cursor.record(&track.notes);
  Sound sound;
  while (cursor.next(sound)) {
  }
  track.complete = !cursor.out_of_steps();
}

}  // namespace

Song analyse(std::string_view text, const Options& options, std::uint64_t steps) {
  Song song;
  const query::Song record = query::inspect(text, options);
  std::vector<bool> ended;
  for (const query::Command& command : record.commands) {
    if (command.kind == query::ByteClass::kLineEnd ||
        command.kind == query::ByteClass::kCommentStart)
      continue;
    while (song.tracks.size() <= command.track) {
      song.tracks.emplace_back();
      song.tracks.back().number = song.tracks.size() - 1;
      ended.push_back(false);
    }
    Track& track = song.tracks[command.track];
    const std::string items = query::items_of(text, options, command);
    if (command.kind == query::ByteClass::kTrackEnd) {
      track.footer_loops = items.find(')') != std::string::npos;
      ended[command.track] = true;
      continue;
    }
    read_items(items, command.offset, track);
  }
  // A last track that the input ends in without its ';' and without an item is none.
  if (!song.tracks.empty() && !ended.back() && song.tracks.back().items.empty())
    song.tracks.pop_back();
  for (Track& track : song.tracks) {
    link_repeats_and_notes(track);
    time_items(track);
    place_notes(track, steps);
  }
  return song;
}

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
  if (skipped_ == 0 && b.now.dot == 0 && length > 0 && sounds < (1u << 20)) {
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
#if defined(__GNUC__)
__attribute__((noinline))
#endif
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
  if (!skipped_) add_sound(*open_body_, open_body_->now.tempo, n, 4);
}

// Out of line: a body deeper than any before it, seldom.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void Clock::deepen() {
  nested_.emplace_back();
}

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

void Clock::fold(const Body& b, const State& entry, unsigned w, Body& into) {
  if (fold_units(b, entry, w, into)) return;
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
// where they stay below the spill (else false: fold() adds each as it is).
bool Clock::fold_units(const Body& b, const State& entry, unsigned w, Body& into) {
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

Exact Cursor::length_of(unsigned length, bool dotted, bool in_beats) const {
  if (length == 0) return Exact();
  // A length n lasts 4/n beats, a beat 60/tempo seconds.
  const unsigned beats = dotted ? 6 : 4;
  if (in_beats) return normal(beats, length);
  return normal(Wide{beats} * 60, Wide{length} * tempo_);
}

Sound Cursor::finished(const Sound& s) const {
  Sound out = s;
  out.sounding = add(s.start, scale(sub(s.end, s.start), s.quantize, 8));
  return out;
}

void Cursor::begin(Effect kind, std::uint8_t semitone, std::uint32_t note) {
  if (have_pending_) {
    ready_ = finished(pending_);
    have_ready_ = true;
  }
  const bool dotted = dot_;
  dot_ = false;
  Sound& s = pending_;
  s = Sound();
  s.kind = kind;
  s.start = time_;
  s.end = time_ = add(time_, length_of(length_, dotted, false));
  const Exact beat = beats_;
  beats_ = add(beats_, length_of(length_, dotted, true));
  s.pitch =
      static_cast<int>(std::max<long long>(-1, std::min<long long>(octave_ * 12 + semitone, 1000)));
  s.quantize = quantize_;
  s.volume_num = volume_num_;
  s.volume_den = volume_den_;
  have_pending_ = true;
  accidental_open_ = kind == Effect::kPitch;
  recording_ = kNoNote;
  if (notes_ && note < notes_->size() && !(*notes_)[note].reached) {
    recording_ = note;
    Note& n = (*notes_)[note];
    n.reached = true;
    n.start = s.start;
    n.start_beat = beat;
    n.pitch = s.pitch;
  }
}

void Cursor::close_body() {
  Repeat& r = repeats_.back();
  if (r.left > 0) {
    --r.left;
    at_ = r.body;
  } else {
    repeats_.pop_back();
  }
}

bool Cursor::end_of_items() {
  // An unclosed body closes here.
  if (!repeats_.empty()) {
    close_body();
    return true;
  }
  ++ends_;
  dot_ = false;  // a dot that nothing took is dropped
  // A pass of the loop that took no time would go round for ever.
  if (!track_.loops || ends_ >= passes_ || !less(pass_start_, time_)) {
    stopped_ = true;
    return false;
  }
  pass_start_ = time_;
  steps_ = 0;  // the budget is a pass's
  at_ = loop_at_ + 1;
  repeats_.clear();
  return true;
}

bool Cursor::reach_loop_point() {
  if (loop_seen_) return true;
  loop_seen_ = true;
  loop_at_ = at_ - 1;
  loop_time_ = pass_start_ = time_;
  loop_beats_ = beats_;
  if (passes_ == 0 && track_.loops) {
    stopped_ = true;
    return false;
  }
  return true;
}

void Cursor::tie(unsigned length) {
  // A rest where the track has nothing to tie to yet; a tie takes no dot.
  if (!have_pending_) {
    const bool dot = dot_;
    const unsigned own_length = length_;
    length_ = 0;
    begin(Effect::kRest, 0, kNoNote);
    length_ = own_length;
    dot_ = dot;
    accidental_open_ = false;
  }
  const Exact d = length_of(length, false, false);
  pending_.end = time_ = add(time_, d);
  beats_ = add(beats_, length_of(length, false, true));
}

bool Cursor::apply(const Item& item) {
  if (item.effect != Effect::kSharp && item.effect != Effect::kFlat) accidental_open_ = false;
  switch (item.effect) {
    case Effect::kPitch:
    case Effect::kRest:
    case Effect::kNoise: begin(item.effect, item.value, item.match); break;
    case Effect::kSharp:
    case Effect::kFlat:
      if (accidental_open_) {
        pending_.pitch += item.effect == Effect::kSharp ? 1 : -1;
        if (recording_ != kNoNote) (*notes_)[recording_].pitch = pending_.pitch;
      }
      break;
    case Effect::kDot: dot_ = true; break;
    case Effect::kLength: length_ = item.value; break;
    case Effect::kOctave: octave_ = item.value + 1; break;
    case Effect::kOctaveUp: octave_ = std::min<long long>(octave_ + 1, 1 << 20); break;
    case Effect::kOctaveDown: octave_ = std::max<long long>(octave_ - 1, -(1 << 20)); break;
    case Effect::kTempo:
      if (item.value != 0) tempo_ = item.value;
      break;
    case Effect::kVolume:
      volume_den_ = track_.number <= commands::kLastScaledTrack ? 120 : 15;
      volume_num_ = std::min<unsigned>(item.value, volume_den_);
      break;
    case Effect::kQuantize: quantize_ = std::min<unsigned>(item.value, 8); break;
    case Effect::kRepeatStart: {
      const std::size_t items = track_.items.size();
      if (item.value == 0) {
        at_ = item.match < items ? item.match + 1 : items;
      } else {
        repeats_.push_back({at_, item.value - 1u});
      }
      break;
    }
    case Effect::kRepeatEnd:
      if (!repeats_.empty()) close_body();
      break;
    case Effect::kLoopPoint: return reach_loop_point();
    case Effect::kTie: tie(item.value); break;
    default: break;
  }
  return true;
}

bool Cursor::step() {
  if (stopped_) return false;
  if (++steps_ > budget_) {
    out_of_steps_ = true;
    stopped_ = true;
    return false;
  }
  if (at_ >= track_.items.size()) return end_of_items();
  return apply(track_.items[at_++]);
}

bool Cursor::next(Sound& sound) {
  while (!have_ready_) {
    if (!step()) {
      if (!have_pending_) return false;
      sound = finished(pending_);
      have_pending_ = false;
      return true;
    }
  }
  sound = ready_;
  have_ready_ = false;
  return true;
}

}  // namespace model
}  // namespace mml2voz
