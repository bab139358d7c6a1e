// The host of the real program: the input and the output files on the file system, standard
// output and standard error.
#include "file_host.h"

#include <filesystem>
#include <system_error>

namespace mml2voz {

bool FileHost::open_input(const char* name) {
  in_ = std::fopen(name, "r");
  if (!in_) return false;
  in_name_ = name;
  std::setvbuf(in_, nullptr, _IONBF, 0);  // the converter reads in blocks of its own
  return true;
}

long FileHost::read_input(char* buf, std::size_t n) {
  std::size_t got = std::fread(buf, 1, n, in_);
  if (got == 0 && std::ferror(in_)) return -1;
  return static_cast<long>(got);
}

void FileHost::close_input() {
  if (in_) std::fclose(in_);
  in_ = nullptr;
}

int FileHost::open_output(const char* name) {
  // Opening the input for writing would truncate it before it is read.
  std::error_code ec;
  if (in_name_ && std::filesystem::equivalent(in_name_, name, ec)) return kOpenIsInput;
  out_ = std::fopen(name, "wb");
  if (!out_) return kOpenFailed;
  std::setvbuf(out_, nullptr, _IONBF, 0);  // the writer buffers its output itself
  return 0;
}

bool FileHost::write_output(int, const char* data, std::size_t n) {
  return std::fwrite(data, 1, n, out_) == n;
}

bool FileHost::close_output(int) {
  bool ok = std::fclose(out_) == 0;
  out_ = nullptr;
  return ok;
}

void FileHost::say(const char* text, std::size_t n) { std::fwrite(text, 1, n, stdout); }
void FileHost::warn(const char* text, std::size_t n) { std::fwrite(text, 1, n, stderr); }

}  // namespace mml2voz
