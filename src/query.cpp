// What the bytes and the commands of a song are: the command table asked byte by byte, and a
// conversion in memory that records every command and the warnings.
#include "query.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "commands.h"
#include "conversion.h"
#include "writer.h"

namespace mml2voz {
namespace query {

// Answers questions about a song by running the converter itself in memory. inspect feeds the text
// through convert with a host that drops all output, while the inspection pointers collect
// commands and warnings into the caller's Song. items_of then takes one recorded Command with the
// same text and options, and translates its bytes again from the state stored in that record.
const char* class_name(ByteClass c) {
  // Indexed by the enumerator's number, so the order must follow ByteClass; a class added without
  // a name here would give a null pointer.
  static const char* const kNames[kByteClasses] = {"skipped",   "note",       "rest",
                                                   "mark",      "value",      "line-end",
                                                   "track-end", "loop-point", "comment-start"};
  return kNames[static_cast<int>(c)];
}

std::string track_number(std::uint64_t track) {
  // Not null-terminated: the string's extent comes from what hex returns.
  char digits[writer::kHexDigits];
  return std::string(digits, writer::hex(track, digits));
}

const char* command_name(unsigned char c) {
  const commands::Command* row = commands::find(c);
  return row ? row->name : nullptr;
}

namespace {

// The song in memory; outputs and standard error are dropped (the warnings are taken as they
// are made).
class SongHost final : public Host {
 public:
  explicit SongHost(std::string_view text) : text_(text) {}

  bool open_input(const char*) override { return true; }
  long read_input(char* buf, std::size_t n) override {
    // Once the text is used up this is 0, which reader::fill takes as the final end of input.
    const std::size_t taken = std::min(n, text_.size() - at_);
    std::memcpy(buf, text_.data() + at_, taken);
    at_ += taken;
    return static_cast<long>(taken);
  }
  void close_input() override {}
  bool is_standard_output(const char*) override { return false; }
  void begin_outputs(const OutputNames&) override {}
  int open_output(std::uint64_t) override { return 0; }
  // Reporting success matters: a failed write would end the run before the remaining commands are
  // recorded.
  bool write_output(int, const char*, std::size_t) override { return true; }
  bool close_output(int) override { return true; }
  Placing place_outputs(std::uint64_t&, std::uint64_t&) override { return kPlaced; }
  void discard_outputs() override {}
  bool say(const char*, std::size_t) override { return true; }
  bool warn(const char*, std::size_t) override { return true; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

constexpr char kName[] = "song";

}  // namespace

void inspect(std::string_view text, const Options& options, Song& song) {
  song.commands.clear();
  song.warnings.clear();
  song.track_ends.clear();
  SongHost host(text);
  std::unique_ptr<Conversion> s(new Conversion);
  s->options = Options();
  s->options.program = kName;
  s->options.reverse = options.reverse;
  s->options.pass_comments = options.pass_comments;
  s->options.warnings = true;
  // The conversion writes straight into the caller's song, so song must outlive the convert call
  // below.
  s->inspection.commands = &song.commands;
  s->inspection.warnings = &song.warnings;
  convert(*s, host, kName);
  for (const Command& command : song.commands)
    if (command.kind == ByteClass::kTrackEnd) song.track_ends.push_back(command.offset);
}

Song inspect(std::string_view text, const Options& options) {
  Song song;
  inspect(text, options, song);
  return song;
}

std::string items_of(std::string_view text, const Options& options, const Command& command) {
  // Subtracting avoids the overflow that offset + length could have, and the first test keeps the
  // subtraction from wrapping. With 10 bytes of text, offset 8 and length 3, 3 > 2 gives an empty
  // string. The kInputBlock limit keeps the copy and its zeroed look-ahead inside the reader's
  // buffer.
  if (command.offset > text.size() || command.length > text.size() - command.offset ||
      command.length > kInputBlock)
    return std::string();
  // The command alone, translated on a new data line in the state it was read in.
  std::unique_ptr<Conversion> s(new Conversion);
  s->options.reverse = options.reverse;
  s->options.pass_comments = options.pass_comments;
  Translator& t = s->translator;
  t.track = command.track;
  t.length = command.default_length;
  t.last_number = command.last_number;
  t.loops = command.loop_points;
  Reader& in = s->reader;
  const std::size_t n = static_cast<std::size_t>(command.length);
  std::memcpy(in.buf, text.data() + command.offset, n);
  // Zeros behind the command, as reader::fill leaves them at the end of input, since commands may
  // look past their last byte.
  std::memset(in.buf + n, 0, kLookAhead);
  in.end = n;
  // Makes reader::fill return at once, so it never reaches for the host, which is not set here.
  in.ended = true;
  translator::translate(*s);
  if (command.kind == ByteClass::kCommentStart) return std::string();
  return writer::items(*s);
}

}  // namespace query
}  // namespace mml2voz
