// mml2voz-play: the song as the converter reads it, played on the sound device, rendered into a
// WAV file, or timed track by track. A preview of what the data says, the same on every
// platform: the model's table (src/model.h) says what each command does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_output.h"
#include "file_host.h"
#include "mml2voz.h"
#include "model.h"
#include "render.h"

namespace {

using mml2voz::model::Exact;

// The numbers here are typed in, not derived: the default of 2 repeats the initial value of
// Line::passes, and the exit statuses repeat the codes that run() and its helpers return.
const char kUsage[] =
    "Usage: mml2voz-play SONG [OPTION]...\n"
    "Plays the MML song SONG ('-': standard input) as the converter reads it: a preview of\n"
    "what the data says, the same on every platform.\n"
    "\n"
    "  -r               reverse the '<' and '>' octave commands, as mml2voz -r does\n"
    "  -c               pass comments through as data, as mml2voz -c does\n"
    "  -o FILE          render into the WAV file FILE instead (44,100 Hz, 16-bit, mono;\n"
    "                   '-': standard output)\n"
    "  --loops N        passes of a looping track's loop, the first included (default 2;\n"
    "                   0 plays up to the loop point)\n"
    "  --tracks LIST    play these tracks alone (decimal numbers, commas and ranges: 0,2-3)\n"
    "  --mute LIST      leave these tracks out\n"
    "  --from LINE[:COLUMN]\n"
    "                   start every track at its first note, rest or hit at or behind\n"
    "                   that position (counted as mml2voz -w counts them)\n"
    "  --to LINE[:COLUMN]\n"
    "                   stop every track at its first note, rest or hit at or behind that\n"
    "                   position\n"
    "  --timing         print each track's length, loop start and loop length, and exit\n"
    "  -h, --help       show this help\n"
    "      --version    show the version\n"
    "\n"
    "Exit status:\n"
    "  0  played, rendered or timed\n"
    "  1  usage error\n"
    "  2  the song could not be opened or read\n"
    "  4  a message could not be written to standard output or error\n"
    "  5  the WAV file could not be written\n"
    "  6  no sound device could be opened, or it failed while playing\n";

const char kVersion[] = "mml2voz-play " MML2VOZ_VERSION "\n";

// The char pointers point into the arguments given to parse(), which must outlive this. Where
// error is not empty, the other members are not to be used.
struct Line {
  const char* song = nullptr;
  mml2voz::Options options;
  const char* wav = nullptr;
  std::uint64_t passes = 2;
  bool timing = false, help = false, version = false;
  // Tells an absent --tracks from an empty list: without it soloed is ignored and silences
  // nothing.
  bool solo = false;
  std::vector<bool> soloed, muted;
  struct Position {
    bool given = false;
    std::uint64_t line = 1, column = 1;
  };
  Position from, to;
  std::string error;
};

// Takes one to nine decimal digits and nothing else. Nine digits reach at most 999999999, so n
// cannot overflow before it is compared with `most`. On failure n may hold part of the number:
// "12x" leaves 12, so callers must not go on with it.
bool read_number(const std::string& text, std::uint64_t& n, std::uint64_t most) {
  if (text.empty() || text.size() > 9) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n <= most;
}

// "0,2-3": the tracks named, marked in `tracks`.
bool read_list(const std::string& text, std::vector<bool>& tracks) {
  // In "0,2-3" the first part marks track 0; `at` moves to 2, and "2-3" gives first 2 and last 3,
  // so the vector grows to four entries. Earlier marks stay, so an option given twice joins its
  // lists.
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    const std::string part = text.substr(at, comma == std::string::npos ? comma : comma - at);
    // Without a dash this is npos, and substr(0, npos) below is the whole part. An empty part, as
    // behind a trailing comma, fails in read_number.
    const std::size_t dash = part.find('-');
    std::uint64_t first, last;
    // Bounds the resize below: a list can ask for 1048577 entries at the most.
    constexpr std::uint64_t kMostTracks = 1 << 20;
    if (!read_number(part.substr(0, dash), first, kMostTracks)) return false;
    last = first;
    if (dash != std::string::npos &&
        (!read_number(part.substr(dash + 1), last, kMostTracks) || last < first))
      return false;
    if (tracks.size() <= last) tracks.resize(last + 1, false);
    for (std::uint64_t t = first; t <= last; ++t) tracks[t] = true;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

Line parse(const std::vector<const char*>& args) {
  Line line;
  line.options.program = "mml2voz-play";
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string a = args[i];
    // Takes the next argument as the value, whatever it looks like, and moves i past it: "-o -r"
    // names a file "-r". With no argument left it sets the error and returns null, which the
    // branches below must allow for.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 < args.size()) return args[++i];
      line.error = "option " + a + " needs " + what;
      return nullptr;
    };
    if (a == "-h" || a == "--help") {
      line.help = true;
    } else if (a == "--version") {
      line.version = true;
    } else if (a == "-r") {
      line.options.reverse = true;
    } else if (a == "-c") {
      line.options.pass_comments = true;
    } else if (a == "--timing") {
      line.timing = true;
    } else if (a == "-o") {
      line.wav = value("a file name");
    } else if (a == "--loops") {
      const char* v = value("a number");
      if (v && !read_number(v, line.passes, 1000000))
        line.error = "--loops takes a number from 0 to 1000000, not '" + std::string(v) + "'";
    } else if (a == "--tracks" || a == "--mute") {
      const char* v = value("a list of tracks");
      std::vector<bool>& tracks = a == "--tracks" ? line.soloed : line.muted;
      if (a == "--tracks") line.solo = true;
      if (v && !read_list(v, tracks))
        line.error = a + " takes track numbers such as 0,2-3, not '" + std::string(v) + "'";
    } else if (a == "--from" || a == "--to") {
      const char* v = value("a position");
      if (!v) break;
      const std::string text = v;
      const std::size_t colon = text.find(':');
      Line::Position& p = a == "--from" ? line.from : line.to;
      p.given = true;
      constexpr std::uint64_t kMost = 999999999;
      if (!read_number(text.substr(0, colon), p.line, kMost) || p.line == 0 ||
          (colon != std::string::npos &&
           (!read_number(text.substr(colon + 1), p.column, kMost) || p.column == 0)))
        line.error = a + " takes LINE or LINE:COLUMN, both from 1, not '" + text + "'";
    } else if (a.size() > 1 && a[0] == '-') {
      line.error = "unknown option '" + a + "'";
    } else if (!line.song) {
      // A lone '-' gets here too, since the option test above wants more than one character: it
      // names standard input.
      line.song = args[i];
    } else {
      line.error = "one song at a time: '" + a + "' is a second";
    }
    if (!line.error.empty()) break;
  }
  if (line.error.empty() && !line.song && !line.help && !line.version) line.error = "no song named";
  return line;
}

