// A host that keeps the input, the output files and standard output in memory, for tests and
// the fuzzer. Reads can be cut into small pieces, and each step of an output made to fail as on
// a real file system: its open, its writes (one file, or a disk that fills up), the sync at the
// end and its placing.
#ifndef MML2VOZ_MEMORY_HOST_H
#define MML2VOZ_MEMORY_HOST_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "mml2voz.h"
#include "windows_rules.h"

namespace mml2voz {

class MemoryHost final : public Host {
 public:
  std::string input;                // what the input holds
  std::size_t piece = kInputBlock;  // most bytes handed over by one read
  long fail_read_at = -1;           // a read that starts at this offset fails
  bool input_missing = false;
  std::string input_file_name;               // an output of this name is the input itself
  std::vector<std::string> unopenable;       // output names that fail to open
  std::vector<std::string> missing_folders;  // folders that are not there
  std::string full_file;                     // writes to this output fail
  std::size_t space = SIZE_MAX;              // bytes all outputs together may hold, as on a disk
  const char* failure_reason = nullptr;      // what reason() tells after a failed call
  bool say_fails = false;                    // writes to standard output fail
  bool warn_fails = false;                   // writes to standard error fail

  std::vector<std::string> unplaceable;  // output names that cannot be put in place
  // Output names whose bytes cannot be made to stay on the disk at the end (a failed sync).
  std::vector<std::string> unsyncable;
  // Every output is put in place, but the folder's sync after the renames fails.
  bool unconfirmable = false;
  // The temporary folder where every failed call of an output is met, as in a copy's
  // (failed_folder), and the variable that named it; nullptr: the output's own file.
  const char* spare_folder = nullptr;
  const char* spare_variable = nullptr;
  // Names that stand for standard output itself, as "-" does (/dev/stdout, say).
  std::vector<std::string> standard_aliases;

  // Every output file written, by name: what went aside, and once placed what is in place. A
  // name written again is written anew.
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;  // output names in the order they were opened
  std::vector<std::string> placed;  // outputs put in place, in order
  int discards = 0;                 // calls to drop the outputs
  int placements = 0;               // calls to put them in place
  std::string out;                  // standard output
  std::string err;                  // standard error: the warnings of -w
  std::string both;                 // standard output and error in the order written
  int warn_calls = 0;               // calls that wrote to standard error
  int open_count = 0;               // outputs open at this moment
  std::size_t largest_write = 0;    // most bytes handed over by one write
  int reads_after_end = 0;          // reads made after one met the end or failed
  // Calls out of the order that the Host interface promises: begin_outputs other than once
  // before the first open, an open while another is open, a track file that is not the next.
  int out_of_order = 0;

  // As the Windows host: the input read in text mode (a CR LF pair is a line feed, a Ctrl-Z
  // ends it; `piece` and `fail_read_at` count the input as it stands), and its path rules.
  bool windows = false;

  bool open_input(const char*) override { return !input_missing; }

  long read_input(char* buf, std::size_t n) override {
    if (ended_) ++reads_after_end;
    const auto raw = [this](char* p, std::size_t m) { return read_raw(p, m); };
    const long k = windows ? text_.read(buf, n, raw) : read_raw(buf, n);
    ended_ = k <= 0;
    return k;
  }

  void close_input() override {}

  bool is_standard_output(const char* name) override {
    return name == std::string(kStandardStream) ||
           std::find(standard_aliases.begin(), standard_aliases.end(), name) !=
               standard_aliases.end();
  }

  void begin_outputs(const OutputNames& names) override {
    if (begun_ || !opened.empty()) ++out_of_order;
    begun_ = true;
    names_ = names;
  }

  int open_output(std::uint64_t track) override {
    if (!begun_ || open_count > 0 || (names_.split && !opened.empty() && track != next_track_))
      ++out_of_order;
    next_track_ = track + 1;
    const std::string name = output_name(names_, track);
    if (name == input_file_name) return kOpenIsInput;
    if (std::find(unopenable.begin(), unopenable.end(), name) != unopenable.end())
      return kOpenFailed;
    handles_.push_back(name);
    files[name].clear();
    opened.push_back(name);
    ++open_count;
    return static_cast<int>(handles_.size() - 1);
  }

  bool write_output(int h, const char* data, std::size_t n) override {
    largest_write = std::max(largest_write, n);
    if (handles_.at(h) == full_file) return false;
    // A disk that fills up takes what fits of the last write.
    std::size_t k = std::min(n, space - used_);
    files[handles_.at(h)].append(data, k);
    used_ += k;
    return k == n;
  }

  bool close_output(int h) override {
    --open_count;
    return handles_.at(h) != full_file;
  }

  // Syncs every output first, then puts them in place one after the other, as the file host
  // does: a failed sync places none, a failed placing those before it.
  Placing place_outputs(std::uint64_t& failed, std::uint64_t& done) override {
    ++placements;
    failed = done = 0;
    for (std::size_t i = 0; i < opened.size(); ++i) {
      if (std::find(unsyncable.begin(), unsyncable.end(), opened[i]) != unsyncable.end()) {
        failed = i;
        return kNotWritten;
      }
    }
    for (std::size_t i = 0; i < opened.size(); ++i) {
      if (std::find(unplaceable.begin(), unplaceable.end(), opened[i]) != unplaceable.end()) {
        failed = done = i;
        return kNotPlaced;
      }
      placed.push_back(opened[i]);
    }
    if (unconfirmable) {
      done = opened.size();
      return kNotConfirmed;
    }
    return kPlaced;
  }

