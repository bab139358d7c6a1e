// The playground page's converter: the library compiled to WebAssembly, behind a few plain
// functions that the page's JavaScript calls. A song is converted as the program converts it (the
// same `convert`, the same warnings), into memory: the files it writes and what it says on
// standard error. The query gives the warnings' bytes and what each command writes, and the
// player's model each track's time and the samples that `mml2voz-play -o` writes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mml2voz.h"
#include "model.h"
#include "query.h"
#include "render.h"

namespace mml2voz {
namespace {

// The page's flags, one bit each, as the program's options.
enum Flag : int {
  kSeparate = 1,      // -s
  kReverse = 2,       // -r
  kPassComments = 4,  // -c
};

// The name the page gives the song, as the program would be given it.
constexpr const char kSongName[] = "song.mml";

// A host that reads the song from memory and keeps every output file and standard error.
class PageHost final : public Host {
 public:
  explicit PageHost(std::string_view song) : song_(song) {}

  struct File {
    std::string name;
    std::string bytes;
  };
  std::vector<File> files;
  std::string errors;  // standard error: the warnings, as the program writes them

  bool open_input(const char*) override { return true; }
  long read_input(char* buf, std::size_t n) override {
    const std::size_t k = song_.size() - at_ < n ? song_.size() - at_ : n;
    song_.copy(buf, k, at_);
    at_ += k;
    return static_cast<long>(k);
  }
  void close_input() override {}
  bool is_standard_output(const char* name) override {
    return std::string_view(name) == kStandardStream;
  }
  void begin_outputs(const OutputNames& names) override { names_ = names; }
  int open_output(std::uint64_t track) override {
    files.push_back({output_name(names_, track), {}});
    return static_cast<int>(files.size() - 1);
  }
  bool write_output(int handle, const char* data, std::size_t n) override {
    files[static_cast<std::size_t>(handle)].bytes.append(data, n);
    return true;
  }
  bool close_output(int) override { return true; }
  Placing place_outputs(std::uint64_t&, std::uint64_t&) override { return kPlaced; }
  void discard_outputs() override {}
  bool say(const char*, std::size_t) override { return true; }
  bool warn(const char* text, std::size_t n) override {
    errors.append(text, n);
    return true;
  }

 private:
  std::string_view song_;
  std::size_t at_ = 0;
  OutputNames names_;
};

Options options_of(int flags) {
  Options o;
  o.program = "mml2voz";
  o.separate = flags & kSeparate;
  o.reverse = flags & kReverse;
  o.pass_comments = flags & kPassComments;
  o.warnings = true;
  return o;
}

// What the last conversion gave, until the next.
struct Page {
  std::string song;
  int flags = 0;
  std::vector<PageHost::File> files;
  std::string errors;
  query::Song inspected;
  model::Song music;
  bool analysed = false;               // `music` is that of `song` with `flags`
  std::vector<unsigned char> audible;  // per track, for the next rendering
  std::vector<std::int16_t> samples;   // the last rendering
  std::string text;                    // the last answer in text, for the page to read
};

Page& page() {
  static Page p;
  return p;
}

const query::Command* command_at(std::uint64_t offset) {
  const std::vector<query::Command>& commands = page().inspected.commands;
  // The commands stand in input order: the last that begins at or before the offset.
  std::size_t lo = 0, hi = commands.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (commands[mid].offset <= offset)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == 0) return nullptr;
  const query::Command& c = commands[lo - 1];
  const std::uint64_t end = c.offset + (c.length ? c.length : 1);
  return offset < end ? &c : nullptr;
}

}  // namespace
}  // namespace mml2voz

using mml2voz::page;