// Writes the program's messages through the host and remembers a failed write. It only refers to
// the host, which must outlive it.
class Player {
 public:
  explicit Player(mml2voz::FileHost& host) : host_(host) {}

  bool say(const std::string& text) {
    if (host_.say(text.data(), text.size())) return true;
    failed_stream_ = true;
    return false;
  }
  void warn(const std::string& text) {
    const std::string line = "mml2voz-play: " + text + "\n";
    if (!host_.warn(line.data(), line.size())) failed_stream_ = true;
  }
  bool failed_stream() const { return failed_stream_; }

 private:
  mml2voz::FileHost& host_;
  bool failed_stream_ = false;
};

// The bytes of the song, read through the host as the converter reads them (in text mode on
// Windows).
bool read_song(mml2voz::FileHost& host, const char* name, std::string& text) {
  if (!host.open_input(name)) return false;
  std::vector<char> block(mml2voz::kInputBlock);
  for (;;) {
    const long n = host.read_input(block.data(), block.size());
    // Negative is a failed read, 0 the end, anything else the count of bytes now in block. After a
    // failure text keeps what came before it, so the caller must go by the result.
    if (n < 0) {
      host.close_input();
      return false;
    }
    if (n == 0) break;
    text.append(block.data(), static_cast<std::size_t>(n));
  }
  host.close_input();
  return true;
}

// The input offset of LINE:COLUMN, counted as the warnings count them: a CR LF pair, a lone CR
// and a lone line feed each end a line; the column is in bytes, on the first line behind a
// byte-order mark. False where the song has fewer lines.
bool offset_of(const std::string& text, std::uint64_t line, std::uint64_t column,
               std::uint64_t& offset) {
  std::uint64_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (std::uint64_t l = 1; l < line; ++l) {
    while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
    if (at == text.size()) return false;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    ++at;
  }
  offset = at + column - 1;
  return true;
}

std::string timing(const mml2voz::model::Song& song) {
  std::string out;
  for (const mml2voz::model::Track& t : song.tracks)
    out += "track " + std::to_string(t.number) + ": " + mml2voz::model::timing_text(t) + "\n";
  return out;
}

