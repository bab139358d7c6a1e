// mml2voz: converts a music macro language (MML) text into VOZMML assembler data.
//
// What a caller of the library needs: the options of a run, the host through which a run
// reaches the outside world (the input, the output files, standard output and error), the
// conversion itself and its exit codes. A run keeps no state outside the call, so a program, a
// test or a fuzzer can run many conversions in one process.
#ifndef MML2VOZ_H
#define MML2VOZ_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace mml2voz {

// The process exit codes, and the outcome of a conversion; mml2voz-lsp ends with kExitOk,
// kExitNoShutdown, kExitUsage, or kExitStream where it cannot write to its client; mml2voz-play
// with those of the conversion or kExitNoSoundDevice.
enum Exit : int {
  kExitOk = 0,        // the conversion ran to its end
  kExitUsage = 1,     // the command line is wrong: no input named, an option without its value
  kExitInput = 2,     // the input could not be opened or read
  kExitWarnings = 3,  // -W: the conversion ran to its end, with warnings
  kExitStream = 4,    // a message could not be written to standard output or error
  kExitOutput = 5,    // an output file could not be opened or written
  // mml2voz-lsp: the protocol ended (exit, or the end of its input) without a shutdown request
  kExitNoShutdown = 1,
  kExitNoSoundDevice = 6,  // mml2voz-play: no sound library or device, or the device failed
};

// The exit code of a run that met the failures of both codes: the one that ranks higher. An
// output that could not be opened, written or put in place (kExitOutput) ranks over the input
// (kExitInput), which ranks over a message that could not be written (kExitStream), which ranks
// over -W's warnings (kExitWarnings), over kExitOk.
int higher_exit(int a, int b);

// What a run does besides converting, set from the command line.
struct Options {
  const char* program = "mml2voz";  // the program's name as invoked, for messages
  bool separate = false;            // -s: one output file per track
  bool reverse = false;             // -r: '<' and '>' are written swapped
  bool pass_comments = false;       // -c: comment text goes out as data
  bool warnings = false;            // -w: warnings about input that was probably not meant
  // -o: the output file, or with `separate` the pattern of the track files' names; "-" is
  // standard output. nullptr: "VOZMML-0.asm", one file per track "VOZMML-<track>.asm".
  const char* output = nullptr;
  const char* directory = nullptr;  // -d: the folder of relative output names; nullptr: none
  const char* banner = nullptr;     // written on the message stream before anything else
  bool fail_on_warnings = false;    // -W: as -w, and a run with warnings fails (kExitWarnings)
  bool quiet = false;               // -q: no summary line of -w for a clean input
  // --sync: the outputs are made to stay on the disk before the run ends (the host syncs each
  // before it is put in place, and its folder after); without it they are put in place as
  // atomically, but left to the system to write out.
  bool sync = false;
  // --no-warn: bit k set turns the warnings of kind k off (not written, counted or failed on).
  std::uint32_t silenced_warnings = 0;
  // Arguments of the command line that were not used (named on standard error by the caller):
  // under -W a run with any fails as one with warnings does. They are not warnings about the
  // input: the count of those leaves them out.
  std::size_t command_line_warnings = 0;
  // When the input cannot be opened: added behind the reason on standard error; nullptr: none.
  const char* input_hint = nullptr;
};

// The kinds of warning of -w, one per row of the README's table: each warning line ends with
// its kind's name in brackets (" [letter]"), and --no-warn names the kinds it turns off.
constexpr int kWarningKinds = 15;
// The name of kind `kind` (0 to kWarningKinds - 1): "letter", "long-number", ...
const char* warning_kind_name(int kind);
// The kind named `name`, or -1 where none is.
int warning_kind(const std::string& name);

// The name that stands for standard input (as the input) and standard output (as an output).
constexpr const char* kStandardStream = "-";

// Input blocks: the host is asked for this many bytes at a time.
constexpr std::size_t kInputBlock = 64 * 1024;
// The output goes to the files in whole blocks of this size (but for a file's last bytes): the
// file system takes them at less cost than pieces cut anywhere. No write is larger.
constexpr std::size_t kOutputBlock = 64 * 1024;

// The names of a run's output files, as -o, -d and -s give them: one file, `head` ("-": standard
// output), or with `split` one file per track, named `head`, the track's number in upper-case
// hexadecimal and `tail` ("out/song-" and ".asm": out/song-0.asm, out/song-1.asm, ...). A tail
// holds no folder separator (see Host::last_part): all track files of a run are in one folder.
struct OutputNames {
  std::string head;
  std::string tail;
  bool split = false;
};

// The name of track `track`'s file (of the one file without `split`, whatever `track`).
std::string output_name(const OutputNames& names, std::uint64_t track);

