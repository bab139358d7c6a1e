// The reader: the input in blocks of its own, never by seeking (the input may be a pipe), with
// the look-ahead that the translator's commands need always at hand.
#include <cstring>
#include <string>

#include "conversion.h"
#include "warnings.h"

namespace mml2voz {

void reader::fill(Conversion& s) {
  Reader& in = s.reader;
  if (in.ended) return;
  const std::size_t from = in.pos > kHistory ? in.pos - kHistory : 0;
  if (s.options.warnings) warnings::leave(s, from);
  in.end -= from;
  std::memmove(in.buf, in.buf + from, in.end);
  in.pos -= from;
  in.offset += from;
  // A read may come back short (a pipe): read again until the commands have their look-ahead.
  // A read asks for a whole block each time, so that reads start where a reader of whole
  // blocks would start them.
  while (in.end - in.pos < kLookAhead) {
    long n = s.host->read_input(reinterpret_cast<char*>(in.buf + in.end), kInputBlock);
    if (n <= 0) {
      // The end is final: after a read error too, no read follows.
      in.ended = true;
      in.failed = n < 0;
      // Reported when the translator gets there: the host's reason is kept until then.
      if (in.failed && s.host->reason()) in.why = s.host->reason();
      break;
    }
    in.end += static_cast<std::size_t>(n);
  }
  std::memset(in.buf + in.end, 0, kLookAhead);
}

void reader::met_end(Conversion& s) {
  Reader& in = s.reader;
  if (in.failed) {
    in.failed = false;
    report::failed(s,
                   {report::Call::kReadInput, s.input, in.why.empty() ? nullptr : in.why.c_str()});
  }
  s.running = false;
}

}  // namespace mml2voz