extern "C" {

// Room for a song of `size` bytes, which the page writes there before it converts.
char* playground_song_buffer(int size) {
  page().song.assign(static_cast<std::size_t>(size), '\0');
  return page().song.data();
}

// Converts the song in the buffer with the flags; returns how many files it wrote.
int playground_convert(int flags) {
  mml2voz::Page& p = page();
  p.flags = flags;
  mml2voz::PageHost host(p.song);
  mml2voz::convert(mml2voz::options_of(flags), host, mml2voz::kSongName);
  p.files = std::move(host.files);
  p.errors = std::move(host.errors);
  mml2voz::query::inspect(p.song, mml2voz::options_of(flags), p.inspected);
  p.analysed = false;
  return static_cast<int>(p.files.size());
}

// The tracks of the last conversion, timed by the player's model; the page asks for them behind
// the output and the warnings, which a keystroke is waiting for. Returns how many there are.
int playground_analyse() {
  mml2voz::Page& p = page();
  if (!p.analysed) {
    p.music = mml2voz::model::analyse(p.song, mml2voz::options_of(p.flags));
    p.audible.assign(p.music.tracks.size(), 1);
    p.analysed = true;
  }
  return static_cast<int>(p.music.tracks.size());
}

const char* playground_file_name(int i) { return page().files.at(i).name.c_str(); }
const char* playground_file_data(int i) { return page().files.at(i).bytes.data(); }
int playground_file_size(int i) { return static_cast<int>(page().files.at(i).bytes.size()); }

// Standard error of the conversion: every warning line and the count, as the program writes them.
const char* playground_errors() { return page().errors.c_str(); }
int playground_errors_size() { return static_cast<int>(page().errors.size()); }

// The warnings one by one, in the order of the lines: the bytes each is about, and whether it is
// the note behind a warning.
int playground_warning_count() { return static_cast<int>(page().inspected.warnings.size()); }
double playground_warning_offset(int i) {
  return static_cast<double>(page().inspected.warnings.at(i).offset);
}
double playground_warning_length(int i) {
  return static_cast<double>(page().inspected.warnings.at(i).length);
}
int playground_warning_is_note(int i) { return page().inspected.warnings.at(i).note; }

// What the command at the byte `offset` is and writes, in two lines; empty where no command is.
const char* playground_describe(double offset) {
  mml2voz::Page& p = page();
  p.text.clear();
  const mml2voz::query::Command* c = mml2voz::command_at(static_cast<std::uint64_t>(offset));
  if (!c) return p.text.c_str();
  const char* name = mml2voz::query::command_name(static_cast<unsigned char>(p.song[c->offset]));
  if (!name) return p.text.c_str();
  p.text.append(name).append(" on track ").append(mml2voz::query::track_number(c->track));
  const std::string items = mml2voz::query::items_of(p.song, mml2voz::options_of(p.flags), *c);
  if (!items.empty()) p.text.append("\nwrites ").append(items);
  return p.text.c_str();
}

// The tracks of the last conversion as the player's model times them.
int playground_track_count() { return playground_analyse(); }
// The track's length, loop and number, as `mml2voz-play --timing` says them.
const char* playground_track_timing(int i) {
  mml2voz::Page& p = page();
  playground_analyse();
  p.text = mml2voz::model::timing_text(p.music.tracks.at(i));
  return p.text.c_str();
}
const char* playground_track_number(int i) {
  mml2voz::Page& p = page();
  playground_analyse();
  p.text = mml2voz::query::track_number(p.music.tracks.at(i).number);
  return p.text.c_str();
}

// Whether each track sounds in the next rendering (1) or not (0), track by track.
unsigned char* playground_audible() {
  playground_analyse();
  return page().audible.data();
}

// Renders the song as `mml2voz-play -o` does, with `passes` of each looping track's loop and the
// tracks marked audible; returns the count of samples (44,100 a second, 16-bit, mono).
double playground_render(int passes) {
  mml2voz::Page& p = page();
  playground_analyse();
  mml2voz::render::Choice choice;
  choice.passes = static_cast<std::uint64_t>(passes);
  choice.audible.assign(p.audible.begin(), p.audible.end());
  mml2voz::render::Renderer renderer(p.music, choice);
  p.samples.resize(static_cast<std::size_t>(renderer.samples()));
  p.samples.resize(renderer.render(p.samples.data(), p.samples.size()));
  return static_cast<double>(p.samples.size());
}
const std::int16_t* playground_samples() { return page().samples.data(); }

}  // extern "C"
