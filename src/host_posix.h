// The host of the real program: the input and the output files on the file system, standard
// input, output and error. What it does is the same on every system; how is the system's own,
// in the source file (this header holds nothing of it).
#ifndef MML2VOZ_HOST_POSIX_H
#define MML2VOZ_HOST_POSIX_H

#include <cstdint>
#include <memory>

#include "mml2voz.h"

namespace mml2voz {

// Opens /dev/null on each of the descriptors 0 to 2 that is closed, so that no file opened
// later takes its number (and -w's warnings, say, go into an output file). Returns whether
// standard input was open.
bool open_standard_descriptors();

// Makes every signal that would end the process, and that may be caught, remove what the run
// has written aside (and a file it created through a link that led nowhere) before the
// program dies of it; those ignored at start stay ignored. SIGPIPE and SIGXFSZ are ignored,
// so that they arrive as failed writes.
void handle_signals();

// How outputs are put in place:
// - An output is written under a temporary name beside its target, `.NAME.XXXXXX` (one random
//   tag per run; with names too long for that, the name is cut short and the track number
//   added), made only where no file of that name exists. At the end of a run that succeeded
//   what each holds is made to stay on the disk, every target is looked at, and then each
//   temporary is renamed onto its target and the folder is made to stay on the disk as well.
// - A target is found through the system, links included: a link stays a link and the file it
//   leads to is replaced, or created for a link that leads nowhere yet (a run that then fails
//   removes that file). A link that the system refuses to follow is an output that cannot be
//   opened.
// - A replaced file keeps its permission bits, and its access control list, extended
//   attributes, owner and group where the process may set them; a new one is made as a shell's
//   redirection makes it.
// - Where no temporary can be made beside a file that exists, or it could not be renamed onto
//   it, the temporary goes to the system's temporary folder, and at the end it is copied into
//   the file, once room for it is reserved there.
// - Written where they are, as there is nothing to rename: standard output (also by another
//   name, such as /dev/stdout), devices, pipes and FIFOs.
// Each folder of a target is held from the first output on, so that renaming it or putting a
// link in its place during the run changes nothing. One FileHost is in use at a time: the
// signal handler finds its temporaries.
class FileHost final : public Host {
 public:
  // `stdin_open`: standard input was open at start; if not, the input "-" cannot be opened.
  explicit FileHost(bool stdin_open = true);
  ~FileHost() override;
  FileHost(const FileHost&) = delete;
  FileHost& operator=(const FileHost&) = delete;

  bool open_input(const char* name) override;
  long read_input(char* buf, std::size_t n) override;
  void close_input() override;
  bool is_standard_output(const char* name) override;
  void begin_outputs(const OutputNames& names) override;
  int open_output(std::uint64_t track) override;
  bool write_output(int handle, const char* data, std::size_t n) override;
  bool close_output(int handle) override;
  Placing place_outputs(std::uint64_t& failed, std::uint64_t& placed) override;
  void discard_outputs() override;
  const char* reason() const override;
  bool folder_exists(const std::string& folder) const override;
  bool say(const char* text, std::size_t n) override;
  bool warn(const char* text, std::size_t n) override;

  struct State;  // the system's part, in the source file

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mml2voz

#endif
