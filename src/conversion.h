// The state of one conversion: one object per run, with a part for each subsystem. Each part
// is owned by its source file (reader.cpp, translator.cpp, writer.cpp, warnings.cpp); the
// others read it where a rule depends on it. The start values are those of a new run.
#ifndef MML2VOZ_CONVERSION_H
#define MML2VOZ_CONVERSION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "inspection.h"
#include "mml2voz.h"
#include "model.h"
#include "report.h"

namespace mml2voz {

// The reader keeps at least this many bytes in front of the translator until the input ends,
// so that no command meets the end of a block: as many as one command reads (derived from the
// command table).
using commands::kLookAhead;
// Bytes kept in front of the next one when the block is refilled: the warnings look at the byte
// before a skipped digit (a digit, or the ']' of a loop).
constexpr std::size_t kHistory = 1;

// The input, read in blocks of kInputBlock. Behind the bytes held stands a 0, which ends scans
// without a count; once the input has ended, kLookAhead of them, which no command takes.
struct Reader {
  std::size_t pos = 0;       // the next byte to translate, in `buf`
  std::size_t end = 0;       // behind the last byte held
  std::uint64_t offset = 0;  // input offset of buf[0]
  bool ended = false;        // the last read met the end of the input or failed: no more reads
  bool failed = false;       // it failed, and that is still to be reported
  std::string why;           // the host's reason for the failure
  // On a cache line of its own, as the output buffer: where the two fell with the fields before
  // them moved the whole conversion's time by a few percent.
  alignas(64) unsigned char buf[kHistory + kLookAhead + kInputBlock + kLookAhead];
};

// What the translator carries from one command to the next.
struct Translator {
  std::uint64_t track = 0;                   // the current track's number
  int length = commands::kTrackStartLength;  // the default note length
  int last_number = 0;  // the last number read; used again where a number is missing
  // When not nullptr, the last number read is the length that a note has of its own, at this
  // place in the reader's block, and `last_number` is still to be made of its digits: the plain
  // loop reads it as a number only when a command needs it (translator.cpp).
  const unsigned char* last_length = nullptr;
  std::uint64_t loops = 0;  // loop points seen in the current track
  bool in_comment = false;  // the rest of the line is comment text
  // The rules of the current track, renewed at each track end: the character item of each
  // byte, and how far a volume is shifted (times 8 on the scaled tracks). Here rather than in a
  // register or behind a pointer: one load relative to the conversion reads a byte's item.
  char letters[256];
  int volume_shift = 0;
};

// Where the current data line stands.
enum Line : int {
  // Behind an item the value is the length of the separator that a character item needs
  // (writer::put_char adds it without a compare).
  kRunOpen = 0,     // the last item is a character: its quoted run is open
  kNewLine = 1,     // nothing written yet on the line, or nothing more (a comment)
  kNumberLast = 3,  // the last item is a number: ", \"" opens the next run
};

// Room behind a full block, for what the writer adds before it hands the block on.
constexpr std::size_t kOutputRoom = 16 * 1024;

struct Writer {
  Line line = kNewLine;
  bool header_pending = false;  // the current track's header is still to be written
  // The current track has written a data line, or text that the assembler reads as it stands
  // (a single '/', or a comment with -c): ending the input in it leaves it without its end
  // marker.
  bool track_data = false;
  int output = -1;             // the host's handle of the current output file, or -1
  bool output_failed = false;  // an output could not be opened or written: no other is opened
  std::size_t out_len = 0;     // bytes waiting in `buf`
  std::string name;            // the current output's name, for messages
  OutputNames names;           // the run's outputs, as the host knows them
  // The track of the first output: the host counts the outputs from it.
  std::uint64_t first_track = 0;
  alignas(64) char buf[kOutputBlock + kOutputRoom];
};

// How many warnings of one kind (see warnings.cpp) are written at most; the count at the end
// counts them all.
constexpr std::uint64_t kShownPerKind = 100;
// The warnings are written to standard error through a buffer of this size.
constexpr std::size_t kWarningBuffer = 8 * 1024;

// Where a warning points: line and column, both from 1, the column in bytes, and the input
// offset.
struct WarningPosition {
  std::uint64_t line = 0, col = 0, offset = 0;
};

// The -w warnings. Line ends are counted only up to where a warning needs a position (and
// before the bytes leave the input block), so that a run without -w never counts them.
struct Warnings {
  std::uint64_t counted = 0;     // input offset up to which line ends are counted
  std::uint64_t line = 1;        // the line at that point
  std::uint64_t line_start = 0;  // input offset where that line begins (behind a byte-order mark)
  bool cr = false;               // the last byte counted is a CR: a line feed next ends no line
  bool blank = true;             // the line holds only blanks and tabs up to that point
  std::uint64_t count = 0;       // warnings met, written or not
  std::uint64_t of_kind[kWarningKinds] = {};  // the same by kind
  // Bytes before this input offset have been told of already (the continuation bytes of a
  // character, the second byte of a Shift-JIS character, a byte-order mark): nothing more is
  // said of them, nor of a command that such a byte gives.
  std::uint64_t untold_from = 0;
  std::uint64_t open_repeats = 0;  // the track's '[' not closed yet
  // The drift warnings: the current track's first pass timed as it goes by (the translator
  // counts its notes into the clock), and the loop of the first track that loops.
  model::Clock clock;
  bool first_loop_known = false;
  std::uint64_t first_loop_track = 0;
  model::Exact first_loop, first_loop_beats;
  // A run of skipped digits, of bytes that are not text, of characters outside ASCII or of
  // Shift-JIS characters gets one warning, written when the run has ended, so that it can say
  // how long the run is.
  int run = -1;                  // the kind of the open run, -1 for none
  unsigned char first[4] = {};   // the bytes of its first digit, byte or character
  std::uint32_t code_point = 0;  // of its first character
  std::uint64_t run_end = 0;     // input offset behind its last byte
  std::uint64_t length = 0;      // how many digits, bytes or characters it holds
  std::uint64_t at_line = 0;     // the position of its first byte
  std::uint64_t at_col = 0;
  std::uint64_t at_offset = 0;
  std::string loop_hint;             // digits behind ']': the loop as it would be written
  unsigned char second_command = 0;  // the first Shift-JIS second byte that gives a command
  // A single '/' first on its line whose warning waits for the bytes behind it, which tell
  // whether the assembler takes them as meant (warnings.cpp): where it stands, the next byte to
  // look at, how far the looking has come, and the first word of its text.
  bool slash_open = false;
  WarningPosition slash_at;
  std::uint64_t slash_next = 0;
  int slash_scan = 0;
  char slash_word[16];
  std::size_t slash_word_length = 0;
  bool slash_word_cut = false;  // the word is longer, or goes on in bytes that are not ASCII
  bool crlf_noted = false;      // the first CR LF pair has had its note
  // The items that are warned about on the current track (a stand-alone dot, a noise note that
  // is a rest elsewhere), by byte, 0 for none; and the items that are not, which take the
  // translator's first way.
  unsigned char warned_items[256];
  bool unwarned_items[256];
  std::uint64_t sounds[256];  // 1 for a note, which the clock counts
  std::size_t out_len = 0;    // bytes waiting in `out`
  char out[kWarningBuffer];
};

struct Conversion {
  Options options;
  Host* host = nullptr;
  const char* input = "";  // the input's name as given, for messages
  // The run goes on while `running`: a failure stops it after the command in hand (the run's
  // answer to it), and so does the end of the input (reader::met_end). `status` is the exit
  // code that the failures so far give, by their rank (run.cpp); `failed`, whether one of them
  // is a failure of the conversion itself, which leaves every output as it was (a message that
  // could not be written is none).
  bool running = true;
  int status = kExitOk;
  bool failed = false;
  bool messages_on_stderr = false;  // the output is standard output: messages go to error
  bool stream_failed = false;       // a message could not be written: its reason is said once
  report::Answer answer = nullptr;  // the run's answer to a part's failure (run.cpp)

  Reader reader;
  Translator translator;
  Writer writer;
  Warnings warnings;
  Inspection inspection;
};

// Converts the named input with the options set in `s` (see convert in mml2voz.h).
int convert(Conversion& s, Host& host, const char* input_name);

namespace reader {

// Moves the bytes not yet translated (and kHistory before them) to the front of the block and
// reads behind them until at least kLookAhead bytes stand from `pos` on or the input ends.
void fill(Conversion& s);
// The translator has read the end of the input: the run ends after the command in hand, and
// a read error that ended the input is reported now, where a reader going byte by byte would
// have met it.
void met_end(Conversion& s);

}  // namespace reader

namespace translator {

// Translates the whole input, from the reader through the writer.
void translate(Conversion& s);

}  // namespace translator

inline void report::failed(Conversion& s, const Failure& f) {
  if (s.answer) s.answer(s, f);
}

}  // namespace mml2voz

#endif
