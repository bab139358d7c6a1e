// The preview's model of what a song's data says: the items that the converter writes, read in
// order as a simple sound chip would read them, with exact times. It is a preview, the same on
// every platform, never a claim about one driver's sound. What each command's items do stands in
// one table beside the command table (model_table.h); the timing and the player read it.
#ifndef MML2VOZ_MODEL_H
#define MML2VOZ_MODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "mml2voz.h"
#include "model_table.h"

namespace mml2voz {
namespace model {

// The most items a track's cursor steps through in one pass: a body repeated inside repeated
// bodies can take more steps than any song needs; the track stops there.
constexpr std::uint64_t kStepBudget = std::uint64_t{1} << 24;

// An exact non-negative time, in seconds or beats: a fraction kept in lowest terms. A sum whose
// denominator would pass kMaxDenominator is rounded down to whole kFineDenominator parts (a
// 2^32th of a sample); a value past kLongest stands at kLongest.
__extension__ typedef unsigned __int128 Wide;

struct Exact {
  Wide num = 0;
  std::uint64_t den = 1;
};

constexpr std::uint64_t kMaxDenominator = std::uint64_t{1} << 62;
constexpr std::uint64_t kFineDenominator = std::uint64_t{44100} << 32;
constexpr std::uint64_t kLongest = std::uint64_t{1} << 40;

// num / den in lowest terms, rounded down to fine parts where the denominator would be too
// large, and held at kLongest.
Exact normal(Wide num, Wide den);
Exact add(Exact a, Exact b);
Exact sub(Exact a, Exact b);                   // a - b, 0 where b is the larger
Exact scale(Exact a, unsigned p, unsigned q);  // a * p / q
bool less(Exact a, Exact b);
inline bool equal(Exact a, Exact b) { return a.num == b.num && a.den == b.den; }
std::uint64_t floor_samples(Exact seconds);  // floor(seconds x 44100)
double to_double(Exact a);                   // for printing only

constexpr unsigned kSampleRate = 44100;

// Every track begins at this tempo (beats per minute).
constexpr unsigned kStartTempo = 120;
// The units in which the clock counts beats: every length made of the primes up to 13 (but for
// 121, 169 and 242) divides them.
constexpr std::uint64_t kUnitsPerBeat = std::uint64_t{128} * 243 * 125 * 49 * 11 * 13;

// Times the first pass of a track as its items come, in order, keeping none of them: what it
// counts of the sounds are whole numbers by length and tempo, turned into exact times only at
// the loop point and at the end (a handful of fractions a track). A body repeated n times is
// its first pass and n - 1 passes from the state that the first leaves, which every further
// pass leaves too (a length, tempo or dot that the body sets, or else the one it began with).
// What a body's time depends on of the state it begins with is held as such until it closes.
// The times are the model's own: analyse() times every track with it, and the -w loop counts
// its notes into `sounds` and `own_units` in place of calling sound() and own_length().
class Clock {
 public:
  Clock();
  // It points into itself (the open body).
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  void reset();  // for the next track

  // The items, as the model reads them.
  void sound() { ++sounds; }  // a note, rest or hit at the current length
  void length(std::uint8_t n);
  void dot();
  void tempo(std::uint8_t n);
  void tie(std::uint8_t n);
  void repeat_start(std::uint8_t n);
  void repeat_end();
  void loop_point();  // the track's first loop point
  void end();         // the track's end: the bodies still open close

  // The converter's view of the same: its default length `n` (an 'l' command, which writes the
  // length item n), and a note of its own length n, its dot, and the default length behind it.
  void default_length(std::uint8_t n);
  void own_length(std::uint8_t n, bool dotted);
  // Takes what the counters hold into the times so far (at any point between two items).
  void settle();

  // Sounds at the current length since the last item, and notes of their own length, counted
  // by the units of their beats (kUnitsPerBeat), as `units` gives them by the key of their
  // digits (digits_key) x 2 + dot: where it gives 0 (a length whose beats the units do not
  // divide, no time, or while each such note is to be told) the note goes through own_length.
  std::uint64_t sounds = 0;
  std::uint64_t own_units = 0;
  const std::uint64_t* units;

  // After end(): the length of the pass, where the loop point was first reached, and whether
  // it was.
  Exact pass, pass_beats, loop_start, loop_start_beats;
  bool loop_seen = false;

