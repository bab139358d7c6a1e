// The host of the real program on Windows: the input and the output files through the
// wide-character calls, standard input, output and error, and the console's Ctrl-C.
#ifndef MML2VOZ_HOST_WINDOWS_H
#define MML2VOZ_HOST_WINDOWS_H

#include <deque>
#include <string>
#include <vector>

#include "mml2voz.h"
#include "windows_rules.h"

namespace mml2voz {

// Puts NUL in the place of each standard handle that is missing, so that the program runs as
// with one that leads nowhere. Returns whether standard input was there.
bool open_standard_descriptors();

// Makes Ctrl-C, Ctrl-Break and closing the console remove the outputs written aside and end the
// program with the code of a console program stopped by Ctrl-C (STATUS_CONTROL_C_EXIT); one
// that arrives while the outputs are put in place is acted on once all of them are.
void handle_signals();

// The arguments, which Windows hands over in UTF-16, in UTF-8 (see windows::to_utf8).
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);

// The input is read in text mode (windows::TextInput), the outputs are written as bytes. Each
// output is written under a temporary name in the folder of its target (".NAME.XXXXXX", one
// random tag per run; with names too long for that, the name is cut short and the track
// number added), sent to the disk, and put in place when the run has succeeded: with
// ReplaceFileW over an existing file, which keeps its attributes and ACL, and with MoveFileExW
// for a new one. A target is found through the system: for a link, the file it leads to is
// replaced. An existing
// target that may be written but not replaced, or whose folder lets no temporary be made, gets
// its temporary in the user's temporary folder and is overwritten from it at the end, once the
// room for it is reserved. Written in place: standard output and devices (NUL, CON, a pipe).
// A target that is read-only, a folder, or open in another program that does not share it is
// refused when it is opened, and looked at again before the first output is put in place.
class FileHost final : public Host {
 public:
  // `stdin_open`: standard input was there at start; if not, the input "-" cannot be opened.
  explicit FileHost(bool stdin_open = true);
  ~FileHost() override;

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
  const char* reason() const override { return reason_.empty() ? nullptr : reason_.c_str(); }
  std::size_t last_part(const std::string& name) const override { return windows::last_part(name); }
  bool folder_exists(const std::string& folder) const override;
  std::string in_folder(const std::string& directory, const std::string& name) const override {
    return windows::in_folder(directory, name);
  }
  bool say(const char* text, std::size_t n) override;
  bool warn(const char* text, std::size_t n) override;

  // Which file a handle is open on: its volume and its index there (128 bits, as the file
  // systems with the widest ones have them).
  struct FileId {
    unsigned long long volume = 0;
    unsigned long long index[2] = {0, 0};
    bool known = false;  // a file on a disk, whose identity could be read
  };

 private:
  // How an output is put in place.
  enum class Way {
    kInPlace,  // written where it is: standard output, a device
    kMove,     // a new target: the temporary is renamed
    kReplace,  // an existing one: ReplaceFileW
    kCopy,     // the temporary is elsewhere, and the target is overwritten from it
  };
  struct Output {
    std::wstring target;  // its full path
    std::wstring aside;   // the temporary's full path
    Way way;
    unsigned long attributes;  // of the target it replaces
  };
  // Standard output or error as messages reach it: a console is written in UTF-16.
  struct Stream {
    unsigned long which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
    std::string carry;    // the start of a character cut by the end of the last write
  };

  bool failed();  // keeps the system's reason for the call that failed; returns false
  bool failed_with(unsigned long error);
  long read_raw(char* buf, std::size_t n);
  // The steps of open_output: what stands at the target (0, or the open's failure), a device
  // written in place, and the temporary of an output that is written aside.
  int look_at_target(Output& o, bool& exists, unsigned long& not_looked);
  int open_in_place(Output o, unsigned long not_looked);
  int open_aside(Output o, std::uint64_t track);
  // Whether the target of `o` may still be put in place as it was planned at its open.
  bool placeable(const Output& o);
  bool place(const Output& o);
  bool copy_into(const Output& o);
  void close_aside();
  bool write_stream(Stream& s, const char* text, std::size_t n);

  bool stdin_open_;
  void* in_ = nullptr;  // the input's handle; nullptr when none is open
  bool in_standard_ = false;
  bool in_folder_ = false;  // the input is a folder: opened, and no read succeeds
  FileId in_id_;
  windows::TextInput text_;
  void* out_ = nullptr;     // one output is open at a time
  bool out_aside_ = false;  // it is the temporary of outputs_.back()
  bool out_standard_ = false;
  OutputNames names_;           // of the run's outputs
  bool standard_ = false;       // the one output is standard output
  std::deque<Output> outputs_;  // opened, in that order, and not yet placed or dropped
  std::wstring tag_;            // the run's tag, in the names of its temporaries
  std::string reason_;
  Stream out_stream_, err_stream_;
};

}  // namespace mml2voz

#endif
