// The Windows host's rules for bytes and names, run on every platform: text-mode input, names
// between UTF-16 and UTF-8, the path rules; and whole conversions through the memory host with
// them, which must be those of the input as text mode hands it over.
#include "windows_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_host.h"

namespace mml2voz {
namespace {

using windows::TextInput;

// The input as it stands, read in pieces of at most `piece` bytes, a read failing from offset
// `fail_at` on; it counts the reads that start behind `watch`.
struct Raw {
  std::string bytes;
  std::size_t piece;
  std::size_t fail_at = std::string::npos;
  std::size_t watch = std::string::npos;
  std::size_t at = 0;
  int reads_behind = 0;

  long operator()(char* buf, std::size_t n) {
    if (at > watch) ++reads_behind;
    if (at >= fail_at) return -1;
    const std::size_t k = std::min({n, piece, bytes.size() - at, fail_at - at});
    bytes.copy(buf, k, at);
    at += k;
    return static_cast<long>(k);
  }
};

struct Read {
  std::string text;     // what the reads handed over
  bool failed = false;  // the last read failed
};

// Reads through text mode, n bytes asked for at a time, until the end or a failure; checks
// that no read hands over nothing before the end and that none follows the end.
Read read_all(Raw& raw, std::size_t n) {
  TextInput in;
  Read r;
  std::vector<char> buf(n);
  for (;;) {
    const long k = in.read(buf.data(), n, raw);
    if (k < 0) {
      r.failed = true;
      break;
    }
    if (k == 0) break;
    EXPECT_LE(static_cast<std::size_t>(k), n);
    r.text.append(buf.data(), static_cast<std::size_t>(k));
  }
  const std::size_t reads = raw.at;
  EXPECT_LE(in.read(buf.data(), n, raw), 0) << "a read behind the end";
  EXPECT_EQ(raw.at, reads) << "the input was read behind the end";
  return r;
}

// The pieces the input comes in and the sizes asked for: byte by byte, so that every CR LF pair
// is split between two reads, and every size around a pair.
const std::size_t kPieces[] = {1, 2, 3, 4, 5, 7, kInputBlock};
const std::size_t kAsked[] = {2, 3, 4, kInputBlock};

TEST(TextMode, PairsLoneBytesAndCtrlZ) {
  struct Case {
    std::string raw, text;
  };
  const Case cases[] = {
      {"", ""},
      {"c d\n", "c d\n"},
      {"c\r\nd\r\n", "c\nd\n"},
      {"\r", "\r"},  // a CR at the end stays
      {"c\rd", "c\rd"},
      {"\r\r\n", "\r\n"},
      {"\r\r\r", "\r\r\r"},
      {"\n\r", "\n\r"},
      {"\r\n\r\n\r\n", "\n\n\n"},
      {"\n\r\n\r", "\n\n\r"},
      {"c\x1a"
       "d\r\n",
       "c"},  // nothing behind the Ctrl-Z
      {"\x1a", ""},
      {"\r\x1a\n", "\r"},  // a CR right before it stays a CR
      {"c\r\n\x1a\x1a\r\n", "c\n"},
      {std::string("c\0\r\n", 4), std::string("c\0\n", 3)},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : kPieces) {
      for (std::size_t n : kAsked) {
        Raw raw{c.raw, piece};
        raw.watch = c.raw.find('\x1a');
        const Read r = read_all(raw, n);
        SCOPED_TRACE("piece " + std::to_string(piece) + ", asked " + std::to_string(n));
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.text, c.text) << testing::PrintToString(c.raw);
        EXPECT_EQ(raw.reads_behind, 0) << "read behind the Ctrl-Z";
      }
    }
  }
}

// A read that fails: what was read before it is handed over, a CR held back at its end too,
// and then the failure, once.
TEST(TextMode, ReadErrorComesBehindWhatWasRead) {
  struct Case {
    std::string raw;
    std::size_t fail_at;
    std::string text;
  };
  const Case cases[] = {
      {"c\r\nd", 0, ""},
      {"c\r\nd", 2, "c\r"},  // the CR before the failure, whose LF never came
      {"c\r\nd", 3, "c\n"},
      {"c\x1a"
       "d",
       3, "c"},  // a failure behind the Ctrl-Z is never met
  };
  for (const Case& c : cases) {
    for (std::size_t piece : kPieces) {
      Raw raw{c.raw, piece, c.fail_at};
      const Read r = read_all(raw, kInputBlock);
      SCOPED_TRACE(testing::PrintToString(c.raw) + " failing at " + std::to_string(c.fail_at) +
                   ", piece " + std::to_string(piece));
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.failed, c.text != "c");
    }
  }
}

