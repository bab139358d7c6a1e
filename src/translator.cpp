// The MML translator: the one loop that every byte of the input goes through, driven by the
// command table (commands.h), plain, with the hooks of -w, and for the query of the language
// server. It says which items each command writes; the writer spells them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "commands.h"
#include "compiler_hints.h"
#include "conversion.h"
#include "model_table.h"
#include "translator_comments.h"
#include "translator_pieces.h"
#include "translator_table.h"
#include "warnings.h"
#include "writer.h"

namespace mml2voz {
namespace translator {
namespace {

// How the loop runs: plain, with the hooks of -w, or with those and a record of every command
// (query::inspect).
enum Mode { kPlain, kWarn, kInspect };

// What the item that byte c writes on the track means to a player: the model's table.
model::Effect effect_of(const Translator& t, int c) {
  return model::kByItem.effect[static_cast<unsigned char>(t.letters[c])];
}

// -w's clock of the drift warnings counts the notes as the model's sounds, and meets every other
// item that times a track where -w has a hook: a dot and a ']' where it warns of them, the
// others as commands of their own (values, loop points, track ends).
constexpr bool items_timed_as_the_model_times_them() {
  for (int c = 0; c < 256; ++c)
    for (int noise = 0; noise < 2; ++noise)
      for (int reverse = 0; reverse < 2; ++reverse) {
        if (!kClass.item[c]) continue;
        const model::Effect e =
            model::kByItem.effect[static_cast<unsigned char>(kClass.letter[noise][reverse][c])];
        const bool sound =
            e == model::Effect::kPitch || e == model::Effect::kRest || e == model::Effect::kNoise;
        if (sound != kClass.note[c]) return false;
        if (e == model::Effect::kDot && c != kClass.dot) return false;
        if (e == model::Effect::kLength || e == model::Effect::kTempo || e == model::Effect::kTie ||
            e == model::Effect::kRepeatStart || e == model::Effect::kLoopPoint ||
            e == model::Effect::kTrackEnd)
          return false;
      }
  return true;
}
static_assert(items_timed_as_the_model_times_them(), "-w times the items as the model does");

// The rules that depend on the track, renewed at each track end; -w's (and the query's) table
// of the items it warns of only where they run.
template <Mode M>
void set_track_rules(Conversion& s) {
  Translator& t = s.translator;
  const bool noise = commands::is_noise_track(t.track);
  std::memcpy(t.letters, kClass.letter[noise][s.options.reverse], sizeof t.letters);
  t.volume_shift = t.track <= commands::kLastScaledTrack ? 3 : 0;
  if (M == kPlain) return;
  Warnings& w = s.warnings;
  for (int c = 0; c < 256; ++c) {
    w.warned_items[c] = c == kClass.dot                         ? kLoneDot
                        : noise && kClass.rest_on_tonal_only[c] ? kNoiseNote
                        : kClass.item[c] && effect_of(t, c) == model::Effect::kRepeatEnd
                            ? kRepeatEnd
                            : kNoItemWarning;
    w.unwarned_items[c] = kClass.item[c] && !w.warned_items[c];
  }
}

// -w: the item at `at` is one that it says something of (see set_track_rules). A note's own
// dot is taken with it and never comes here.
void warn_item(Conversion& s, const unsigned char* at) {
  if (s.warnings.warned_items[*at] == kLoneDot)
    warnings::lone_dot(s, at);
  else if (s.warnings.warned_items[*at] == kRepeatEnd)
    warnings::repeat_end(s, at);
  else
    warnings::noise_note(s, at, s.translator.letters[*at], kClass.rest);
}

// The loop's state, in registers while the pieces below are compiled into it.
struct Loop {
  const unsigned char* p;      // the next byte
  const unsigned char* e;      // behind the input's bytes in the block
  const unsigned char* limit;  // the first place where a command may not begin (see limit_of)
  const unsigned char* check;  // where the stretch ends (see refresh)
  writer::Cursor out;          // the writer's line state and its next free byte
  writer::NumberText deflen;   // the default length's text, which notes with a length restore
};

// The two bytes where the next command begins (with the blank before it, if any), which the loop
// loads behind each command. A note without a length has loaded the first already: loaded again,
// behind the step over the accidental, it stood on the chain of the reader's position, which
// every command waits for.
struct Ahead {
  std::size_t first, second;
};

MML2VOZ_INLINE Ahead ahead_at(const unsigned char* p) { return {p[0], p[1]}; }

// The first place in the block where a command may not begin: kLookAhead bytes must follow it,
// but in the input's last bytes (kTail), which end marks follow.
template <bool kTail>
const unsigned char* limit_of(const Reader& in) {
  if (kTail) return in.buf + in.end;
  return in.buf + (in.end >= kLookAhead ? in.end - kLookAhead + 1 : 0);
}

// In the input's last bytes (kTail), a command has read the byte at q as a reader going byte
// by byte would: at the end of the input, the run ends there (and a read error that ended it
// is reported there). Each of a command's reads below says so.
template <bool kTail>
MML2VOZ_INLINE void look(Conversion& s, const Loop& L, const unsigned char* q) {
  if (kTail && q >= L.e) reader::met_end(s);
}

// The digits from p on, as a reader going byte by byte looks at them: up to the byte behind
// them, but no further than the last digit that a number takes.
template <bool kTail>
MML2VOZ_INLINE void looked_at_digits(Conversion& s, const Loop& L, const unsigned char* p,
                                     unsigned n) {
  look<kTail>(s, L, p + (n < commands::kDigitsRead ? n : commands::kDigitsRead - 1));
}

template <bool kTail>
MML2VOZ_INLINE unsigned read_digits(Conversion& s, const Loop& L, const unsigned char* p,
                                    unsigned& value) {
  const unsigned n = digits(p, value);
  looked_at_digits<kTail>(s, L, p, n);
  return n;
}

// The last number read, made of a note's length where the plain loop left it as digits.
MML2VOZ_INLINE int last_number(Conversion& s) {
  Translator& t = s.translator;
  if (t.last_length) {
    unsigned v = 0;
    digits(t.last_length, v);
    t.last_number = static_cast<int>(v);
    t.last_length = nullptr;
  }
  return t.last_number;
}

// -w: the command at `letter` writes a number item of `written`, which a .db byte holds only
// up to writer::kLargestByte.
template <Mode M>
MML2VOZ_INLINE void check_byte(Conversion& s, const unsigned char* letter, int written) {
  if (M != kPlain && MML2VOZ_SELDOM(writer::item_value(written) > writer::kLargestByte))
    warnings::large_number(s, letter, writer::item_value(written));
}

// The query records each command: where it begins, and in what state.
void record_begin(Conversion& s, const unsigned char* at, unsigned c) {
  const Translator& t = s.translator;
  query::Command& record = s.inspection.open;
  record.offset = s.reader.offset + static_cast<std::uint64_t>(at - s.reader.buf);
  record.kind = query::byte_class(static_cast<unsigned char>(c));
  record.track = t.track;
  record.default_length = t.length;
  record.last_number = t.last_number;
  record.loop_points = t.loops;
  s.inspection.is_open = record.kind != query::ByteClass::kSkipped;
}

// ... and where it ends, p being the byte behind what it read; a comment ends before the line
// end that ends it, or where the input ends (`last`).
void record_end(Conversion& s, const unsigned char* p, bool last) {
  Inspection& in = s.inspection;
  if (!in.is_open || (s.translator.in_comment && !last)) return;
  in.is_open = false;
  std::uint64_t end = s.reader.offset + static_cast<std::uint64_t>(p - s.reader.buf);
  if (in.open.kind == query::ByteClass::kCommentStart && end > in.open.offset + 1 &&
      kClass.action[p[-1]] == kLineEnd)
    --end;
  in.open.length = end - in.open.offset;
  in.commands->push_back(in.open);
}

// An item has been written (and, where `called`, the track's pending header first, which opens
// the track's file in split mode and, where that fails, ends the run). The plain loop goes on to
// the stretch's end, which no one can tell: no file is open to take what it writes, and it
// neither reads nor says anything in between. With -w it would warn on, so that loop stops
// behind the command in hand: while a header is pending, each of its stretches is one command
// long (translate_from), so no item need test whether it wrote one. The query's loop tests it
// as well (without that test the compiler lays out the plain loop another way). -w keeps in mind
// that the track has data, which a missing ';' leaves without its end marker.
template <Mode M>
MML2VOZ_INLINE void wrote_item(Loop& L, bool called) {
  if (M == kInspect && called) L.check = L.p;
}

template <Mode M>
MML2VOZ_INLINE void begin_command(Conversion& s, const unsigned char* at, unsigned c) {
  if (M == kInspect) record_begin(s, at, c);
}

template <Mode M>
MML2VOZ_INLINE void end_command(Conversion& s, const unsigned char* p, bool last = false) {
  if (M == kInspect) record_end(s, p, last);
}

// Comment text from p on, up to the line end that ends the comment, or up to `end`.
const unsigned char* comment_text(Conversion& s, const unsigned char* p, const unsigned char* end) {
  for (;;) {
    const unsigned char* const q = comment_end_from(p, end);
    if (q != p)
      writer::outraw(s, reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if (q == end) return q;
    const unsigned c = *q;
    p = q + 1;
    if (kClass.action[c] == kLineEnd) {
      writer::end_comment(s, static_cast<char>(c));
      s.translator.in_comment = false;
      return p;
    }
    if (kClass.action[c] == kComment)
      writer::comment_restart(s);  // each further '/' starts the comment again
    else
      writer::comment_byte(s, static_cast<char>(c));  // a 0 byte in the text
  }
}

// -w: a note of its own length, the key of its digits `key` (model::length_of_key), dotted or
// not, on the clock of the drift warnings: its units added where the clock's table gives them
// (model::Clock::units), else told.
MML2VOZ_INLINE void time_own_length(Conversion& s, std::size_t key, std::size_t dot) {
  model::Clock& clock = s.warnings.clock;
  const std::uint64_t units = clock.units[key * 2 + dot];
  // Seldom told (2% of them in a song), as a number too large for a byte is seldom written
  // (check_byte): laid out so, the loop keeps more of its state in registers.
  if (MML2VOZ_SELDOM(!units))
    warnings::own_length(s, model::length_of_key(static_cast<unsigned>(key)), dot != 0);
  else
    clock.own_units += units;
}

// The value of a note's length out of the loop, for a leading zero (seldom): compiled into the
// loop, it kept the length's first byte, which it knows, in a register of its own on every item.
MML2VOZ_OUT_OF_LINE unsigned value_out_of_line(const unsigned char* p) { return value_of(p); }

// A note with a length of its own: its digits, its dot, then what it writes. The length is
// written as its digits stand, and left there for a command that reuses the last number
// (last_number above); -w looks at the value of three digits, the query needs it at once.
template <Mode M, bool kTail>
MML2VOZ_INLINE void note_with_length(Conversion& s, Loop& L, const unsigned char* at,
                                     unsigned letter_and_mark, std::size_t has_mark) {
  Translator& t = s.translator;
  const unsigned char* const length = L.p;
  const std::size_t n = length_digits(length);
  looked_at_digits<kTail>(s, L, length, static_cast<unsigned>(n));
  const std::size_t dot = length[n] == kClass.dot;
  std::uint32_t text;
  std::memcpy(&text, length, sizeof text);
  std::size_t size = n;
  const bool leading_zero = first_of(text) == '0';  // told from the copy (see value_out_of_line)
  if (M == kInspect || leading_zero) {
    const unsigned own = M == kInspect ? value_of(length) : value_out_of_line(length);
    t.last_number = static_cast<int>(own);
    t.last_length = nullptr;
    check_byte<M>(s, at, static_cast<int>(own));
    if (M != kPlain) warnings::own_length(s, own & 0xFFu, dot != 0);  // seldom: told
    if (leading_zero) {  // a leading zero: the number's own text
      std::memcpy(&text, writer::kNumbers.text[own], sizeof text);
      size = writer::kNumbers.size[own] - 1u;
    }
  } else {
    t.last_length = length;
    if (M == kWarn) {
      std::size_t key = length[0];
      if (n != 1) {
        if (n == commands::kDigitsRead) {  // only three digits make more than 255
          unsigned own = 0;
          digits(length, own);
          check_byte<M>(s, at, static_cast<int>(own));
          key = model::kDigitsKeyBase + own;
        } else {
          key = key * 10 + length[1];
        }
      }
      time_own_length(s, key, dot);
    }
  }
  L.p = length + n + dot;
  wrote_item<M>(L,
                writer::put_note(s, L.out, text, size, dot, letter_and_mark, has_mark, L.deflen));
  look<kTail>(s, L, length + n);  // the dot is looked for once the length is written
}

// Notes, rests and marks, nearly every command of a song, take one way: a mark is a character
// item, a note one with its accidental (the mark that stands right behind it), and with its own
// length and dot. A mark behind a mark is the next item of the run, as its own command would
// be: it is taken at once (but where the query records every command).
template <Mode M, bool kTail>
MML2VOZ_INLINE void item(Conversion& s, Loop& L, std::size_t c, const unsigned char* at,
                         Ahead& ahead) {
  const char letter = s.translator.letters[c];
  if (M == kInspect && !kClass.note[c]) {
    wrote_item<M>(L, writer::put_char(s, L.out, letter));
    ahead = ahead_at(L.p);
    return;
  }
  // The step over the mark is worked out from the byte itself; the table that names the mark is
  // not on the way to the next byte. Whether a length follows is told by the byte behind the
  // mark, chosen from the two loaded at once rather than loaded behind the step: the guess on it,
  // which random notes miss, is found out a load sooner (5% of the whole run's time). The choice
  // is a branch: most items have no accidental, and on that guess the byte behind and the step
  // are known without waiting for the test (a conditional move took 1% more time).
  const std::size_t next = L.p[0], after = L.p[1];
  const unsigned letter_and_mark =
      static_cast<unsigned char>(letter) | kClass.accidental_behind[next];
  const std::size_t has_mark = commands::is_accidental(static_cast<unsigned>(next));
  std::size_t behind = next;
  if (has_mark) {
    behind = after;
    ++L.p;
  }
  // A note reads its accidental and looks at the byte behind it before it writes anything.
  if (kClass.note[c]) look<kTail>(s, L, L.p);
  // The note with a length is laid in the loop's way, the note without one behind a taken
  // branch: the other way round took 4% more time (HACKING, on speed).
  if (MML2VOZ_FIRST(commands::is_digit(static_cast<unsigned>(behind)) && kClass.note[c])) {
    note_with_length<M, kTail>(s, L, at, letter_and_mark, has_mark);
    ahead = ahead_at(L.p);
    return;
  }
  // -w counts each note at the current length for the drift warnings' clock.
  if (M != kPlain) s.warnings.clock.sounds += s.warnings.sounds[c];
  wrote_item<M>(L, writer::put_chars(s, L.out, letter_and_mark, has_mark));
  // The next command begins at the byte behind the item, loaded already (see Ahead).
  ahead = {behind, L.p[1]};
}

// Bytes that no command takes, the first at `at`: seldom. With -w the run stops where the
// look-ahead ends, so that the warnings see the bytes behind each of them (the rest of a
// character outside ASCII, say).
template <Mode M>
MML2VOZ_INLINE void skip(Conversion& s, Loop& L, std::size_t c, const unsigned char* at) {
  if (M != kPlain && kClass.warn[c]) warnings::skipped(s, at);
  for (; kClass.skip[*L.p] && (M == kPlain || L.p < L.limit); ++L.p)
    if (M != kPlain && kClass.warn[*L.p]) warnings::skipped(s, L.p);
}

// A value command: its character item, if it has one, and the number item made of its number.
// Without a digit the last number read is used again.
template <Mode M, bool kTail, Action kAction>
MML2VOZ_INLINE void value(Conversion& s, Loop& L, std::size_t c, const unsigned char* at) {
  Translator& t = s.translator;
  const char letter = s.translator.letters[c];
  if (kAction != kDefaultLength) wrote_item<M>(L, writer::put_char(s, L.out, letter));
  unsigned read;
  const unsigned n = read_digits<kTail>(s, L, L.p, read);
  L.p += n;
  if (n) {
    t.last_number = static_cast<int>(read);
    t.last_length = nullptr;
  } else {
    last_number(s);
    if (M != kPlain) warnings::no_number(s, at);
  }
  int written = t.last_number;
  if (kAction == kValueMinusOne) written -= 1;
  if (kAction == kValueScaled) written <<= s.translator.volume_shift;
  check_byte<M>(s, at, written);
  // The number item of a default length is the length; an octave or a volume times nothing.
  if (M != kPlain && kAction == kValueAsRead)
    warnings::value_item(s, at, effect_of(t, c), writer::item_value(written));
  if (M != kPlain && kAction == kDefaultLength)
    warnings::default_length(s, writer::item_value(written));
  // The default length's number may be the first item of a track.
  if (kAction == kValueMinusOne || kAction == kValueScaled)
    wrote_item<M>(L, writer::put_num(s, L.out, written));
  else
    wrote_item<M>(L, writer::put_small(s, L.out, static_cast<unsigned>(written)));
  if (kAction == kDefaultLength) {
    t.length = t.last_number;
    L.deflen = writer::NumberText(t.length);
  }
}

// ';': the footer, and the next track begins with the default length and no loop points.
void end_track(Conversion& s) {
  Translator& t = s.translator;
  writer::footer(s, t.loops > 0);
  ++t.track;
  t.loops = 0;
  t.length = commands::kTrackStartLength;
}

template <Mode M>
MML2VOZ_INLINE void track_end(Conversion& s, Loop& L) {
  writer::store(s, L.out);
  end_track(s);
  L.out = writer::load(s);
  set_track_rules<M>(s);
  L.deflen = writer::NumberText(s.translator.length);
  L.check = L.p;
}

// '/': the rest of the line is a comment. A single '/' passes the rest of its line to the
// assembler as it stands (with -c, '//' passes it as well).
template <Mode M>
MML2VOZ_INLINE void comment(Conversion& s, Loop& L, const unsigned char* at) {
  // Its text goes to the assembler as it stands: data of the track.
  const bool single = kClass.action[*L.p] != kComment;
  if (single || s.options.pass_comments) s.writer.track_data = true;
  if (M != kPlain && single && !s.options.pass_comments) warnings::single_slash(s, at);
  writer::store(s, L.out);
  writer::begin_comment(s);
  s.translator.in_comment = true;
  L.p = comment_text(s, L.p, L.e);
  L.out = writer::load(s);
  L.check = L.p;
}

// Every command but the items: returns false when it read the end of the input.
template <Mode M, bool kTail>
MML2VOZ_INLINE bool command(Conversion& s, Loop& L, std::size_t c, const unsigned char* at) {
  Translator& t = s.translator;
  // clang-format off
  switch (kClass.action[c]) {
    case kNote:
    case kMark:  // with -w, an item that it warns of; the plain loop takes every item before
      if (M != kPlain) {
        warn_item(s, at);
        Ahead loaded_again_below{};
        item<M, kTail>(s, L, c, at, loaded_again_below);
      }
      break;
    case kTrackEnd:
      if (M != kPlain) warnings::track_end(s, at);
      track_end<M>(s, L);
      break;
    case kLoopPoint:
      if (M != kPlain) warnings::loop_point(s, at, t.loops);
      wrote_item<M>(L, writer::put_char(s, L.out, t.loops ? kClass.again[c] : t.letters[c]));
      ++t.loops;
      break;
    case kComment: comment<M>(s, L, at); break;
    case kValueAsRead: value<M, kTail, kValueAsRead>(s, L, c, at); break;
    case kValueMinusOne: value<M, kTail, kValueMinusOne>(s, L, c, at); break;
    case kValueScaled: value<M, kTail, kValueScaled>(s, L, c, at); break;
    case kDefaultLength: value<M, kTail, kDefaultLength>(s, L, c, at); break;
    case kZero:
      if (kTail && at >= L.e) {  // the mark behind the last byte, read behind a blank
        reader::met_end(s);
        L.p = L.e;
        return false;
      }
      if (M != kPlain) warnings::skipped(s, at);
      break;
    default: break;
  }
  // clang-format on
  return true;
}

// The loop makes room in the output once per stretch of kStretch input bytes: for a command
// beginning at each of them (each writes at most writer::kCommandBytes), the one track header
// that one of them may write (which ends the stretch), and the copies of the last, which reach
// past its end.
constexpr std::ptrdiff_t kStretch = 256;
constexpr std::size_t kStretchRoom =
    (kStretch + 1) * writer::kCommandBytes + writer::kHeaderBytes + writer::kCommandBytes;
static_assert(kStretchRoom <= kOutputRoom, "a stretch must fit behind a block");

// What the loop does once a stretch has ended: read the next command, look at the stretch again
// (refresh read a comment on), stop, or leave the input's last bytes to the checked loop.
enum Refreshed { kReadCommand, kCommentRead, kEnd, kTailLeft };

// Where a stretch ends: the run, the block and the room in the output are looked at. The
// block is refilled when the next command may not begin in it; a comment that goes on behind
// the block's end is read on.
template <bool kTail>
MML2VOZ_INLINE Refreshed refresh(Conversion& s, Loop& L) {
  Reader& in = s.reader;
  if (!s.running) return kEnd;
  if (L.p >= L.limit) {
    if (kTail) {  // the loop reads the end of the input
      reader::met_end(s);
      return kEnd;
    }
    in.pos = static_cast<std::size_t>(L.p - in.buf);
    last_number(s);  // the block is about to move
    reader::fill(s);
    L.p = in.buf + in.pos;
    L.e = in.buf + in.end;
    L.limit = limit_of<kTail>(in);
    if (L.p >= L.limit) return kTailLeft;  // its last bytes go the checked way
  }
  if (s.translator.in_comment) {
    writer::store(s, L.out);
    L.p = comment_text(s, L.p, L.e);
    L.out = writer::load(s);
    L.check = L.p;
    return kCommentRead;
  }
  if (L.out.o >= s.writer.buf + kOutputBlock) {
    writer::store(s, L.out);
    writer::write_full_block(s);
    L.out = writer::load(s);
    if (!s.running) return kEnd;
  }
  L.check = kTail ? L.p : L.limit - L.p > kStretch ? L.p + kStretch : L.limit;
  return kReadCommand;
}

// Translates from the reader's position on, refilling the block as it goes, until the run
// stops or (but for kTail) fewer than kLookAhead bytes of the input are left, for which it
// returns true: the caller translates those with kTail, where every byte that a command reads
// is checked against the end.
template <Mode M, bool kTail>
bool translate_from(Conversion& s) {
  Reader& in = s.reader;
  const unsigned char* const p = in.buf + in.pos;
  set_track_rules<M>(s);
  Loop L{p, in.buf + in.end, limit_of<kTail>(in),
         p, writer::load(s), writer::NumberText(s.translator.length)};
  Refreshed next = kReadCommand;
  Ahead ahead = ahead_at(L.p);
  for (;;) {
    end_command<M>(s, L.p);
    // A stretch ends about once in a hundred commands: its way is laid out off theirs.
    if (MML2VOZ_SELDOM(L.p >= L.check)) {
      next = refresh<kTail>(s, L);
      ahead = ahead_at(L.p);  // the block may have moved
      if (next == kCommentRead) continue;
      if (next != kReadCommand) break;
      if (M != kPlain && s.writer.header_pending) L.check = L.p;  // see wrote_item
    }
    // One blank between commands is the rule: stepped over without a branch. The command's byte
    // is chosen from the two loaded at once (behind the command before), not loaded behind the
    // step: a missed guess on it (the command switch, on random notes) is found out sooner. With
    // p below the limit, a command that begins behind the blank still has every byte that it
    // reads in the block; the two bytes behind a command, at its end at the latest, stand in the
    // look-ahead or the 0 bytes behind the input.
    const std::size_t c0 = ahead.first, c1 = ahead.second;
    const std::size_t blank = c0 == ' ';
    const std::size_t c = blank ? c1 : c0;
    L.p += blank + 1;
    const unsigned char* const at = L.p - 1;  // the command's byte
    begin_command<M>(s, at, c);
    // A branch that is mostly taken, rather than the switch's guesses, which random notes miss.
    // With -w the items that it warns of take the switch, off this way.
    if (M == kPlain ? kClass.item[c] : s.warnings.unwarned_items[c]) {
      item<M, kTail>(s, L, c, at, ahead);
    } else {
      if (kClass.action[c] == kLineEnd)  // the next most common command: before the switch
        writer::put_eol(s, L.out, static_cast<char>(c));
      else if (kClass.skip[c])
        skip<M>(s, L, c, at);
      else if (!command<M, kTail>(s, L, c, at))
        break;
      ahead = ahead_at(L.p);
    }
  }
  end_command<M>(s, L.p, next != kTailLeft);
  last_number(s);
  writer::store(s, L.out);
  in.pos = static_cast<std::size_t>(L.p - in.buf);
  return next == kTailLeft;
}

template <Mode M>
void translate_all(Conversion& s) {
  if (translate_from<M, false>(s)) translate_from<M, true>(s);
}

}  // namespace

void translate(Conversion& s) {
  // What -w's clock counts of each byte, in reach of the loop's pointer to the conversion.
  if (s.inspection.commands || s.options.warnings)
    for (int c = 0; c < 256; ++c) s.warnings.sounds[c] = kClass.note[c];
  if (s.inspection.commands)
    translate_all<kInspect>(s);
  else if (s.options.warnings)
    translate_all<kWarn>(s);
  else
    translate_all<kPlain>(s);
}

}  // namespace translator
}  // namespace mml2voz
