// The host of the real program: the input and the output files on the file system, standard
// input, output and error.
#ifndef MML2VOZ_FILE_HOST_H
#define MML2VOZ_FILE_HOST_H

#include "mml2voz.h"

namespace mml2voz {

// Opens /dev/null on each of the descriptors 0 to 2 that is closed, so that no file opened
// later takes its number (and -w's warnings, say, go into an output file). Returns whether
// standard input was open.
bool open_standard_descriptors();

class FileHost final : public Host {
 public:
  // `stdin_open`: standard input was open at start; if not, the input "-" cannot be opened.
  explicit FileHost(bool stdin_open = true) : stdin_open_(stdin_open) {}
  ~FileHost() override;

  bool open_input(const char* name) override;
  long read_input(char* buf, std::size_t n) override;
  void close_input() override;
  int open_output(const char* name) override;
  bool write_output(int handle, const char* data, std::size_t n) override;
  bool close_output(int handle) override;
  const char* reason() const override { return reason_; }
  bool say(const char* text, std::size_t n) override;
  bool warn(const char* text, std::size_t n) override;

 private:
  bool failed();  // keeps the system's reason for the call that failed; returns false

  bool stdin_open_;
  int in_ = -1;
  int out_ = -1;  // one output is open at a time
  const char* reason_ = nullptr;
};

}  // namespace mml2voz

#endif
