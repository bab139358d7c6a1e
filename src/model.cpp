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
