// What the Windows host does to the input's bytes and to names, in code of its own that builds
// on every platform, so that the tests run it everywhere: text-mode input, names between UTF-16
// and UTF-8, the path rules of split mode's names and -d, the console's whole characters, the
// steps of putting a temporary in place, and the command line as Windows programs read theirs.
#ifndef MML2VOZ_WINDOWS_RULES_H
#define MML2VOZ_WINDOWS_RULES_H

#include <cstddef>
#include <string>
#include <vector>

namespace mml2voz {
namespace windows {

// The byte that ends a text-mode input: Ctrl-Z.
constexpr char kEndOfText = 26;

// The input as a program that reads in text mode sees it on Windows: each CR LF pair is one
// line feed, a CR not followed by a line feed stays a CR, and the first Ctrl-Z ends the input
// (nothing behind it is read). A CR at the end of one read and a line feed at the start of the
// next are still one pair: such a CR is held back until the next read shows what follows it.
class TextInput {
 public:
  // Reads up to n bytes of the translated input into buf, n at least 2, through `raw`, a
  // callable long(char* buf, std::size_t n) that reads the input as it stands with the contract
  // of Host::read_input. Returns the same: the count (never 0 before the end), 0 at the end of
  // the input or behind its Ctrl-Z, -1 on a read error (after the bytes read before it).
  template <class Raw>
  long read(char* buf, std::size_t n, Raw&& raw) {
    if (error_pending_) {
      error_pending_ = false;
      return -1;
    }
    while (!ended_) {
      std::size_t have = 0;
      if (cr_held_) {  // read again behind the CR, which goes through the translation again
        buf[0] = '\r';
        have = 1;
        cr_held_ = false;
      }
      const long k = raw(buf + have, n - have);
      if (k <= 0) {
        ended_ = true;
        if (k < 0 && !have) return -1;
        error_pending_ = k < 0;  // the CR before the error is handed over first
        return static_cast<long>(have);
      }
      const std::size_t m = translate(buf, have + static_cast<std::size_t>(k));
      if (m) return static_cast<long>(m);
    }
    return 0;
  }

 private:
  // Translates the n bytes at p in place; the count left. Sets ended_ at a Ctrl-Z and cr_held_
  // for a CR at the end.
  std::size_t translate(char* p, std::size_t n);

  bool cr_held_ = false;        // the last byte read is a CR, not yet handed over
  bool ended_ = false;          // no further read: the end, a Ctrl-Z or an error was met
  bool error_pending_ = false;  // a read failed behind the CR handed over last
};

// Messages as a console takes them: whole characters. The text comes in pieces (one write each)
// that may cut a UTF-8 character; each piece gives the bytes up to its last whole character, and
// the start of a character that its end cuts waits for the rest, in front of the next piece.
// Bytes that are no UTF-8 pass as they are.
class ConsoleText {
 public:
  // What of the bytes held back and the n bytes at `text` ends on a whole character.
  std::string whole(const char* text, std::size_t n);

 private:
  std::string held_;
};

// Putting a temporary that stands beside its target in place, as the Windows host does, with
// the system's calls behind a seam so that the tests can make each fail as only Windows makes
// it fail. Each call gives the system's error code, 0 when it succeeded.
class PlacingCalls {
 public:
  virtual ~PlacingCalls() = default;
  // Whether something stands at the target's name (GetFileAttributesW).
  virtual bool target_exists() = 0;
  // Replaces the target with the temporary, keeping the target's ACL (ReplaceFileW).
  virtual unsigned long replace() = 0;
  // Renames the temporary onto the target's name, replacing what is there (MoveFileExW).
  virtual unsigned long move() = 0;
};
// The codes that placing tells apart (the same as the system's ERROR_FILE_NOT_FOUND and
// ERROR_UNABLE_TO_MOVE_REPLACEMENT).
constexpr unsigned long kErrorFileNotFound = 2;
constexpr unsigned long kErrorUnableToMoveReplacement = 1176;
// Puts the temporary in place: a target that `existed` (as looked at just before) is replaced,
// keeping its ACL; one that is not there (any more: removed during the run) is made by the
// rename, as is one that ReplaceFileW removed without moving the temporary in (the temporary
// still stands aside, the old file gone). The error that stands, 0 when it is in place.
unsigned long place_beside(PlacingCalls& calls, bool existed);

// Opening an existing target as putting it in place needs it, behind a seam of the system's
// call: for writing, and for deleting too where a rename is to replace it (CreateFileW with
// GENERIC_WRITE and DELETE, sharing everything). The system's error code, 0 when it opened.
class TargetCalls {
 public:
  virtual ~TargetCalls() = default;
  virtual unsigned long open(bool for_deleting) = 0;
};
// The code of a denied access (the system's ERROR_ACCESS_DENIED).
constexpr unsigned long kErrorAccessDenied = 5;
// Whether an existing target may be put in place as `copied` says: replaced by a rename (it
// opens for deleting), or overwritten from a copy (it opens for writing). At the run's open
// (`at_open`), a target that may be written but not deleted (its ACL denies DELETE, and its
// folder's the deletion of its files) is to be overwritten from a copy: `copied` is set. Before the
// outputs are placed, the target is asked for what was planned, and the plan stays. The error that
// stands, 0 when it may be put in place.
unsigned long check_target(TargetCalls& calls, bool at_open, bool& copied);

// UTF-16, as Windows gives arguments and names files, to UTF-8, as the converter holds names.
// A lone surrogate, which a Windows name may hold, is written as the three bytes that its code
// unit makes (as WTF-8 does), so that every name comes back as it was.
std::string to_utf8(const std::u16string& s);

// The reverse: UTF-8, lone surrogates written as above included, to UTF-16. A byte that starts
// no such sequence becomes U+FFFD.
std::u16string to_utf16(const std::string& s);

// Where the last part of `name` begins: behind its last '\' or '/', or behind a drive ("C:"),
// 0 when it has neither.
std::size_t last_part(const std::string& name);

// `name` inside the folder `directory` (-d): joined with a '\' unless the folder ends with a
// separator or is a drive alone ("C:"). A name that says its own place stays as it is: one that
// begins with a separator ("\out\song.asm", "\\server\share\song.asm") or names a drive
// ("C:\song.asm", "C:song.asm").
std::string in_folder(const std::string& directory, const std::string& name);

// The arguments (the program's name first) as a Windows program reads them: its messages name
// it by its file name alone, without the folder and ".exe" that Windows hands over, and "/?" as
// the first argument asks for the help, as "--help" does.
std::vector<std::string> windows_arguments(std::vector<std::string> args);

}  // namespace windows
}  // namespace mml2voz

#endif
