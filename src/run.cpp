// The run: one conversion from opening the input to the last message.
#include <initializer_list>
#include <memory>
#include <string>

#include "conversion.h"
#include "warnings.h"
#include "writer.h"

namespace mml2voz {

void stop(Conversion& s, int code) {
  // -W's code stands only for a run that did not fail otherwise, also later.
  if (code != kExitOk && (s.status == kExitOk || s.status == kExitWarnings)) s.status = code;
  s.running = false;
}

void write_error_stream(Conversion& s, const char* text, std::size_t n) {
  if (!s.host->warn(text, n)) s.stream_failed = true;
}

void say_line(Conversion& s, const char* a, const char* b, const char* c, const char* d,
              const char* e) {
  warnings_flush(s);  // the warnings before it come first
  std::string line;
  for (const char* p : {a, b, c, d, e})
    if (p) line += p;
  if (s.messages_on_stderr) {
    write_error_stream(s, line.data(), line.size());
  } else if (!s.host->say(line.data(), line.size()) && !s.stream_failed) {
    // Said once, where standard error still works.
    s.stream_failed = true;
    say_reason(s, "standard output");
  }
}

void say_reason(Conversion& s, const char* name, const char* why) {
  if (!why) why = s.host->reason();
  if (!why) return;
  std::string line = s.options.program;
  line.append(": ").append(name).append(": ").append(why).append("\n");
  write_error_stream(s, line.data(), line.size());
}

namespace {

// The exit code: a failed message write counts only when the conversion itself went well, and
// stands over -W's warnings.
int finish(Conversion& s) {
  if (s.stream_failed && (s.status == kExitOk || s.status == kExitWarnings)) s.status = kExitStream;
  return s.status;
}

}  // namespace

int convert(Conversion& s, Host& host, const char* input_name) {
  s.host = &host;
  s.input = input_name;
  const Options& o = s.options;
  // Named before the banner, which goes where the messages go: standard error when the data
  // goes to standard output.
  name_outputs(s);
  s.messages_on_stderr = !o.separate && host.is_standard_output(s.writer.name.c_str());
  if (o.banner) say_line(s, o.banner);
  if (!host.open_input(input_name)) {
    say_line(s, o.program, ": Can't open binary image '", input_name, "'\n");
    say_reason(s, input_name);
    stop(s, kExitInput);
    host.discard_outputs();
    return finish(s);
  }
  // A run that cannot open its first output reads nothing, and so has nothing to warn about.
  if (!start_output(s)) {
    host.close_input();
    host.discard_outputs();
    return finish(s);
  }
  translate(s);
  if (s.options.warnings) warn_input_end(s);
  // The run ends here: -W fails it when there were warnings, before the output is finished.
  if (s.options.fail_on_warnings && s.warnings.count) stop(s, kExitWarnings);
  finish_output(s);
  host.close_input();
  if (o.warnings) warn_summary(s);
  // A run that failed leaves every output as it was.
  if (s.status == kExitOk)
    put_in_place(s);
  else
    host.discard_outputs();
  return finish(s);
}

int convert(const Options& options, Host& host, const char* input_name) {
  // Its buffers are large: kept off the stack, and not cleared, as every byte is written
  // before it is read.
  std::unique_ptr<Conversion> s(new Conversion);
  s->options = options;
  return convert(*s, host, input_name);
}

}  // namespace mml2voz