// What a conversion reads from and writes to. Calls are made in block sizes, never per byte.
class Host {
 public:
  virtual ~Host() = default;
  // Opens the input for reading ("-": standard input); false when it cannot be opened.
  virtual bool open_input(const char* name) = 0;
  // Reads up to n bytes into buf: the count, 0 at the end of the input, -1 on a read error.
  virtual long read_input(char* buf, std::size_t n) = 0;
  virtual void close_input() = 0;

  // Outputs. A run names its outputs once (begin_outputs) and then opens them one at a time,
  // each after the one before is closed: the one file, or in split mode the tracks' files in
  // the order of their numbers, each one higher than the one before (the first may be any).
  // At its end it calls place_outputs (the run has succeeded) or discard_outputs (it has
  // failed) once. Until place_outputs has put an output in place, the file of its name stays as
  // it was; only outputs that are written where they are (standard output, a device, a pipe)
  // are outside that promise.

  // Whether the single output `name` is standard output: "-", or a name that stands for
  // standard output's own file, pipe or terminal (such as /dev/stdout). The run then writes its
  // messages to standard error, so that they never mix into the data, and open_output writes
  // to standard output. Asked before anything else, once, and only without split mode.
  virtual bool is_standard_output(const char* name) = 0;
  // The run's outputs are those named by `names`, which stays valid and unchanged until
  // place_outputs or discard_outputs. Called once, before the first open_output.
  virtual void begin_outputs(const OutputNames& names) = 0;

  // Results of `open_output`; a handle is 0 or more.
  static constexpr int kOpenFailed = -1;   // cannot be opened for writing
  static constexpr int kOpenIsInput = -2;  // the name is the input file itself
  // Opens the output of track `track` for writing (the one output without split mode, whatever
  // `track`). What is written goes aside until place_outputs.
  virtual int open_output(std::uint64_t track) = 0;
  // Writes n bytes to an open output; false when the write failed.
  virtual bool write_output(int handle, const char* data, std::size_t n) = 0;
  // Closes an output; false when its last bytes could not be written.
  virtual bool close_output(int handle) = 0;

  // Results of `place_outputs`. Outputs are counted in the order they were opened, from 0.
  enum Placing : int {
    kPlaced,        // every output is in place
    kNotWritten,    // the bytes of output `failed` could not be made to stay on the disk: no
                    // output is in place, every file stays as it was
    kNotPlaced,     // output `failed` could not be put in place: the first `placed` outputs are
                    // (0 when it was found before any was), the others stay as they were
    kNotConfirmed,  // every output is in place (`placed` of them), but the renames could not be
                    // made to stay on the disk: the folder of output `failed` could not be synced
  };
  // The run has succeeded: makes sure that what every output holds is on the disk, then puts
  // them in place, in the order they were opened. On a failure reason() tells why.
  virtual Placing place_outputs(std::uint64_t& failed, std::uint64_t& placed) = 0;
  // The run has failed: drops what was written aside, so that every output stays as it was.
  virtual void discard_outputs() = 0;

  // Why the last call above failed, in the system's words ("No such file or directory"), or
  // nullptr when the host cannot tell.
  virtual const char* reason() const { return nullptr; }
  // Where the last call above failed when that was not at the output's own file but in the
  // temporary folder its bytes go to first (the system's, for a copy): the folder's name, and
  // in `variable` the environment variable that named it (nullptr: the system's default);
  // nullptr when it failed at the file.
  virtual const char* failed_folder(const char** /*variable*/) const { return nullptr; }

  // The platform's path rules, for the names that -d and split mode make. By default those of
  // POSIX: '/' separates folders, and a name that begins with it is absolute.
  // Where the last part of `name` begins: behind its last folder separator, 0 without one.
  virtual std::size_t last_part(const std::string& name) const { return name.rfind('/') + 1; }
  // Whether something stands at the path `folder` (an output's folder, as last_part cuts it
  // from its name); true where the host cannot tell. An output that cannot be opened where it
  // does not is told of by that folder.
  virtual bool folder_exists(const std::string&) const { return true; }
  // The output `name` inside the folder `directory` (-d, not empty); an absolute name stays.
  virtual std::string in_folder(const std::string& directory, const std::string& name) const {
    if (!name.empty() && name[0] == '/') return name;
    return directory + (directory.back() == '/' ? "" : "/") + name;
  }

  // Writes to standard output (messages) and to standard error (warnings, and the reasons of
  // failures); false when the write failed. A host without standard error drops what goes there.
  virtual bool say(const char* text, std::size_t n) = 0;
  virtual bool warn(const char*, std::size_t) { return true; }
};

// Converts the named input as one run: opens it and the first output, writes the header of
// track 0, translates every byte, closes what is open, and puts the outputs in place only when
// the whole run has succeeded. Failures are reported through the host:
// a message on standard output (on standard error when the output is standard output) and the
// reason on standard error. Returns the exit code; a failed write of a message gives
// kExitStream, unless the conversion itself failed.
int convert(const Options& options, Host& host, const char* input_name);

}  // namespace mml2voz

#endif