// The lowest byte goes first: 0xAC44 in 4 bytes is 44 AC 00 00.
void put_le(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds the 44 bytes that stand before the samples. A sample takes 2 bytes, and the caller must
// first make sure that 36 + samples * 2 fits in 32 bits, as render_wav() does.
std::string wav_header(std::uint64_t samples) {
  const std::uint32_t data = static_cast<std::uint32_t>(samples * 2);
  std::string h = "RIFF";
  // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 bytes of header,
  // then the data.
  put_le(h, 36 + data, 4);
  h += "WAVEfmt ";
  put_le(h, 16, 4);
  put_le(h, 1, 2);  // PCM
  put_le(h, 1, 2);  // mono
  put_le(h, mml2voz::model::kSampleRate, 4);
  put_le(h, mml2voz::model::kSampleRate * 2, 4);
  put_le(h, 2, 2);
  put_le(h, 16, 2);
  h += "data";
  put_le(h, data, 4);
  return h;
}

// The WAV file, written aside and put in place once whole (standard output as it goes).
int render_wav(mml2voz::FileHost& host, Player& player, const char* name,
               mml2voz::render::Renderer& renderer) {
  // The count is needed before anything is rendered, because the header carries it and goes out
  // first, with no return to fill it in. The test below lets through at most 2147483629 samples:
  // 4294967258 bytes of data, 4294967294 with the 36 of the header.
  const std::uint64_t samples = renderer.samples();
  // A WAV file counts its bytes in 32 bits.
  if (samples > (0xFFFFFFFFu - 36) / 2) {
    player.warn(std::string(name) + ": the rendering is longer than a WAV file holds (" +
                std::to_string(samples / mml2voz::model::kSampleRate) + " s)");
    return mml2voz::kExitOutput;
  }
  auto failed = [&](const char* what) {
    const char* why = host.reason();
    player.warn(std::string(name) + ": " + what + (why ? std::string(": ") + why : ""));
    host.discard_outputs();
    return mml2voz::kExitOutput;
  };
  host.is_standard_output(name);
  mml2voz::OutputNames names;
  names.head = name;
  host.begin_outputs(names);
  const int out = host.open_output(0);
  if (out == mml2voz::Host::kOpenIsInput) {
    player.warn(std::string(name) + ": is the song itself");
    host.discard_outputs();
    return mml2voz::kExitOutput;
  }
  if (out < 0) return failed("cannot be opened");
  std::string block = wav_header(samples);
  std::vector<std::int16_t> pcm(mml2voz::kOutputBlock / 2);
  for (;;) {
    // The first block already holds the header, so fewer samples fit. Later blocks start empty and
    // ask for kOutputBlock / 2 samples, exactly the size of pcm.
    const std::size_t samples_that_fit = (mml2voz::kOutputBlock - block.size()) / 2;
    const std::size_t n = renderer.render(pcm.data(), samples_that_fit);
    // The cast keeps the bits of a negative sample: -2 becomes 0xFFFE, written as FE FF.
    for (std::size_t i = 0; i < n; ++i) put_le(block, static_cast<std::uint16_t>(pcm[i]), 2);
    if (block.empty()) break;
    if (!host.write_output(out, block.data(), block.size())) {
      host.close_output(out);
      return failed("cannot be written");
    }
    block.clear();
    // Taken only when the header went out alone, for a rendering without samples; otherwise the
    // empty block above ends the loop.
    if (n == 0) break;
  }
  // A failed close counts as a failed write: the output is discarded and not put in place.
  if (!host.close_output(out)) return failed("cannot be written");
  std::uint64_t failed_at = 0, placed = 0;
  if (host.place_outputs(failed_at, placed) != mml2voz::Host::kPlaced)
    return failed("cannot be put in place");
  return mml2voz::kExitOk;
}

// The tracks that sound, as --solo and --mute chose them, and the passes.
mml2voz::render::Choice choice_of(const Line& line, const mml2voz::model::Song& song) {
  mml2voz::render::Choice choice;
  choice.passes = line.passes;
  choice.audible.assign(song.tracks.size(), true);
  for (std::size_t t = 0; t < song.tracks.size(); ++t) {
    // A track beyond the end of the list was not named, so it is silent. --mute is applied after
    // this and wins: --tracks 0,2 with --mute 2 leaves track 0 alone.
    if (line.solo && (t >= line.soloed.size() || !line.soloed[t])) choice.audible[t] = false;
    if (t < line.muted.size() && line.muted[t]) choice.audible[t] = false;
  }
  return choice;
}

// Each track's first note, rest or hit at or behind a position, and its first start; false
// (said) where the song has no such line.
bool first_notes_at(Player& player, const std::string& text, const mml2voz::model::Song& song,
                    const Line::Position& p, const char* option, std::vector<Exact>& times,
                    std::vector<bool>& found) {
  std::uint64_t offset = 0;
  if (!offset_of(text, p.line, p.column, offset)) {
    player.warn(std::string(option) + ": the song has no line " + std::to_string(p.line));
    return false;
  }
  times.resize(song.tracks.size());
  // A track without a matching note keeps false, and its entry in times then means nothing.
  found.assign(song.tracks.size(), false);
  for (std::size_t t = 0; t < song.tracks.size(); ++t)
    for (const mml2voz::model::Note& n : song.tracks[t].notes)
      if (n.offset >= offset && n.reached) {
        // The first match in the order of notes, which need not be the one nearest to the position
        // in the text.
        times[t] = n.start;
        found[t] = true;
        break;
      }
  return true;
}

int play_on_device(Player& player, mml2voz::render::Renderer& renderer) {
  std::string reason;
  const mml2voz::audio::Outcome played = mml2voz::audio::play(
      [&renderer](std::int16_t* out, std::size_t n) { return renderer.render(out, n); }, reason);
  if (played == mml2voz::audio::Outcome::kNoDevice) {
    player.warn("no sound device (" + reason + "); -o FILE.wav renders the song into a file");
    return mml2voz::kExitNoSoundDevice;
  }
  if (played == mml2voz::audio::Outcome::kNoLibrary) {
    player.warn("no sound library (" + reason +
                "); install SDL2 to play songs; -o FILE.wav renders the song into a file");
    return mml2voz::kExitNoSoundDevice;
  }
  if (played == mml2voz::audio::Outcome::kFailed) {
    player.warn("the sound device failed: " + reason);
    return mml2voz::kExitNoSoundDevice;
  }
  return player.failed_stream() ? mml2voz::kExitStream : mml2voz::kExitOk;
}

int run(const std::vector<const char*>& args) {
  const bool stdin_open = mml2voz::open_standard_descriptors();
  mml2voz::handle_signals();
  mml2voz::FileHost host(stdin_open);
  Player player(host);
  const Line line = parse(args);
  // Errors come before help: "--help" followed by an unknown option is a usage error.
  if (!line.error.empty()) {
    player.warn(line.error + "\nTry 'mml2voz-play --help' for more information.");
    return mml2voz::kExitUsage;
  }
  if (line.help || line.version) {
    if (!player.say(line.help ? kUsage : kVersion)) return mml2voz::kExitStream;
    return mml2voz::kExitOk;
  }
  std::string text;
  if (!read_song(host, line.song, text)) {
    const char* why = host.reason();
    player.warn(std::string(line.song) + ": cannot be read" + (why ? std::string(": ") + why : ""));
    return mml2voz::kExitInput;
  }
  const mml2voz::model::Song song = mml2voz::model::analyse(text, line.options);
  // Returns before any choice is made: -r and -c count, as analyse() was given them, while
  // --loops, --tracks, --mute, --from, --to and -o change nothing in the times printed.
  if (line.timing) return player.say(timing(song)) ? mml2voz::kExitOk : mml2voz::kExitStream;

  mml2voz::render::Choice choice = choice_of(line, song);
  // A line that the song lacks ends the run here, before a WAV file or a sound device is opened.
  if (line.from.given &&
      !first_notes_at(player, text, song, line.from, "--from", choice.starts, choice.starts_at))
    return mml2voz::kExitUsage;
  if (line.to.given &&
      !first_notes_at(player, text, song, line.to, "--to", choice.stops, choice.stops_at))
    return mml2voz::kExitUsage;
  mml2voz::render::Renderer renderer(song, choice);
  if (line.wav) return render_wav(host, player, line.wav, renderer);
  return play_on_device(player, renderer);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  // utf8 owns the strings and args only points into them, so utf8 must stay alive and unchanged
  // until run() returns.
  const std::vector<std::string> utf8 = mml2voz::utf8_arguments(argc, argv);
  std::vector<const char*> args;
  for (const std::string& a : utf8) args.push_back(a.c_str());
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<const char*>(argv, argv + argc)); }
#endif
