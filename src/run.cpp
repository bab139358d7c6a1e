// The run: one conversion from opening the input to the last message, and the exit code. The
// parts below it tell it their failures (report.h); what is said of each, and which exit code
// follows, are decided here.
#include <cstring>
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

// Records a failure: `code` is kExitInput, kExitWarnings, kExitStream or kExitOutput. Every
// failure but kExitStream (a message that could not be written) also ends the run after the
// command in hand, and leaves every output as it was.
void fail(Conversion& s, int code) {
  s.status = higher_exit(s.status, code);
  if (code == kExitStream) return;  // the conversion goes on, and its outputs are good
  s.failed = true;
  s.running = false;
}

// Writes to standard error; a write that fails is a failure of kExitStream.
void write_error_stream(Conversion& s, const char* text, std::size_t n) {
  if (!s.host->warn(text, n)) fail(s, kExitStream);
}

void say_line(Conversion& s, const char* a, const char* b = nullptr, const char* c = nullptr,
              const char* d = nullptr, const char* e = nullptr);

// Writes "PROGRAM: NAME: WHY" on standard error, when there is a reason to tell.
void say_reason(Conversion& s, const char* name, const char* why) {
  if (!why) return;
  std::string line = s.options.program;
  line.append(": ").append(name).append(": ").append(why).append("\n");
  write_error_stream(s, line.data(), line.size());
}

// Writes the given pieces, in order, as one message on the message stream, behind the
// warnings before it. Where standard output cannot take it, its reason is said once.
void say_line(Conversion& s, const char* a, const char* b, const char* c, const char* d,
              const char* e) {
  warnings::flush(s);
  std::string line;
  for (const char* p : {a, b, c, d, e})
    if (p) line += p;
  if (s.messages_on_stderr) {
    write_error_stream(s, line.data(), line.size());
  } else if (!s.host->say(line.data(), line.size())) {
    fail(s, kExitStream);
    if (s.stream_failed) return;
    s.stream_failed = true;
    say_reason(s, "standard output", s.host->reason());
  }
}

// "PROGRAM: Can't put file 'NAME' in place", and the outputs already in place before it.
std::string not_placed(const Conversion& s, const report::Failure& f) {
  const Writer& writer = s.writer;
  std::string line = s.options.program;
  line.append(": Can't put file '").append(f.name).append("' in place");
  if (f.placed) {
    line += "; already in place from this run:";
    for (std::uint64_t i = 0; i < f.placed; ++i)
      line += " " + output_name(writer.names, writer.first_track + i);
  }
  return line + ".\n";
}

// "PROGRAM: In place, but not confirmed on the disk: NAME...", every output of the run.
std::string not_confirmed(const Conversion& s, const report::Failure& f) {
  const Writer& writer = s.writer;
  std::string line = s.options.program;
  line += ": In place, but not confirmed on the disk:";
  for (std::uint64_t i = 0; i < f.placed; ++i)
    line += " " + output_name(writer.names, writer.first_track + i);
  return line + ".\n";
}

// The folder of the output `name`, without the separators behind it (but for a root or a
// drive's); empty for a name without one.
std::string folder_of(const Host& host, const std::string& name) {
  std::string folder = name.substr(0, host.last_part(name));
  while (folder.size() > 1 && host.last_part(folder) == folder.size() &&
         folder[folder.size() - 2] != ':')
    folder.pop_back();
  return folder;
}

// What an output's failure says: a line on the message stream that names the output, and its
// reason on standard error: for an output that cannot be opened as its folder is missing, that
// the folder is, which the system's reason does not say; for a failure in the temporary folder
// of a copy, that folder.
void output_failed(Conversion& s, const report::Failure& f) {
  const char* program = s.options.program;
  const char* shown = std::strcmp(f.name, kStandardStream) == 0 ? "standard output" : f.name;
  std::string why_there;
  if (f.folder && f.why) {
    why_there = std::string("the temporary folder '") + f.folder + "'";
    if (f.variable) why_there.append(" (").append(f.variable).append(")");
    why_there.append(": ").append(f.why);
  }
  const char* why = why_there.empty() ? f.why : why_there.c_str();
  switch (f.call) {
    case report::Call::kOutputIsInput:
      say_line(s, program, ": Can't overwrite the input file '", shown, "'.\n");
      say_reason(s, shown, "is the input file, left as it is");
      return;
    case report::Call::kOpenOutput:
      // A later track's file is named without the program's name.
      if (f.output == 0)
        say_line(s, program, ": Can't open file for writing.\n");
      else
        say_line(s, "Can't open file for writing.\n");
      if (const std::string folder = folder_of(*s.host, f.name);
          !folder.empty() && !s.host->folder_exists(folder)) {
        const std::string why =
            "the folder '" + folder + "' does not exist; mml2voz makes no folders";
        say_reason(s, shown, why.c_str());
        return;
      }
      break;
    case report::Call::kPlaceOutput: say_line(s, not_placed(s, f).c_str()); break;
    case report::Call::kConfirmPlaced: {
      // The reason is the folder's, whose sync failed.
      say_line(s, not_confirmed(s, f).c_str());
      const std::string folder = folder_of(*s.host, f.name);
      say_reason(s, folder.empty() ? "." : folder.c_str(), f.why);
      return;
    }
    default: say_line(s, program, ": Can't write file '", shown, "'.\n"); break;
  }
  say_reason(s, shown, why);
}

// The run's answer to a failure that a part met (report::failed).
void answer(Conversion& s, const report::Failure& f) {
  const Options& o = s.options;
  switch (f.call) {
    case report::Call::kOpenInput: {
      say_line(s, o.program, ": Can't open binary image '", f.name, "'\n");
      const std::string hinted =
          f.why && o.input_hint ? std::string(f.why) + " " + o.input_hint : "";
      say_reason(s, f.name, hinted.empty() ? f.why : hinted.c_str());
      fail(s, kExitInput);
      return;
    }
    case report::Call::kReadInput:
      say_line(s, o.program, ": Can't read binary image '", f.name, "'\n");
      say_reason(s, f.name, f.why);
      fail(s, kExitInput);
      return;
    case report::Call::kWriteErrors: fail(s, kExitStream); return;
    default:
      output_failed(s, f);
      fail(s, kExitOutput);
      return;
  }
}

}  // namespace

int higher_exit(int a, int b) { return rank(b) > rank(a) ? b : a; }

int convert(Conversion& s, Host& host, const char* input_name) {
  s.host = &host;
  s.input = input_name;
  s.answer = answer;
  const Options& o = s.options;
  // Named before the banner, which goes where the messages go: standard error when the data
  // goes to standard output.
  writer::name_outputs(s);
  s.messages_on_stderr = !o.separate && host.is_standard_output(s.writer.name.c_str());
  if (o.banner) say_line(s, o.banner);
  if (!host.open_input(input_name)) {
    report::failed(s, {report::Call::kOpenInput, input_name, host.reason()});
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
  if (o.fail_on_warnings && (s.warnings.count || o.command_line_warnings)) fail(s, kExitWarnings);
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
