// The run: one conversion from opening the input to the last message, and the exit code.
#include <initializer_list>
#include <memory>
#include <string>

#include "conversion.h"
#include "warnings.h"
#include "writer.h"

namespace mml2voz {

namespace {

// How high a failure stands when several are met: an output that could not be written or put
// in place stands over the input, which stands over a message that could not be written, which
// stands over -W's warnings.
int rank(int code) {
  switch (code) {
    case kExitOutput: return 4;
    case kExitInput: return 3;
    case kExitStream: return 2;
    case kExitWarnings: return 1;
    default: return 0;
  }
}

}  // namespace

void run::fail(Conversion& s, int code) {
  if (rank(code) > rank(s.status)) s.status = code;
  if (code == kExitStream) return;  // the conversion goes on, and its outputs are good
  s.failed = true;
  s.running = false;
}

void run::stop(Conversion& s) { s.running = false; }

void run::write_error_stream(Conversion& s, const char* text, std::size_t n) {
  if (!s.host->warn(text, n)) fail(s, kExitStream);
}

void run::say_line(Conversion& s, const char* a, const char* b, const char* c, const char* d,
                   const char* e) {
  warnings::flush(s);  // the warnings before it come first
  std::string line;
  for (const char* p : {a, b, c, d, e})
    if (p) line += p;
  if (s.messages_on_stderr) {
    write_error_stream(s, line.data(), line.size());
  } else if (!s.host->say(line.data(), line.size())) {
    fail(s, kExitStream);
    if (s.stream_failed) return;
    s.stream_failed = true;  // said once, where standard error still works
    say_reason(s, "standard output");
  }
}

void run::say_reason(Conversion& s, const char* name, const char* why) {
  if (!why) why = s.host->reason();
  if (!why) return;
  std::string line = s.options.program;
  line.append(": ").append(name).append(": ").append(why).append("\n");
  write_error_stream(s, line.data(), line.size());
}

int convert(Conversion& s, Host& host, const char* input_name) {
  s.host = &host;
  s.input = input_name;
  const Options& o = s.options;
  // Named before the banner, which goes where the messages go: standard error when the data
  // goes to standard output.
  writer::name_outputs(s);
  s.messages_on_stderr = !o.separate && host.is_standard_output(s.writer.name.c_str());
  if (o.banner) run::say_line(s, o.banner);
  if (!host.open_input(input_name)) {
    run::say_line(s, o.program, ": Can't open binary image '", input_name, "'\n");
    const char* why = host.reason();
    const std::string hinted = why && o.input_hint ? std::string(why) + " " + o.input_hint : "";
    run::say_reason(s, input_name, hinted.empty() ? why : hinted.c_str());
    run::fail(s, kExitInput);
    host.discard_outputs();
    return s.status;
  }
  // A run that cannot open its first output reads nothing, and so has nothing to warn about.
  if (!writer::start_output(s)) {
    host.close_input();
    host.discard_outputs();
    return s.status;
  }
  translator::translate(s);
  if (o.warnings) warnings::input_end(s);
  // The run ends here: -W fails it when there were warnings, before the output is finished.
  if (o.fail_on_warnings && (s.warnings.count || o.command_line_warnings))
    run::fail(s, kExitWarnings);
  writer::finish_output(s);
  host.close_input();
  if (o.warnings) warnings::summary(s);
  // A run that failed leaves every output as it was.
  if (!s.failed)
    writer::put_in_place(s);
  else
    host.discard_outputs();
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
