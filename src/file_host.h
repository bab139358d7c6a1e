// The host of the real program: the input and the output files on the file system, standard
// input, output and error.
#ifndef MML2VOZ_FILE_HOST_H
#define MML2VOZ_FILE_HOST_H

#include <sys/stat.h>

#include <deque>
#include <string>
#include <vector>

#include "mml2voz.h"

namespace mml2voz {

// Opens /dev/null on each of the descriptors 0 to 2 that is closed, so that no file opened
// later takes its number (and -w's warnings, say, go into an output file). Returns whether
// standard input was open.
bool open_standard_descriptors();

// Makes SIGINT, SIGTERM and SIGHUP remove the outputs written aside before the program dies of
// them (those ignored at start stay ignored), and makes SIGPIPE and SIGXFSZ failed writes.
void handle_signals();

// Each output is written under a temporary name in the folder of its target (".NAME.XXXXXX")
// and renamed onto the target when the run has succeeded; a link is followed to the file it
// names. Written in place, as there is nothing to rename: standard output, an existing target
// that is not a regular file (/dev/null, a FIFO), and a target in a folder where no temporary
// can be made.
class FileHost final : public Host {
 public:
  // `stdin_open`: standard input was open at start; if not, the input "-" cannot be opened.
  explicit FileHost(bool stdin_open = true);
  ~FileHost() override;

  bool open_input(const char* name) override;
  long read_input(char* buf, std::size_t n) override;
  void close_input() override;
  int open_output(const char* name) override;
  bool write_output(int handle, const char* data, std::size_t n) override;
  bool close_output(int handle) override;
  bool place_outputs(std::string& failed, std::vector<std::string>& placed) override;
  void discard_outputs() override;
  const char* reason() const override { return reason_; }
  bool say(const char* text, std::size_t n) override;
  bool warn(const char* text, std::size_t n) override;

 private:
  struct Output {
    std::string name;    // as the run names it
    std::string target;  // the file it replaces: the name, or the file a link leads to
    std::string aside;   // the temporary; empty when written in place
  };

  bool failed();  // keeps the system's reason for the call that failed; returns false
  bool failed_with(int error);
  // Opens the temporary beside the target, with the target's mode (and owner and group) or a
  // new file's; -1 when the folder lets none be made.
  int open_aside(Output& o, const struct stat* existing);

  bool stdin_open_;
  mode_t new_mode_;  // of a new file: 0666 less the umask
  int in_ = -1;
  int out_ = -1;  // one output is open at a time
  // Outputs written aside and not yet placed or dropped. A deque: the temporaries' names stay
  // where they are, for the signal handler.
  std::deque<Output> outputs_;
  const char* reason_ = nullptr;
  // The output written aside replaces an existing file: its bytes are sent to the disk every
  // kWriteOutEvery bytes (see write_output).
  bool replacing_ = false;
  static constexpr unsigned long long kWriteOutEvery = 8u << 20;
  unsigned long long written_ = 0, started_ = 0;
};

}  // namespace mml2voz

#endif
