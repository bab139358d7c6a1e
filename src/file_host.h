// The host of the real program: the input and the output files on the file system, standard
// input, output and error. What it does is the same on every system; how is the system's own,
// in the host's source files (host_posix_*.cpp, host_windows_*.cpp), which CMake picks for the
// platform: this header holds nothing of it.
#ifndef MML2VOZ_FILE_HOST_H
#define MML2VOZ_FILE_HOST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mml2voz.h"

namespace mml2voz {

// Makes each standard stream that is missing (a closed descriptor, a missing handle) lead to the
// null device, so that no file opened later takes its place (and -w's warnings, say, go into an
// output file). Returns whether standard input was there.
bool open_standard_descriptors();

// Makes what would end the process from outside (POSIX: every signal that ends it and may be
// caught, those ignored at start staying ignored; Windows: Ctrl-C, Ctrl-Break, closing the
// console) remove what the run has written aside (and a file it created through a link that led
// nowhere) before the program ends of it. POSIX: SIGPIPE and SIGXFSZ are ignored, so that they
// arrive as failed writes. Windows: the program ends with the code of a console program stopped
// by Ctrl-C (STATUS_CONTROL_C_EXIT); an event that arrives while the outputs are put in place is
// acted on once all of them are.
void handle_signals();

#ifdef _WIN32
// The arguments, which Windows hands over in UTF-16, in UTF-8 (see windows::to_utf8).
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

// How outputs are put in place:
// - An output is written under a temporary name beside its target, `.NAME.XXXXXX` (one random
//   tag per run; with names too long for that, the name is cut short and the track number
//   added), made only where no file of that name exists. The temporaries are named from the
//   outputs' names, the track number and the tag, so that the host keeps no list of them: a
//   run's memory is the same for any number of tracks. At the end of a run that succeeded every
//   target is looked at, and then each temporary is put in place.
// - A target is found through the system, links included: a link stays a link and the file it
//   leads to is replaced.
// - Where no temporary can be made beside a file that exists (and on Windows where the file may
//   be written but not replaced), the temporary goes to the system's (the user's) temporary
//   folder, and at the end it is copied into the file, once room for it is made sure of there:
//   reserved, or where the file system reserves none, counted among its free blocks.
// - Written where they are, as there is nothing to rename: standard output (also by another
//   name, such as /dev/stdout or CON), the file that standard error writes to (by any name),
//   devices, pipes and FIFOs.
// On POSIX systems:
// - With `sync`, what each temporary holds is made to stay on the disk at its close (fdatasync,
//   never a sync of the whole file system), a file copied into after the copy, and each folder
//   after the renames. A link that leads nowhere yet gets its file created through it when the
//   outputs are put in place, and is copied into (until then the output waits in the system's
//   temporary folder; a run that fails after removes that file); a link that the system refuses
//   to follow is an output that cannot be opened.
// - A replaced file keeps its permission bits (set-user-ID and set-group-ID too), and its access
//   control list, extended attributes, owner and group where the process may set them: its
//   temporary is made 0600, readable by no one else, and gets them after its last write. A new
//   one is made as a shell's redirection makes it.
// - Each folder of a target is held from the first output on, so that renaming it or putting a
//   link in its place during the run changes nothing.
// On Windows:
// - The input is read in text mode (windows::TextInput), the outputs are written as bytes; with
//   `sync` a temporary is sent to the disk at its close (FlushFileBuffers), a file copied into
//   after the copy, and a rename is written through.
// - An existing file is replaced with ReplaceFileW, which keeps its attributes and ACL, a new
//   one is renamed into place with MoveFileExW.
// - A target that is read-only, a folder, or open in another program that does not share it is
//   refused when it is opened, and looked at again before the first output is put in place.
// One FileHost is in use at a time: the signal handler finds its temporaries.
class FileHost final : public Host {
 public:
  // `stdin_open`: standard input was there at start; if not, the input "-" cannot be opened.
  // `sync` (--sync): each output is made to stay on the disk before it is put in place, and its
  // folder after; without it nothing is synced, as compilers and assemblers do, and a rename
  // still puts each output in place whole.
  explicit FileHost(bool stdin_open = true, bool sync = false);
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
  const char* failed_folder(const char** variable) const override;
  bool folder_exists(const std::string& folder) const override;
  std::size_t last_part(const std::string& name) const override;
  std::string in_folder(const std::string& directory, const std::string& name) const override;
  bool say(const char* text, std::size_t n) override;
  bool warn(const char* text, std::size_t n) override;

  // What `name` is where it is no file that can be made or replaced but a stream written where
  // it is: "standard output" or "standard error" (their own file, pipe or terminal), "a
  // device", "a FIFO", "a socket" (on Windows "a pipe"), looked at through links without
  // opening it; nullptr for anything else, or where it cannot be looked at. Split mode cannot
  // name its track files after such a name.
  const char* stream_kind(const std::string& name) const;

  struct State;  // the system's part, in host_posix_state.h or host_windows_state.h

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mml2voz

#endif
