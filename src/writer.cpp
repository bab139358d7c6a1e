// The assembler data writer: track headers and footers, comment text, the buffer and the
// output files. The item operations are inline, in writer.h.
#include "writer.h"

#include <cstdint>
#include <cstring>
#include <string>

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

inline void put(Writer& w, char c) { w.buf[w.out_len++] = c; }

inline void put(Writer& w, const char* p, std::size_t n) {
  std::memcpy(w.buf + w.out_len, p, n);
  w.out_len += n;
}

template <std::size_t N>
inline void put(Writer& w, const char (&text)[N]) {
  put(w, text, N - 1);
}

void put_hex(Writer& w, std::uint64_t v) { w.out_len += hex(v, w.buf + w.out_len); }

// Names the current track's file (one file per track).
void name_track(Conversion& s) {
  Writer& w = s.writer;
  char digits[kHexDigits];
  w.name.assign(w.names.head).append(digits, hex(s.translator.track, digits)).append(w.names.tail);
}

// Makes room for the framing text that the writer adds itself.
void room(Conversion& s) {
  if (s.writer.out_len >= kOutputBlock) spill(s);
}

// Tells the run that the current output failed in `call`, with the host's reason.
void output_failed(Conversion& s, report::Call call, const char* why) {
  Writer& w = s.writer;
  w.output_failed = true;
  report::failed(s, {call, w.name.c_str(), why, s.translator.track - w.first_track});
}

// A write that failed stops the run: the file is given up, and later bytes are dropped.
void fail_write(Conversion& s) {
  Writer& w = s.writer;
  output_failed(s, report::Call::kWriteOutput, s.host->reason());
  s.host->close_output(w.output);
  w.output = -1;
}

// Hands n bytes to the current output; they are dropped when none is open.
void hand_on(Conversion& s, const char* p, std::size_t n) {
  if (n && s.writer.output >= 0 && !s.host->write_output(s.writer.output, p, n)) fail_write(s);
}

void flush(Conversion& s) {
  spill(s);
  hand_on(s, s.writer.buf, s.writer.out_len);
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
  Writer& w = s.writer;
  if (w.output < 0) return;
  const int h = w.output;
  w.output = -1;
  if (!s.host->close_output(h)) output_failed(s, report::Call::kWriteOutput, s.host->reason());
}

void write_header(Conversion& s) {
  Writer& w = s.writer;
  room(s);
  put(w, "\n ;track ");
  put_hex(w, s.translator.track);
  put(w, " \n");
  w.header_pending = false;
}

}  // namespace

void spill(Conversion& s) {
  static_assert(kOutputRoom <= kOutputBlock, "the buffer holds one block at most");
  Writer& w = s.writer;
  if (w.out_len < kOutputBlock) return;
  hand_on(s, w.buf, kOutputBlock);
  w.out_len -= kOutputBlock;
  std::memmove(w.buf, w.buf + kOutputBlock, w.out_len);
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
  Writer& w = s.writer;
  std::string name = o.output ? o.output : o.separate ? "VOZMML.asm" : "VOZMML-0.asm";
  const bool to_stream = !o.separate && name == kStandardStream;
  if (o.directory && *o.directory && !to_stream) name = s.host->in_folder(o.directory, name);
  w.names.split = o.separate;
  if (!o.separate) {
    w.name = w.names.head = name;
    w.names.tail.clear();
    return;
  }
  const std::size_t part = s.host->last_part(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= part) dot = name.size();
  w.names.head = name.substr(0, dot) + "-";
  w.names.tail = name.substr(dot);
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
  Writer& w = s.writer;
  if (!w.header_pending) return;
  if (s.options.separate) {
    // After an output failure no further file is opened: the run is ending. (A read error
    // ends it too, but what was read before it is still written.)
    if (w.output_failed) return;
    name_track(s);
    if (!open_output(s)) return;
  }
  write_header(s);
}

void footer(Conversion& s, bool looping) {
  header(s);  // a track that wrote nothing still gets its header before its footer
  Writer& w = s.writer;
  room(s);
  if (w.line == kRunOpen) put(w, '"');
  put(w, "\n .db");
  if (looping) put(w, " \")\",");
  put(w, " -1   ;end of ");
  if (looping) put(w, "looping ");
  put(w, "track ");
  put_hex(w, s.translator.track);
  put(w, " \n\n");
  w.line = kNewLine;
  w.header_pending = true;
  w.track_data = false;
  if (s.options.separate) close_output(s);
}

void outraw_blocks(Conversion& s, const char* p, std::size_t n) {
  Writer& w = s.writer;
  // The buffer may hold a whole block already, as the translator makes room only once per
  // stretch of commands.
  while (n && w.out_len + n >= kOutputBlock) {
    room(s);
    std::size_t k = kOutputBlock - w.out_len;
    if (k > n) k = n;
    put(w, p, k);
    p += k;
    n -= k;
  }
  put(w, p, n);
}

void put_in_place(Conversion& s) {
  std::uint64_t failed = 0, placed = 0;
  const Host::Placing done = s.host->place_outputs(failed, placed);
  if (done == Host::kPlaced) return;
  const Writer& w = s.writer;
  const std::string name = output_name(w.names, w.first_track + failed);
  // kNotWritten: what it holds may not be on the disk, and nothing is in place.
  const report::Call call =
      done == Host::kNotWritten ? report::Call::kSyncOutput : report::Call::kPlaceOutput;
  report::failed(s, {call, name.c_str(), s.host->reason(), failed, placed});
}

void finish_output(Conversion& s) {
  // A run still open at the end of the input is closed, or the file would not assemble.
  Writer& w = s.writer;
  if (w.line == kRunOpen && w.output >= 0) {
    room(s);
    put(w, '"');
    w.line = kNewLine;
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
