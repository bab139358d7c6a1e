// The command-line driver: banner, usage, options, and the files of the real file system.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mml2voz.h"

namespace {

using mml2voz::Host;

// The input and the output files as named on the command line, in the current directory.
class FileHost final : public Host {
 public:
  bool open_input(const char* name) override {
    in_ = std::fopen(name, "r");
    if (!in_) return false;
    in_name_ = name;
    std::setvbuf(in_, nullptr, _IONBF, 0);  // the converter reads in blocks of its own
    return true;
  }

  long read_input(char* buf, std::size_t n) override {
    std::size_t got = std::fread(buf, 1, n, in_);
    if (got == 0 && std::ferror(in_)) return -1;
    return static_cast<long>(got);
  }

  void close_input() override {
    if (in_) std::fclose(in_);
    in_ = nullptr;
  }

  int open_output(const char* name) override {
    // Opening the input for writing would truncate it before it is read.
    std::error_code ec;
    if (in_name_ && std::filesystem::equivalent(in_name_, name, ec)) return kOpenIsInput;
    out_ = std::fopen(name, "wb");
    if (!out_) return kOpenFailed;
    std::setvbuf(out_, nullptr, _IONBF, 0);  // the writer buffers its output itself
    return 0;
  }

  bool write_output(int, const char* data, std::size_t n) override {
    return std::fwrite(data, 1, n, out_) == n;
  }

  bool close_output(int) override {
    bool ok = std::fclose(out_) == 0;
    out_ = nullptr;
    return ok;
  }

  void say(const char* text, std::size_t n) override { std::fwrite(text, 1, n, stdout); }
  void warn(const char* text, std::size_t n) override { std::fwrite(text, 1, n, stderr); }

 private:
  std::FILE* in_ = nullptr;
  const char* in_name_ = nullptr;
  std::FILE* out_ = nullptr;  // one output is open at a time
};

void say(const char* text) { std::fputs(text, stdout); }

mml2voz::Conversion conversion;  // large buffers: kept out of the stack

}  // namespace

int main(int argc, char** argv) {
  const char* prog = argc > 0 ? argv[0] : "mml2voz";
  say("\nMML to VOZ v0.3 by Orvesk\nReads in a well-behaved MML file, spits out VOZMML ASM "
      "source\n\n");
  if (argc < 2) {
    std::printf("   Usage: %s file.bin [-s] [-r] [-c]\n\n", prog);
    say("   [-s] separates each track to its own .ASM file\n");
    say("   [-r] reverses '<' and '>' octave commands \n");
    say("   [-c] passes comments through as data *BE CAREFUL!*\n\n");
    return mml2voz::kExitUsage;
  }

  mml2voz::Conversion& s = conversion;
  s.prog = prog;
  // The first argument is always the input; options are known by their first two characters.
  for (int i = 2; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') continue;
    switch (a[1]) {
      case 's': s.separate = 1; break;
      case 'r': s.reverse = 1; break;
      case 'c': s.passcomments = 1; break;
      case 'w': s.warnings = 1; break;
      default: break;
    }
  }

  FileHost host;
  int code = mml2voz::convert(s, host, argv[1]);
  std::fflush(stdout);
  return code;
}
