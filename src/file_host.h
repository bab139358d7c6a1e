// The host of the real program: the input and the output files on the file system, standard
// output and standard error.
#ifndef MML2VOZ_FILE_HOST_H
#define MML2VOZ_FILE_HOST_H

#include <cstdio>

#include "mml2voz.h"

namespace mml2voz {

class FileHost final : public Host {
 public:
  bool open_input(const char* name) override;
  long read_input(char* buf, std::size_t n) override;
  void close_input() override;
  int open_output(const char* name) override;
  bool write_output(int handle, const char* data, std::size_t n) override;
  bool close_output(int handle) override;
  void say(const char* text, std::size_t n) override;
  void warn(const char* text, std::size_t n) override;

 private:
  std::FILE* in_ = nullptr;
  const char* in_name_ = nullptr;
  std::FILE* out_ = nullptr;  // one output is open at a time
};

}  // namespace mml2voz

#endif