// A console is handed whole characters: a character that the end of a write cuts waits for the
// rest of it, however the text is cut; bytes that are no UTF-8 pass at once.
TEST(Console, CharactersCutBetweenWrites) {
  const struct {
    std::vector<std::string> writes;
    std::vector<std::string> handed;  // what each write hands the console
  } cases[] = {
      {{"ab", "c"}, {"ab", "c"}},
      {{"a\xC3", "\xA9z"}, {"a", "\xC3\xA9z"}},              // é: 2 bytes, cut after 1
      {{"\xE2", "\x82", "\xAC"}, {"", "", "\xE2\x82\xAC"}},  // €: 3 bytes, one a write
      {{"\xE2\x82", "\xAC!"}, {"", "\xE2\x82\xAC!"}},
      {{"\xF0\x9D\x84", "\x9E"}, {"", "\xF0\x9D\x84\x9E"}},  // 𝄞: 4 bytes, cut after 3
      {{"x\xF0", "\x9D", "\x84\x9E\n"}, {"x", "", "\xF0\x9D\x84\x9E\n"}},
      {{"\xC3\xA9", "\xF0\x9D\x84\x9E"}, {"\xC3\xA9", "\xF0\x9D\x84\x9E"}},  // whole: none held
      // No UTF-8: a byte that begins nothing, continuation bytes alone, a start that another
      // start follows.
      {{"\xFF", "a"}, {"\xFF", "a"}},
      {{"a\xF8", "\xC0", "b"}, {"a\xF8", "\xC0", "b"}},
      {{"\x80\x80\x80\x80", "a"}, {"\x80\x80\x80\x80", "a"}},
      {{"\xC3", "\xC3\xA9"}, {"", "\xC3\xC3\xA9"}},
  };
  for (const auto& c : cases) {
    windows::ConsoleText text;
    std::vector<std::string> handed;
    for (const std::string& w : c.writes) handed.push_back(text.whole(w.data(), w.size()));
    EXPECT_EQ(handed, c.handed) << testing::PrintToString(c.writes);
  }
}

// Placing a temporary on Windows, with the faults that only Windows makes: each case gives what
// the calls answer and expects the calls made, in order, and the error that stands.
TEST(Placing, ReplaceAndItsFallbacks) {
  constexpr unsigned long kShared = 32, kDenied = 5, kExists = 183;  // sharing, access, exists
  struct Scripted final : windows::PlacingCalls {
    bool exists_now = true;
    unsigned long replace_error = 0, move_error = 0;
    std::string calls;
    bool target_exists() override {
      calls += 'e';
      return exists_now;
    }
    unsigned long replace() override {
      calls += 'r';
      return replace_error;
    }
    unsigned long move() override {
      calls += 'm';
      return move_error;
    }
  };
  const struct {
    const char* what;
    bool existed, exists_now;
    unsigned long replace_error, move_error;
    const char* calls;
    unsigned long error;
  } cases[] = {
      {"a new target is renamed into place", false, false, 0, 0, "m", 0},
      {"a new target made meanwhile: the rename replaces it", false, true, 0, 0, "m", 0},
      {"a new target the rename cannot make", false, false, 0, kExists, "m", kExists},
      {"an existing target is replaced", true, true, 0, 0, "r", 0},
      {"removed during the run: made as a new file", true, false, windows::kErrorFileNotFound, 0,
       "rem", 0},
      {"not found, but something stands there: refused", true, true, windows::kErrorFileNotFound, 0,
       "re", windows::kErrorFileNotFound},
      {"the old file removed, the new one not moved in: renamed", true, false,
       windows::kErrorUnableToMoveReplacement, 0, "rm", 0},
      {"the old file removed, the rename fails too: the replace's error", true, false,
       windows::kErrorUnableToMoveReplacement, kShared, "rm",
       windows::kErrorUnableToMoveReplacement},
      {"a target that denies its deletion: refused, nothing renamed", true, true, kDenied, 0, "r",
       kDenied},
      {"held by another program: refused", true, true, kShared, 0, "r", kShared},
  };
  for (const auto& c : cases) {
    Scripted calls;
    calls.exists_now = c.exists_now;
    calls.replace_error = c.replace_error;
    calls.move_error = c.move_error;
    EXPECT_EQ(windows::place_beside(calls, c.existed), c.error) << c.what;
    EXPECT_EQ(calls.calls, c.calls) << c.what;
  }
}

