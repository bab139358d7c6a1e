// The run: one conversion from opening the input to the last message.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "conversion.h"
#include "warnings.h"
#include "writer.h"

namespace mml2voz {

void stop(Conversion& s, int code) {
  // -W's code stands only for a run that did not fail otherwise, also later.
  if (code != kExitOk && (s.status == kExitOk || s.status == kExitWarnings)) s.status = code;
  s.running = false;
}

void say_line(Conversion& s, const char* a, const char* b, const char* c, const char* d,
              const char* e) {
  warnings_flush(s);
  for (const char* p : {a, b, c, d, e})
    if (p) s.host->say(p, std::strlen(p));
}

int convert(Conversion& s, Host& host, const char* input_name) {
  s.host = &host;
  s.input = input_name;
  if (!host.open_input(input_name)) {
    say_line(s, s.options.program, ": Can't open binary image '", input_name, "'\n");
    stop(s, kExitInput);
    return s.status;
  }
  // A run that cannot open its first output reads nothing, and so has nothing to warn about.
  if (!start_output(s)) {
    host.close_input();
    return s.status;
  }
  translate(s);
  if (s.options.warnings) warn_input_end(s);
  // The run ends here: -W fails it when there were warnings, before the output is finished.
  if (s.options.fail_on_warnings && s.warnings.count) stop(s, kExitWarnings);
  finish_output(s);
  host.close_input();
  if (s.options.warnings) warn_summary(s);
  return s.status;
}

int convert(const Options& options, Host& host, const char* input_name) {
  // Its buffers are large: kept off the stack, and not cleared, as every byte is written
  // before it is read.
  std::unique_ptr<Conversion> s(new Conversion);
  s->options = options;
  return convert(*s, host, input_name);
}

}  // namespace mml2voz