 private:
  // A state's length, tempo or dot, each either set (0 to 255; a tempo 1 to 255; 0 or 1) or
  // the one that the body began with (kFromEntry).
  static constexpr int kFromEntry = -1;
  struct State {
    int length = kFromEntry, tempo = kFromEntry, dot = kFromEntry;
  };
  // Beats at a tempo: `amount` is the sum of 4 (6 dotted) over sounds of the length `length`
  // (kFromEntry: the body's first length), or, for kInUnits, their beats in units.
  static constexpr int kInUnits = 256;
  struct Term {
    int tempo, length;
    Wide amount;
  };
  struct Body {
    std::vector<Term> terms;
    std::size_t last = 0;     // the term added to last
    std::uint64_t units = 0;  // of the term of the current tempo in units, not in `terms` yet
    State now;                // in the body's own terms
    State entry;              // what it began with, in the terms of the body around it
    State known_entry;        // the same, as played on the first pass: all set
    unsigned count = 1;       // its passes
    // The body's first sound, where it takes the dot that the body begins with.
    bool has_first = false;
    int first_tempo = kFromEntry, first_length = kFromEntry;
  };
  void push(State entry, State known, unsigned count);
  void deepen();  // room for one more open body
  void close();
  void change_length(std::uint8_t n);  // default_length() where it takes more than one add
  void settle_each(Body& b);           // settle() where it takes more than one add
  void add_sound(Body& b, int tempo, int length, Wide amount);  // a sum of 4s and 6s at a length
  void add_term(Body& b, int tempo, int length, Wide amount);
  void keep_units(Body& b);             // b.units into its terms
  void add_units(Body& b, Wide units);  // at b's current tempo
  void add_in_units(Body& b, int tempo, Wide units);
  // b's terms played from `entry` (in the terms of the body `into`), w times, into `into`: in
  // one add (fold_units), or else term by term (fold_each).
  void fold(const Body& b, const State& entry, unsigned w, Body& into);
  bool fold_units(const Body& b, const State& entry, unsigned w, Body& into);
  void fold_each(const Body& b, const State& entry, unsigned w, Body& into);
  // The time of what b holds, played from its first-pass entry.
  void time_of(const Body& b, Exact& seconds, Exact& beats) const;
  void time_so_far(Exact& seconds, Exact& beats) const;
  void arm();

  // The track's body, and the bodies open in it (as many as have been open at once, kept for
  // their room): a clock that meets no '[' allocates nothing.
  Body track_;
  std::vector<Body> nested_;
  Body& body(std::size_t i) { return i == 0 ? track_ : nested_[i - 1]; }
  const Body& body(std::size_t i) const { return i == 0 ? track_ : nested_[i - 1]; }
  std::size_t open_ = 0;       // the innermost open body
  Body* open_body_ = &track_;  // body(open_)
  std::uint64_t skipped_ = 0;  // within a body repeated 0 times: its '[' and those inside it
  std::uint8_t default_length_ = 4;
};

// A note's own length as the -w loop reads its digits, without making a number of them: the
// byte of one digit, ten times the first digit's byte and the second's, or the number of three
// digits and kDigitsKeyBase (which ten times '0' and '0' make too).
constexpr unsigned kDigitsKeyBase = 10u * '0' + '0';
constexpr unsigned kDigitsKeys = kDigitsKeyBase + 1000;
// The length (its low 8 bits) that a key stands for.
constexpr unsigned length_of_key(unsigned key) {
  return (key >= kDigitsKeyBase ? key - kDigitsKeyBase : key - '0') & 0xFFu;
}

// One item of a track: its effect, its number (its low 8 bits) or a note's semitone, and the
// input offset of the command that wrote it.
struct Item {
  Effect effect = Effect::kNothing;
  std::uint8_t value = 0;
  std::uint64_t offset = 0;
  std::uint32_t match = 0;  // a repeat start's: the index of its repeat end, or the items' count
};

// A note, rest or hit as written, with where it first starts (on the first pass).
struct Note {
  std::uint64_t offset = 0;  // input offset of its command
  Effect kind = Effect::kPitch;
  bool reached = false;  // false: never played on the first pass (a body repeated 0 times)
  Exact start;           // seconds from the track's start
  Exact start_beat;      // beats from the track's start
  int pitch = 0;         // semitones from C0 (kPitch), as played first
};

struct Track {
  std::uint64_t number = 0;
  std::vector<Item> items;
  bool footer_loops = false;  // the footer says the track loops
  bool loops = false;         // and it does: its loop point is reached and lasts more than no time
  bool complete = true;  // its notes placed to its end (false: it took more steps than allowed)
  std::uint64_t steps = kStepBudget;     // the steps its notes were placed as far as
  Exact length, length_beats;            // of the first pass
  Exact loop_start, loop_start_beats;    // where the loop point is first reached
  Exact loop_length, loop_length_beats;  // from there to the end of the first pass
  std::vector<Note> notes;               // in input order
};

struct Song {
  std::vector<Track> tracks;
};

// The song as the converter reads it with the options' -r and -c: its items, track by track,
// read from the converter's own record of every command, and the times of the first pass (by
// the clock), with where each note first starts as far as `steps` items of each track.
Song analyse(std::string_view text, const Options& options, std::uint64_t steps = kStepBudget);

// A note, rest or hit as played: from `start` to `end` (its ties included); it sounds up to
// `sounding`.
struct Sound {
  Effect kind = Effect::kRest;
  Exact start, end, sounding;
  int pitch = 0;            // semitones from C0
  unsigned quantize = 8;    // it sounds for quantize/8 of its length
  unsigned volume_num = 1;  // amplitude volume_num / volume_den
  unsigned volume_den = 1;
};

// Plays one track item by item, from its start: every state but the repeats carries at a
// loop-back.
class Cursor {
 public:
  // Stops at the loop point when `passes` is 0, at the end of pass `passes` of a looping
  // track's loop (the first included), or at the end of a track that does not loop.
  Cursor(const Track& track, std::uint64_t passes, std::uint64_t steps = kStepBudget);
  // Where each note, rest or hit first starts is written into these (the track's own).
  void record(std::vector<Note>* notes) { notes_ = notes; }
  // The next sound, its ties taken in; false at the stop.
  bool next(Sound& sound);
  Exact now() const { return time_; }
  Exact beats() const { return beats_; }
  bool loop_seen() const { return loop_seen_; }
  Exact loop_time() const { return loop_time_; }
  Exact loop_beats() const { return loop_beats_; }
  bool out_of_steps() const { return out_of_steps_; }

