// The -w warnings: how their lines are written and counted, and the count at the end.
#include "warnings.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "warnings_internal.h"
#include "writer.h"

namespace mml2voz {
namespace warnings {
namespace {

// Hands n bytes to standard error; the run is told when they cannot be written.
void hand_to_errors(Conversion& s, const char* p, std::size_t n) {
  if (!s.host->warn(p, n)) report::failed(s, {report::Call::kWriteErrors});
}

}  // namespace

const char* const kKindNames[kWarningKinds] = {
    "letter",   "long-number", "stray-digit", "loop-count", "no-number",
    "not-text", "character",   "shift-jis",   "track-end",  "range",
    "dot",      "slash",       "noise-r",     "loop",       "drift"};

void hex(std::string& t, std::uint64_t v, std::size_t digits) {
  char d[writer::kHexDigits];
  t.append(d, writer::hex(v, d, digits));
}

std::string quoted(unsigned char c) { return std::string("'") + static_cast<char>(c) + "'"; }

void append_output(Conversion& s, const char* p, std::size_t n) {
  Warnings& w = s.warnings;
  if (w.out_len + n > kWarningBuffer) flush(s);
  if (n > kWarningBuffer) {
    hand_to_errors(s, p, n);
    return;
  }
  std::memcpy(w.out + w.out_len, p, n);
  w.out_len += n;
}

bool count_warning(Conversion& s, int kind) {
  if (silenced(s, kind)) return false;
  ++s.warnings.count;
  return ++s.warnings.of_kind[kind] <= kShownPerKind;
}

void write_warning(Conversion& s, int kind, Where at, const std::string& text,
                   std::uint64_t bytes) {
  std::string line = s.input;
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.col) + ':';
  const std::size_t head = line.size();
  // Under -W a warning fails the run: it reads as the error it is, as compilers write them.
  line += s.options.fail_on_warnings ? " error: " : " warning: ";
  const std::string suffix = std::string(" [") + kKindNames[kind] + "]\n";
  line += text + suffix;
  const bool capped = s.warnings.of_kind[kind] == kShownPerKind;
  const std::string kCapNote = "further warnings like this one are not shown (at most " +
                               std::to_string(kShownPerKind) + " of each kind are)";
  if (capped) {
    line.append(line, 0, head);
    line += " note: " + kCapNote + suffix;
  }
  append_output(s, line.data(), line.size());
  // The query takes them as they are, with the bytes they are about and their kind.
  if (std::vector<query::Warning>* told = s.inspection.warnings) {
    told->push_back({at.line, at.col, false, text, at.offset, bytes, kKindNames[kind]});
    if (capped)
      told->push_back({at.line, at.col, true, kCapNote, at.offset, bytes, kKindNames[kind]});
  }
}

bool start_warning(Conversion& s, int kind, std::uint64_t off) {
  if (off < s.warnings.untold_from) return false;
  end_run(s);
  return count_warning(s, kind);
}

void summary(Conversion& s) {
  const Warnings& w = s.warnings;
  // A clean input says so, but not to a quiet run.
  if (!w.count && s.options.quiet) return flush(s);
  std::uint64_t hidden = 0;
  for (std::uint64_t n : w.of_kind)
    if (n > kShownPerKind) hidden += n - kShownPerKind;
  std::string t = s.input;
  t += ": " + std::to_string(w.count) + (w.count == 1 ? " warning" : " warnings");
  if (hidden) t += " (" + std::to_string(hidden) + " not shown)";
  if (w.count && s.options.fail_on_warnings)
    t += w.count == 1 ? ", treated as an error" : ", treated as errors";
  // Those are what makes the assembler reject an output: counted apart.
  if (const std::uint64_t slashes = w.of_kind[kSingleSlash]) {
    if (w.count == 1)
      t += ", which hands text to the assembler";
    else
      t += ", " + std::to_string(slashes) +
           (slashes == 1 ? " of them hands text to the assembler"
                         : " of them hand text to the assembler");
  }
  t += '\n';
  append_output(s, t.data(), t.size());
  flush(s);
}

void flush(Conversion& s) {
  Warnings& w = s.warnings;
  if (!w.out_len) return;
  hand_to_errors(s, w.out, w.out_len);
  w.out_len = 0;
}

}  // namespace warnings

const char* warning_kind_name(int kind) { return warnings::kKindNames[kind]; }

int warning_kind(const std::string& name) {
  for (int k = 0; k < kWarningKinds; ++k)
    if (name == warnings::kKindNames[k]) return k;
  return -1;
}

}  // namespace mml2voz