  void discard_outputs() override { ++discards; }

  const char* reason() const override { return failure_reason; }
  const char* failed_folder(const char** variable) const override {
    *variable = spare_variable;
    return spare_folder;
  }
  bool folder_exists(const std::string& folder) const override {
    return std::find(missing_folders.begin(), missing_folders.end(), folder) ==
           missing_folders.end();
  }

  std::size_t last_part(const std::string& name) const override {
    return windows ? windows::last_part(name) : Host::last_part(name);
  }
  std::string in_folder(const std::string& directory, const std::string& name) const override {
    return windows ? windows::in_folder(directory, name) : Host::in_folder(directory, name);
  }

  bool say(const char* text, std::size_t n) override {
    if (say_fails) return false;
    out.append(text, n);
    both.append(text, n);
    return true;
  }
  bool warn(const char* text, std::size_t n) override {
    if (warn_fails) return false;
    err.append(text, n);
    both.append(text, n);
    ++warn_calls;
    return true;
  }

 private:
  // The input as it stands, in pieces of at most `piece` bytes.
  long read_raw(char* buf, std::size_t n) {
    if (fail_read_at >= 0 && static_cast<std::size_t>(fail_read_at) <= at_) return -1;
    std::size_t k = std::min({n, piece, input.size() - at_});
    input.copy(buf, k, at_);
    at_ += k;
    return static_cast<long>(k);
  }

  windows::TextInput text_;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::size_t used_ = 0;
  std::vector<std::string> handles_;
  bool begun_ = false;
  OutputNames names_;
  std::uint64_t next_track_ = 0;
};

// One conversion of `input` in memory; the host keeps what it wrote.
inline int convert_in_memory(MemoryHost& host, const Options& options = {}) {
  return convert(options, host, "song.mml");
}

// Options of a run: -s, -r, -c, -w and -W, each on or off (-W turns -w on).
inline Options flags(bool separate, bool reverse = false, bool pass_comments = false,
                     bool warnings = false, bool fail_on_warnings = false) {
  Options o;
  o.separate = separate;
  o.reverse = reverse;
  o.pass_comments = pass_comments;
  o.warnings = warnings || fail_on_warnings;
  o.fail_on_warnings = fail_on_warnings;
  return o;
}

// A conversion in memory and its outcome.
struct Result {
  MemoryHost host;
  int code = -1;
};

inline Result run_song(const std::string& input, const Options& f = {},
                       std::size_t piece = kInputBlock) {
  Result r;
  r.host.input = input;
  r.host.piece = piece;
  r.code = convert_in_memory(r.host, f);
  return r;
}

// What random songs are drawn from: every byte that gives a command (from the command table,
// so that a new command is drawn as well), digits and blanks more often, and a few bytes that
// are skipped (letters, layout, a control byte, the first byte of a UTF-8 character, the 0
// byte).
inline std::string song_alphabet() {
  std::string a;
  for (const commands::Command& k : commands::kTable) a += k.bytes;
  a += "0123456789987    \r\n\t,xnH";
  a += "\x01\xc3";
  a += '\0';
  return a;
}

// The characters that the items of a data line's quoted runs may hold: what the commands of the
// table write, on every kind of track and with -r.
inline std::string run_characters() {
  std::string a;
  for (const commands::Command& k : commands::kTable)
    for (char c : {k.writes, k.on_noise, k.reversed, k.again})
      if (c && a.find(c) == std::string::npos) a += c;
  return a;
}

// Random test inputs, from a small generator of its own, so that every run draws the same.
class Random {
 public:
  explicit Random(std::uint32_t seed) : seed_(seed) {}
  // A number below n.
  std::uint32_t below(std::uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) % n;
  }
  // n bytes drawn from the alphabet.
  std::string text(const std::string& alphabet, std::uint32_t n) {
    std::string t;
    for (; n; --n) t += alphabet[below(static_cast<std::uint32_t>(alphabet.size()))];
    return t;
  }
  // -s, -r and -c, each on or off.
  Options options() { return flags(below(2), below(2), below(2)); }

 private:
  std::uint32_t seed_;
};

// The offset of a line and column in the input, lines ended by CR LF, CR or line feed, the
// columns of the first line counted from behind a byte-order mark; -1 where there is no byte
// there and none right behind the last.
inline long offset_at(const std::string& in, std::uint64_t line, std::uint64_t col) {
  std::uint64_t l = 1;
  std::size_t start = in.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (std::size_t i = start; i < in.size() && l < line; ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    if (in[i] == '\r' || in[i] == '\n') {
      ++l;
      start = i + 1;
    }
  }
  if (l != line || col == 0 || col - 1 > in.size() - start) return -1;
  const std::size_t at = start + static_cast<std::size_t>(col - 1);
  for (std::size_t i = start; i < at; ++i)  // the column lies on its line
    if (in[i] == '\r' || in[i] == '\n') return -1;
  return static_cast<long>(at);
}

// The byte at a line and column of the input; -1 right behind the last byte, -2 where there is
// no byte.
inline int byte_at(const std::string& in, std::uint64_t line, std::uint64_t col) {
  long at = offset_at(in, line, col);
  if (at < 0) return -2;
  return static_cast<std::size_t>(at) == in.size() ? -1 : static_cast<unsigned char>(in[at]);
}

}  // namespace mml2voz

#endif