 private:
  struct Repeat {
    std::size_t body;
    unsigned left;
  };
  static constexpr std::uint32_t kNoNote = ~std::uint32_t{0};
  // Each goes one item on; false at the stop.
  bool step();
  bool apply(const Item& item);
  // Behind the last item: an unclosed body closes, or the pass ends.
  bool end_of_items();
  bool reach_loop_point();
  // The innermost body plays again, or closes when it has no repeats left.
  void close_body();
  void tie(unsigned length);
  void begin(Effect kind, std::uint8_t semitone, std::uint32_t note);
  Exact length_of(unsigned length, bool dotted, bool in_beats) const;
  Sound finished(const Sound& s) const;

  const Track& track_;
  std::uint64_t passes_;
  std::vector<Note>* notes_ = nullptr;
  std::uint32_t recording_ = kNoNote;  // the note begun last, when it is recorded
  std::size_t at_ = 0, loop_at_ = 0;
  std::uint64_t ends_ = 0;  // times the track's end was reached
  std::uint64_t steps_ = 0, budget_;
  unsigned length_ = commands::kTrackStartLength, tempo_ = kStartTempo, quantize_ = 8,
           volume_num_ = 1, volume_den_ = 1;
  long long octave_ = 4;
  bool dot_ = false, accidental_open_ = false, stopped_ = false, out_of_steps_ = false;
  bool loop_seen_ = false;
  std::vector<Repeat> repeats_;
  Exact time_, beats_, pass_start_, loop_time_, loop_beats_;
  bool have_pending_ = false, have_ready_ = false;
  Sound pending_, ready_;
};

// Text for the programs beside the converter (the player's --timing, the language server).
// A time to thousandths, rounded: "6.818"; the trailing zeros dropped unless `keep_zeros`.
std::string decimal(Exact a, bool keep_zeros);
// Beats as a count of them: "1 beat", "15 beats", "1.5 beats".
std::string beats_text(Exact beats);
// A track's length, and its loop where it loops, in beats and seconds (of the first pass):
// "15 beats, 6.818 s; loop from 0 beats, 0.000 s, one pass 15 beats, 6.818 s", "...; no loop".
std::string timing_text(const Track& track);
// A pitch in semitones from C0 as MML names it, with its octave ("A4", "C#5"), and its
// frequency ("440 Hz", "261.626 Hz"; "silent" under 16 Hz and over 16 kHz).
std::string pitch_text(int pitch);
// The note, rest or hit of `track` whose command begins at input offset `offset`, or nullptr.
const Note* note_at(const Track& track, std::uint64_t offset);

// The increment per sample of a 32-bit phase for a pitch in semitones from C0; 0 where the
// pitch lies under 16 Hz or over 16 kHz (silent).
std::uint32_t phase_increment(int pitch);

}  // namespace model
}  // namespace mml2voz

#endif
