// The assembler data writer: track headers and footers, comment text, the buffer and the
// output files. The item operations are inline, in writer.h.
#include "writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mml2voz {
namespace writer {

std::size_t hex(std::uint64_t v, char* p, std::size_t digits) {
  char d[kHexDigits];
  std::size_t n = 0;
  do {
    d[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v || n < digits);
  for (std::size_t i = 0; i < n; ++i) p[i] = d[n - 1 - i];
  return n;
}

namespace {

// How a data line begins, as the item operations write it (writer.h), and how a footer's
// comment begins behind its items.
constexpr char kLineStart[] = " .db";
constexpr char kFooterComment[] = "   ;end of ";

inline void put(Writer& writer, char c) { writer.buf[writer.out_len++] = c; }

inline void put(Writer& writer, const char* p, std::size_t n) {
  std::memcpy(writer.buf + writer.out_len, p, n);
  writer.out_len += n;
}

template <std::size_t N>
inline void put(Writer& writer, const char (&text)[N]) {
  put(writer, text, N - 1);
}

void put_hex(Writer& writer, std::uint64_t v) {
  writer.out_len += hex(v, writer.buf + writer.out_len);
}

// Names the current track's file (one file per track).
void name_track(Conversion& s) {
  Writer& writer = s.writer;
  char digits[kHexDigits];
  writer.name.assign(writer.names.head)
      .append(digits, hex(s.translator.track, digits))
      .append(writer.names.tail);
}

// Tells the run that the current output failed in `call`, with the host's reason and where it
// failed.
void output_failed(Conversion& s, report::Call call, const char* why) {
  Writer& writer = s.writer;
  writer.output_failed = true;
  const char* variable = nullptr;
  const char* folder = why ? s.host->failed_folder(&variable) : nullptr;
  report::failed(s, {call, writer.name.c_str(), why, s.translator.track - writer.first_track, 0,
                     folder, variable});
}

// A write that failed stops the run: the file is given up, and later bytes are dropped.
void fail_write(Conversion& s) {
  Writer& writer = s.writer;
  output_failed(s, report::Call::kWriteOutput, s.host->reason());
  s.host->close_output(writer.output);
  writer.output = -1;
}

// Hands n bytes to the current output; they are dropped when none is open.
void write_to_output(Conversion& s, const char* p, std::size_t n) {
  if (n && s.writer.output >= 0 && !s.host->write_output(s.writer.output, p, n)) fail_write(s);
}

void flush(Conversion& s) {
  write_full_block(s);
  write_to_output(s, s.writer.buf, s.writer.out_len);
  s.writer.out_len = 0;
}

// Opens the file named by `name` as the current output; the host refuses the input file.
bool open_output(Conversion& s) {
  const int h = s.host->open_output(s.translator.track);
  if (h >= 0) {
    s.writer.output = h;
    return true;
  }
  if (h == Host::kOpenIsInput)
    output_failed(s, report::Call::kOutputIsInput, nullptr);
  else
    output_failed(s, report::Call::kOpenOutput, s.host->reason());
  return false;
}

void close_output(Conversion& s) {
  flush(s);
  Writer& writer = s.writer;
  if (writer.output < 0) return;
  const int h = writer.output;
  writer.output = -1;
  if (!s.host->close_output(h)) output_failed(s, report::Call::kWriteOutput, s.host->reason());
}

void write_header(Conversion& s) {
  Writer& writer = s.writer;
  write_full_block(s);
  put(writer, "\n ;track ");
  put_hex(writer, s.translator.track);
  put(writer, " \n");
  writer.header_pending = false;
}

}  // namespace

void write_full_block(Conversion& s) {
  static_assert(kOutputRoom <= kOutputBlock, "the buffer holds one block at most");
  Writer& writer = s.writer;
  if (writer.out_len < kOutputBlock) return;
  write_to_output(s, writer.buf, kOutputBlock);
  writer.out_len -= kOutputBlock;
  std::memmove(writer.buf, writer.buf + kOutputBlock, writer.out_len);
}

std::size_t put_large(char* p, unsigned v) {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (std::size_t i = 0; i < n; ++i) p[i] = digits[n - 1 - i];
  p[n] = ' ';
  return n + 1;
}

// The output names: as -o gives them (the default "VOZMML-0.asm"; one file per track, the
// pattern "VOZMML.asm"), a relative one inside the -d folder. A track's file has "-" and the
// track number in front of the extension of the name's last part, or behind a name without
// one ("song" gives "song-0"; a leading dot is not an extension). What is relative and where
// the last part begins are the host's path rules.
void name_outputs(Conversion& s) {
  const Options& o = s.options;
  Writer& writer = s.writer;
  std::string name = o.output ? o.output : o.separate ? "VOZMML.asm" : "VOZMML-0.asm";
  const bool to_stream = !o.separate && name == kStandardStream;
  if (o.directory && *o.directory && !to_stream) name = s.host->in_folder(o.directory, name);
  writer.names.split = o.separate;
  if (!o.separate) {
    writer.name = writer.names.head = name;
    writer.names.tail.clear();
    return;
  }
  const std::size_t part = s.host->last_part(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= part) dot = name.size();
  writer.names.head = name.substr(0, dot) + "-";
  writer.names.tail = name.substr(dot);
}

bool start_output(Conversion& s) {
  name_outputs(s);
  s.host->begin_outputs(s.writer.names);
  s.writer.first_track = s.translator.track;
  if (s.options.separate) name_track(s);
  if (!open_output(s)) return false;
  write_header(s);
  return true;
}

void header(Conversion& s) {
  Writer& writer = s.writer;
  if (!writer.header_pending) return;
  if (s.options.separate) {
    // After an output failure no further file is opened: the run is ending. (A read error
    // ends it too, but what was read before it is still written.)
    if (writer.output_failed) return;
    name_track(s);
    if (!open_output(s)) return;
  }
  write_header(s);
}

void footer(Conversion& s, bool looping) {
  header(s);  // a track that wrote nothing still gets its header before its footer
  Writer& writer = s.writer;
  write_full_block(s);
  if (writer.line == kRunOpen) put(writer, '"');
  put(writer, '\n');
  put(writer, kLineStart);
  if (looping) put(writer, " \")\",");
  put(writer, " -1");
  put(writer, kFooterComment);
  if (looping) put(writer, "looping ");
  put(writer, "track ");
  put_hex(writer, s.translator.track);
  put(writer, " \n\n");
  writer.line = kNewLine;
  writer.header_pending = true;
  writer.track_data = false;
  if (s.options.separate) close_output(s);
}

void outraw_blocks(Conversion& s, const char* p, std::size_t n) {
  Writer& writer = s.writer;
  // The buffer may hold a whole block already, as the translator makes room only once per
  // stretch of commands.
  while (n && writer.out_len + n >= kOutputBlock) {
    write_full_block(s);
    std::size_t take = kOutputBlock - writer.out_len;
    if (take > n) take = n;
    put(writer, p, take);
    p += take;
    n -= take;
  }
  put(writer, p, n);
}

void put_in_place(Conversion& s) {
  std::uint64_t failed = 0, placed = 0;
  const Host::Placing done = s.host->place_outputs(failed, placed);
  if (done == Host::kPlaced) return;
  const Writer& writer = s.writer;
  const std::string name = output_name(writer.names, writer.first_track + failed);
  // kNotWritten: what it holds may not be on the disk, and nothing is in place; kNotConfirmed:
  // all are in place, but may not stay there.
  const report::Call call = done == Host::kNotWritten     ? report::Call::kSyncOutput
                            : done == Host::kNotConfirmed ? report::Call::kConfirmPlaced
                                                          : report::Call::kPlaceOutput;
  report::failed(s, {call, name.c_str(), s.host->reason(), failed, placed});
}

std::string items(const Conversion& s) {
  const Writer& writer = s.writer;
  const std::string_view text(writer.buf, writer.out_len);
  std::size_t from = text.find(kLineStart);
  if (from == std::string_view::npos) return std::string();
  from = std::min(from + sizeof kLineStart, text.size());  // and its blank
  std::size_t to = std::min(text.find(kFooterComment, from), text.size());
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\n' || text[to - 1] == '\r')) --to;
  std::string out(text.substr(from, to - from));
  if (writer.line == kRunOpen) out += '"';
  return out;
}

void finish_output(Conversion& s) {
  // A run still open at the end of the input is closed, or the file would not assemble.
  Writer& writer = s.writer;
  if (writer.line == kRunOpen && writer.output >= 0) {
    write_full_block(s);
    put(writer, '"');
    writer.line = kNewLine;
  }
  close_output(s);
}

}  // namespace writer

std::string output_name(const OutputNames& names, std::uint64_t track) {
  if (!names.split) return names.head;
  char digits[writer::kHexDigits];
  return names.head + std::string(digits, writer::hex(track, digits)) + names.tail;
}

}  // namespace mml2voz