// An existing target opened as placing will need it, with the refusals only Windows makes: each
// case gives what the opens answer (for deleting, for writing) and expects the opens made ('d'
// for deleting, 'w' for writing alone), how the target is to be placed and the error.
TEST(Placing, TargetOpenedAsPlacingNeedsIt) {
  constexpr unsigned long kShared = 32, kDenied = windows::kErrorAccessDenied;
  struct Scripted final : windows::TargetCalls {
    unsigned long deleting_error = 0, writing_error = 0;
    std::string calls;
    unsigned long open(bool for_deleting) override {
      calls += for_deleting ? 'd' : 'w';
      return for_deleting ? deleting_error : writing_error;
    }
  };
  const struct {
    const char* what;
    bool at_open, copied;
    unsigned long deleting_error, writing_error;
    const char* calls;
    bool copied_after;
    unsigned long error;
  } cases[] = {
      {"at the open, a target that may be deleted: renamed onto", true, false, 0, 0, "d", false, 0},
      {"at the open, a target that denies DELETE: copied into", true, false, kDenied, 0, "dw", true,
       0},
      {"at the open, denied writing too: refused", true, false, kDenied, kDenied, "dw", true,
       kDenied},
      {"at the open, held without sharing: refused, no copy tried", true, false, kShared, 0, "d",
       false, kShared},
      {"at placing, a rename's target that denies DELETE since: refused", false, false, kDenied, 0,
       "d", false, kDenied},
      {"at placing, a rename's target held since: refused", false, false, kShared, 0, "d", false,
       kShared},
      {"at placing, a copy's target, written alone", false, true, kDenied, 0, "w", true, 0},
      {"at placing, a copy's target held since: refused", false, true, 0, kShared, "w", true,
       kShared},
  };
  for (const auto& c : cases) {
    Scripted calls;
    calls.deleting_error = c.deleting_error;
    calls.writing_error = c.writing_error;
    bool copied = c.copied;
    EXPECT_EQ(windows::check_target(calls, c.at_open, copied), c.error) << c.what;
    EXPECT_EQ(calls.calls, c.calls) << c.what;
    EXPECT_EQ(copied, c.copied_after) << c.what;
  }
}

TEST(Names, Utf16AndUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"song.mml", "song.mml"},
      {u"\u00e9\\tune.mml", "\xc3\xa9\\tune.mml"},
      {u"\u30bd\u30f3\u30b0.mml", "\xe3\x82\xbd\xe3\x83\xb3\xe3\x82\xb0.mml"},
      {u"\U0001F3B5", "\xf0\x9f\x8e\xb5"},  // a pair of surrogates is one character
      {u"a\xd83c"
       "b",
       "a\xed\xa0\xbc"
       "b"},                                          // a lone high surrogate keeps its three bytes
      {u"\xdfb5", "\xed\xbe\xb5"},                    // and a lone low one
      {u"\xd83c", "\xed\xa0\xbc"},                    // the high one last
      {u"\xdfb5\xd83c", "\xed\xbe\xb5\xed\xa0\xbc"},  // low before high is no pair
      {u"\u07ff\u0800\uffff", "\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows::to_utf8(c.wide), c.utf8) << testing::PrintToString(c.utf8);
    EXPECT_EQ(windows::to_utf16(c.utf8), c.wide) << testing::PrintToString(c.utf8);
  }
  // Bytes that start no character: one U+FFFD each, and what follows them is read as it is.
  const std::pair<std::string, std::u16string> bad[] = {
      {"\xff", u"\ufffd"},
      {"\xc3", u"\ufffd"},            // cut short
      {"\xc3(", u"\ufffd("},          // no continuation
      {"\xc0\xaf", u"\ufffd\ufffd"},  // too long a form
      {"\xe0\x80\x80", u"\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"a\x80"
       "b",
       u"a\ufffd"
       "b"},
  };
  for (const auto& b : bad)
    EXPECT_EQ(windows::to_utf16(b.first), b.second) << testing::PrintToString(b.first);
}

TEST(Names, PathRules) {
  const std::pair<const char*, std::size_t> parts[] = {
      {"song.asm", 0}, {"out\\song.asm", 4}, {"out/song.asm", 4}, {"a\\b/c", 4},
      {"C:song", 2},   {"C:\\song", 3},      {"C:", 2},           {"\\\\srv\\share\\x", 12},
      {"1:x", 0},      {"out\\", 4},
  };
  for (const auto& p : parts) EXPECT_EQ(windows::last_part(p.first), p.second) << p.first;

  struct Join {
    const char *directory, *name, *joined;
  };
  const Join joins[] = {
      {"out", "song.asm", "out\\song.asm"},
      {"out\\", "song.asm", "out\\song.asm"},
      {"out/", "a/song.asm", "out/a/song.asm"},
      {"C:", "song.asm", "C:song.asm"},  // the current folder of drive C
      {"out", "\\song.asm", "\\song.asm"},
      {"out", "/song.asm", "/song.asm"},
      {"out", "C:\\song.asm", "C:\\song.asm"},
      {"out", "c:song.asm", "c:song.asm"},
      {"out", "\\\\srv\\share\\song.asm", "\\\\srv\\share\\song.asm"},
  };
  for (const Join& j : joins)
    EXPECT_EQ(windows::in_folder(j.directory, j.name), j.joined) << j.directory << " " << j.name;
}

