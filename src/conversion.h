// The state of one conversion: one object per run, with a part for each subsystem. Each part
// is owned by its source file (reader.cpp, translator.cpp, writer.cpp, warnings.cpp); the
// others read it where a rule depends on it. The start values are those of a new run.
#ifndef MML2VOZ_CONVERSION_H
#define MML2VOZ_CONVERSION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "mml2voz.h"

namespace mml2voz {

// The most bytes that one command reads from its first byte on (a blank, a note letter, an
// accidental, three digits, a dot): the reader keeps at least this many in front of the
// translator until the input ends, so that no command meets the end of a block.
constexpr std::size_t kLookAhead = 8;
// Bytes kept in front of the next one when the block is refilled: the warnings look back.
constexpr std::size_t kHistory = 8;

// The input, read in blocks of kInputBlock. Behind the bytes held stands a 0, which ends scans
// without a count; once the input has ended, kLookAhead of them, which no command takes.
struct Reader {
  std::size_t pos = 0;       // the next byte to translate, in `buf`
  std::size_t end = 0;       // behind the last byte held
  std::uint64_t offset = 0;  // input offset of buf[0]
  bool ended = false;        // the last read met the end of the input or failed: no more reads
  bool failed = false;       // it failed, and that is still to be reported
  std::string why;           // the host's reason for the failure
  unsigned char buf[kHistory + kLookAhead + kInputBlock + kLookAhead];
};

// What the translator carries from one command to the next.
struct Translator {
  std::uint64_t track = 0;  // the current track's number
  int length = 4;           // the default note length
  int last_number = 0;      // the last number read; used again where a number is missing
  std::uint64_t loops = 0;  // loop points seen in the current track
  bool in_comment = false;  // the rest of the line is comment text
};

// Where the current data line stands.
enum Line : int {
  kNewLine = 0,     // nothing written yet on the line
  kRunOpen = 1,     // the last item is a character: its quoted run is open
  kNumberLast = 2,  // the last item is a number
  kRunClosed = 3,   // a comment closed the open run: no item comes before the line end
};

// Room behind a full block, for what the writer adds before it hands the block on.
constexpr std::size_t kOutputRoom = 16 * 1024;

struct Writer {
  Line line = kNewLine;
  bool header_pending = false;  // the current track's header is still to be written
  int output = -1;              // the host's handle of the current output file, or -1
  std::size_t out_len = 0;      // bytes waiting in `buf`
  std::string name;             // the current output's name, for messages
  OutputNames names;            // the run's outputs, as the host knows them
  // The track of the first output: the host counts the outputs from it.
  std::uint64_t first_track = 0;
  char buf[kOutputBlock + kOutputRoom];
};

// The kinds of warning (see warnings.cpp), and how many of one kind are written at most; the
// count at the end counts them all.
constexpr int kWarningKinds = 9;
constexpr std::uint64_t kShownPerKind = 100;
// The warnings are written to standard error through a buffer of this size.
constexpr std::size_t kWarningBuffer = 8 * 1024;

// The -w warnings. Line ends are counted only up to where a warning needs a position (and
// before the bytes leave the input block), so that a run without -w never counts them.
struct Warnings {
  std::uint64_t counted = 0;     // input offset up to which line ends are counted
  std::uint64_t line = 1;        // the line at that point
  std::uint64_t line_start = 0;  // input offset where that line begins
  bool cr = false;               // the last byte counted is a CR: a line feed next ends no line
  std::uint64_t count = 0;       // warnings met, written or not
  std::uint64_t of_kind[kWarningKinds] = {};  // the same by kind
  // A run of skipped digits or of bytes that are not text gets one warning, written when the
  // run has ended, so that it can say how long the run is.
  int run = -1;               // the kind of the open run, -1 for none
  unsigned char first = 0;    // its first byte
  std::uint64_t run_end = 0;  // input offset behind its last byte
  std::uint64_t bytes = 0;    // its length
  std::uint64_t at_line = 0;  // the position of its first byte
  std::uint64_t at_col = 0;
  std::size_t out_len = 0;  // bytes waiting in `out`
  char out[kWarningBuffer];
};

struct Conversion {
  Options options;
  Host* host = nullptr;
  const char* input = "";  // the input's name as given, for messages
  // The run goes on while `running`; `status` is its first failure, or kExitOk. A failure
  // anywhere stops the run after the command in hand (stop), and so does the end of the input.
  // -W's kExitWarnings, set when the run has ended, gives way to a failure after it.
  bool running = true;
  int status = kExitOk;
  bool messages_on_stderr = false;  // the output is standard output: messages go to error
  bool stream_failed = false;       // a write to standard output or error failed

  Reader reader;
  Translator translator;
  Writer writer;
  Warnings warnings;
};

// Converts the named input with the options set in `s` (see convert in mml2voz.h).
int convert(Conversion& s, Host& host, const char* input_name);

// Ends the run after the command in hand; `code`, when not kExitOk, is its failure unless an
// earlier one came first.
void stop(Conversion& s, int code);
// Writes the given pieces, in order, as one message on the message stream.
void say_line(Conversion& s, const char* a, const char* b = nullptr, const char* c = nullptr,
              const char* d = nullptr, const char* e = nullptr);
// Writes "PROGRAM: NAME: REASON" on standard error: `why`, or when it is nullptr the host's
// reason for its last failed call, if it can tell; `name` is the file it was working on.
void say_reason(Conversion& s, const char* name, const char* why = nullptr);
// Writes to standard error, and remembers when that fails.
void write_error_stream(Conversion& s, const char* text, std::size_t n);

// Reader. Moves the bytes not yet translated (and kHistory before them) to the front of the
// block and reads behind them until at least kLookAhead bytes stand from `pos` on or the input
// ends.
void fill(Conversion& s);
// The translator has read the end of the input: the run ends after the command in hand, and
// a read error that ended the input is reported now, where a reader going byte by byte would
// have met it.
void met_end(Conversion& s);

// Translator: translates the whole input, from the reader through the writer.
void translate(Conversion& s);

}  // namespace mml2voz

#endif