// The program named by its file name alone in the messages, and "/?" first as "--help".
TEST(Names, ArgumentsAsWindowsProgramsReadThem) {
  using Args = std::vector<std::string>;
  const std::pair<Args, Args> lines[] = {
      {{"Z:\\tools\\mml2voz.exe", "song.mml"}, {"mml2voz", "song.mml"}},
      {{"C:mml2voz.EXE", "/?"}, {"mml2voz", "--help"}},
      {{"mml2voz", "/?", "/?"}, {"mml2voz", "--help", "/?"}},  // only first, as --help
      {{"tools/my.converter.exe"}, {"my.converter"}},
      {{"bin\\mml2voz.exe.bak", "/?x"}, {"mml2voz.exe.bak", "/?x"}},
      {{".exe", "-h"}, {".exe", "-h"}},
      {{}, {}},
  };
  for (const auto& l : lines)
    EXPECT_EQ(windows::windows_arguments(l.first), l.second) << testing::PrintToString(l.first);
}

// What the writer makes of -o and -d with the Windows rules: both separators part folders.
TEST(Names, OutputNamesOnWindows) {
  struct Naming {
    const char* output;
    const char* directory;
    bool separate;
    std::vector<std::string> opened;  // for "c;d"
  };
  const Naming cases[] = {
      {"out\\v1.2\\song", nullptr, true, {"out\\v1.2\\song-0", "out\\v1.2\\song-1"}},
      {"out\\song.asm", nullptr, true, {"out\\song-0.asm", "out\\song-1.asm"}},
      {"v1.2/song", nullptr, true, {"v1.2/song-0", "v1.2/song-1"}},
      {"C:.asm", nullptr, true, {"C:.asm-0", "C:.asm-1"}},  // a leading dot starts no extension
      {nullptr, "out", true, {"out\\VOZMML-0.asm", "out\\VOZMML-1.asm"}},
      {"x\\song.asm", "out", false, {"out\\x\\song.asm"}},
      {"C:\\song.asm", "out", false, {"C:\\song.asm"}},
      {"-", "out", false, {"-"}},
  };
  for (const Naming& c : cases) {
    Result r;
    r.host.input = "c;d";
    r.host.windows = true;
    Options o = flags(c.separate);
    o.output = c.output;
    o.directory = c.directory;
    EXPECT_EQ(convert_in_memory(r.host, o), kExitOk);
    EXPECT_EQ(r.host.opened, c.opened)
        << (c.output ? c.output : "") << " in " << (c.directory ? c.directory : "");
  }
}

// The input as text mode hands it over, for the run it must equal.
std::string translated(const std::string& raw) {
  std::string text = raw.substr(0, raw.find('\x1a'));
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Random songs with CR LF pairs, lone CRs and Ctrl-Z bytes, read in text mode at several read
// sizes: files, standard output and error (the warnings of -w and -W, whose positions count
// the lines of the translated input) and the exit code are those of the translated input read
// as it stands.
TEST(TextMode, ConversionIsThatOfTheTranslatedInput) {
  const char kAlphabet[] = "cdefgabr  l8o4v9;$<>.+-/0123\r\n\r\n\r\r\n\x1axW";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  Random rnd(22);
  for (int i = 0; i < 200; ++i) {
    // Mostly short, so that a Ctrl-Z lands anywhere; some cross input blocks.
    std::string song = rnd.text(alphabet, i % 10 == 0 ? 70000 + rnd.below(70000) : rnd.below(300));
    if (rnd.below(2)) song.erase(std::remove(song.begin(), song.end(), '\x1a'), song.end());
    Options f = rnd.options();
    f.warnings = rnd.below(2);
    f.fail_on_warnings = f.warnings && rnd.below(3) == 0;
    const Result want = run_song(translated(song), f);
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{9}, kInputBlock}) {
      Result got;
      got.host.input = song;
      got.host.piece = piece;
      got.host.windows = true;
      got.code = convert_in_memory(got.host, f);
      SCOPED_TRACE("song " + std::to_string(i) + ", piece " + std::to_string(piece));
      ASSERT_EQ(got.code, want.code);
      ASSERT_EQ(got.host.files, want.host.files);
      ASSERT_EQ(got.host.out, want.host.out);
      ASSERT_EQ(got.host.err, want.host.err);
      ASSERT_EQ(got.host.reads_after_end, 0);
    }
  }
}

}  // namespace
}  // namespace mml2voz
