// Conversions in memory: the reader, the translator and the writer through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "memory_host.h"
#include "writer.h"

namespace mml2voz {
namespace {

const char kHeader0[] = "\n ;track 0 \n";

// Read sizes that the tables run at: byte by byte, around the translator's look-ahead (the
// reader carries what a command may still read into the next block), and whole blocks.
const std::size_t kReadSizes[] = {1, 7, 8, 9, kInputBlock};

// The single output file without the header of track 0. Every read size must write the same.
std::string body(const std::string& input, const Options& f = {}) {
  std::string first;
  for (std::size_t piece : kReadSizes) {
    Result r = run_song(input, f, piece);
    EXPECT_EQ(r.code, kExitOk) << "read size " << piece;
    EXPECT_EQ(r.host.placed, r.host.opened);
    const std::string& all = r.host.files["VOZMML-0.asm"];
    if (piece == kReadSizes[0])
      first = all;
    else
      EXPECT_EQ(all, first) << "read size " << piece;
  }
  EXPECT_EQ(first.compare(0, sizeof kHeader0 - 1, kHeader0), 0) << first;
  return first.substr(sizeof kHeader0 - 1);
}

struct Case {
  const char* input;
  const char* output;  // behind the header of track 0
};

// Notes, lengths, dots, accidentals and the value commands, one short input each.
const Case kCommands[] = {
    {"c d e f\n", " .db \"CDEF\"\n"},
    {"c8 d\n", " .db 8 , \"C\", 4 , \"D\"\n"},
    {"c+ d- e+4\n", " .db \"C#Db\", 4 , \"E#\", 4 \n"},
    {"c. c4. c4+\n", " .db \"C.\", 4 , \".C\", 4 , 4 , \"C\", 4 , \"#\"\n"},
    {"l1234 d\n", " .db 123 , \"D\"\n"},    // the fourth digit is skipped
    {"l16 o\n", " .db 16 , \"O\", 15 \n"},  // a missing number reuses the last one
    // A note's own length is written as a number: without its leading zeros.
    {"c08. d00 e007 o\n", " .db 8 , \".C\", 4 , 0 , \"D\", 4 , 7 , \"E\", 4 , \"O\", 6 \n"},
    {"o0\n", " .db \"O\", 65535 \n"},
    {"q7 t255 [3 ^2 ]\n", " .db \"Q\", 7 , \"T\", 255 , \"[\", 3 , \"_\", 2 , \"]\"\n"},
    {"v15\n", " .db \"V\", 120 \n"},
    {"v999\n", " .db \"V\", 7992 \n"},
    {"$c$d\n", " .db \"(C$D\"\n"},
    {"<c>\n", " .db \"<C>\"\n"},
    {"HIJKMNPSUWXYZhijkmnpsuwxyz 0,9\t!@#%&*=?\n", "\n"},  // all skipped
    {"l4 l8\n", " .db 4 , 8 \n"},
    {"c\r\nd\r", " .db \"C\"\r\n .db \"D\"\r"},  // line ends are copied as they stand
    {"\n\nc\n\n", "\n\n .db \"C\"\n\n"},
    {"R r8\n", " .db \"R\", 8 , \"R\", 4 \n"},
    {"Cb\n", " .db \"CB\"\n"},  // a 'b' behind a note is the note B, not a flat
};

TEST(Translator, CommandsBecomeDataItems) {
  for (const Case& c : kCommands) EXPECT_EQ(body(c.input), c.output) << "input: " << c.input;
}

TEST(Translator, ReverseSwapsOctaveSteps) {
  EXPECT_EQ(body("<c>\n", flags(false, true)), " .db \">C<\"\n");
}

TEST(Translator, WorkedExample) {
  EXPECT_EQ(
      body("t150 l8 o4 v12\nc d+ e4. r16 f-2 $ <g>a ^8 [2 ab ] ;\n"),
      " .db \"T\", 150 , 8 , \"O\", 3 , \"V\", 96 \n"
      " .db \"CD#\", 4 , \".E\", 8 , 16 , \"R\", 8 , 2 , \"Fb\", 8 , \"(<G>A_\", 8 , \"[\", 2 ,"
      " \"AB]\"\n"
      " .db \")\", -1   ;end of looping track 0 \n\n");
}

// Tracks 4 to 9 turn notes into X (only a lower-case r stays a rest); V is scaled on 0 to 3.
TEST(Translator, TrackDependentRules) {
  std::string out = body("v10;;;c;c r R v10;;;;;c;c d\n");
  EXPECT_EQ(out.substr(0, 12), " .db \"V\", 80") << out;
  EXPECT_NE(out.find("\n ;track 3 \n .db \"C\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n ;track 4 \n .db \"XRXV\", 10 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n ;track 9 \n .db \"X\""), std::string::npos) << out;
  EXPECT_NE(out.find("\n ;track A \n .db \"CD\"\n"), std::string::npos) << out;
}

// A track end resets the default length and the loop count; tracks are numbered in hex.
TEST(Writer, TrackEnds) {
  EXPECT_EQ(body("l8 $c;c4;"),
            " .db 8 , \"(C\"\n .db \")\", -1   ;end of looping track 0 \n\n"
            "\n ;track 1 \n .db 4 , \"C\", 4 \n .db -1   ;end of track 1 \n\n");
  EXPECT_EQ(body(";;"),
            "\n .db -1   ;end of track 0 \n\n\n ;track 1 \n\n .db -1   ;end of track 1 \n\n");
  // Line ends between a track end and the next track's first item are dropped.
  EXPECT_EQ(body("c;\n\n\nd\n"),
            " .db \"C\"\n .db -1   ;end of track 0 \n\n\n ;track 1 \n .db \"D\"\n");
  std::string many(17, ';');
  std::string out = body(many);
  EXPECT_NE(out.find(";end of track F \n\n\n ;track 10 \n"), std::string::npos);
  EXPECT_NE(out.find(";end of track 10 \n\n"), std::string::npos);
}

TEST(Writer, EmptyInputHoldsOnlyTheHeader) { EXPECT_EQ(body(""), ""); }

// Every way the input can end right after a read, at every read size: nothing is read twice
// or lost, and an open run is closed.
TEST(Reader, EndOfInputAfterEveryKindOfRead) {
  const Case cases[] = {
      {"c", " .db \"C\""},
      {"c+", " .db \"C#\""},
      {"c8", " .db 8 , \"C\", 4 "},
      {"c8.", " .db 8 , \".C\", 4 "},
      {"c08", " .db 8 , \"C\", 4 "},
      {"l", " .db 0 "},
      {"l7 o", " .db 7 , \"O\", 6 "},
      {"c123", " .db 123 , \"C\", 4 "},
      {"c1234", " .db 123 , \"C\", 4 "},
      {"$", " .db \"(\""},
  };
  for (const Case& c : cases) EXPECT_EQ(body(c.input), c.output) << "input: " << c.input;
}

// Every byte value is data: NUL, 0xFF and 26 are skipped, and the input goes on behind them.
TEST(Reader, EveryByteIsData) {
  std::string in("c\0\xff\x1a d", 6);
  EXPECT_EQ(body(in), " .db \"CD\"");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  body(all + all);  // the same at every read size
}

// Every byte that the command table does not list (but digits, which a note takes as its
// length), high ones included, is skipped between two notes; a byte that a sign-extension or a
// seven-bit mask turned into a command would show up here.
TEST(Reader, EveryNonCommandByteIsSkipped) {
  int skipped = 0;
  for (unsigned b = 0; b < 256; ++b) {
    if (commands::find(b) || commands::is_digit(b)) continue;
    EXPECT_EQ(body(std::string("c") + static_cast<char>(b) + "d\n"), " .db \"CD\"\n")
        << "byte " << b;
    ++skipped;
  }
  EXPECT_GT(skipped, 200);
}

// Inside a comment every byte but the line ends and '/' is copied as it stands, NUL, 26 and
// 0xFF among them; a CR alone ends the comment as a line feed does.
TEST(Comments, EveryByteIsCopied) {
  std::string text;
  for (int b = 0; b < 256; ++b)
    if (b != '\n' && b != '\r' && b != '/') text += static_cast<char>(b);
  for (const Options& f : {Options{}, flags(false, false, true)}) {
    EXPECT_EQ(body("/" + text + "\nc", f), text + "\n .db \"C\"");
    EXPECT_EQ(body("/" + text + "\rc", f), text + "\r .db \"C\"");
  }
}

// Comment text is scanned a word at a time: a line end or a further '/' ends its run at every
// place in a word, behind any byte (NUL, a tab, 0x8A and 0xAF, a line end and '/' with the high
// bit set, among them).
TEST(Comments, EndsAtEveryPlaceInAWord) {
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == '\r' || b == '/') continue;
    for (std::size_t k = 0; k < 18; ++k) {
      const std::string text(k, static_cast<char>(b));
      ASSERT_EQ(body("//" + text + "\nc"), " ;" + text + "\n .db \"C\"") << b << " " << k;
      ASSERT_EQ(body("//" + text + "\rc"), " ;" + text + "\r .db \"C\"") << b << " " << k;
      ASSERT_EQ(body("//" + text + "/" + text + "\n"), " ;" + text + " ;" + text + "\n")
          << b << " " << k;
    }
  }
}

// Whole blocks go through a fast loop, a block's last bytes and input handed over in small
// pieces through the reader byte by byte: both must write the same for every command and mode.
TEST(Reader, BlockBoundariesDoNotMatter) {
  const char kLine[] =
      "t120 L8 O4 c+8. d-16 E4 r2 R v9 V999 q3 [2 a ^4 ] $ab$<c>o0 o l1234 g192. \0\xff"
      "cdefgab+ // x/y\r\n/ .db 1\nC-32.B+ //z\n;e16;v2;";
  std::string song;
  for (int i = 0; i < 3000; ++i) song.append(kLine, sizeof kLine - 1);
  for (const Options& f : {Options{}, flags(true, true, true)}) {
    Result whole = run_song(song, f);
    for (std::size_t piece : {1, 2, 3, 7, 8, 9, 4095, 65535}) {
      Result cut = run_song(song, f, piece);
      // Only the first file that differs is named: thousands of files would drown the report.
      auto diff = std::mismatch(cut.host.files.begin(), cut.host.files.end(),
                                whole.host.files.begin(), whole.host.files.end());
      EXPECT_TRUE(diff.first == cut.host.files.end() && diff.second == whole.host.files.end())
          << "piece " << piece << ": "
          << (diff.first != cut.host.files.end() ? diff.first->first : "missing files");
    }
  }
}

// Random songs, long enough to cross many input blocks: read in whole blocks (the block-wise
// loop) and one byte at a time (the reader's own path), they give the same files.
TEST(Reader, RandomSongsWholeOrByteByByte) {
  const std::string alphabet = song_alphabet();
  Random rnd(2026);
  for (int i = 0; i < 40; ++i) {
    std::string song = rnd.text(alphabet, 1000 + rnd.below(150000));
    Options f = rnd.options();
    Result whole = run_song(song, f), bytes = run_song(song, f, 1);
    ASSERT_EQ(whole.host.files, bytes.host.files) << "song " << i;
  }
}

// A long comment that starts when the output buffer is nearly full, at every fill level around
// the point where the buffer is handed over.
TEST(Writer, LongCommentWhenTheBufferIsNearlyFull) {
  const std::string text(50000, 'x');
  for (std::size_t k = kOutputBlock - 300; k < kOutputBlock; ++k) {
    std::string expected = " .db \"" + std::string(k, 'C') + "\" ;" + text + "\n";
    ASSERT_EQ(body(std::string(k, 'c') + "//" + text + "\n"), expected) << "notes: " << k;
  }
}

TEST(Conversion, SameInputTwiceGivesTheSameOutput) {
  std::string song = "t150 l8 v12 $c d+ e4. ;; l16 c;;;;c d // x\n/ y\n g";
  for (const Options& f : {Options{}, flags(true, true, true)}) {
    Result a = run_song(song, f), b = run_song(song, f);
    EXPECT_EQ(a.host.files, b.host.files);
    EXPECT_EQ(a.host.out, b.host.out);
  }
}

TEST(Comments, AsAssemblerComments) {
  EXPECT_EQ(body("// Song title\nl8 cd\n"), " ; Song title\n .db 8 , \"CD\"\n");
  EXPECT_EQ(body("l8 // x\n"), " .db 8  ; x\n");
  // A ';' in a comment is text; each further '/' writes " ;" again.
  EXPECT_EQ(body("// a;b/c\nc"), " ; a;b ;c\n .db \"C\"");
  // A single '/' passes the rest of the line through.
  EXPECT_EQ(body("/ .db 5\n"), " .db 5\n");
  // A comment after a track end writes the next track's header first.
  EXPECT_EQ(body("c;// two\n"), " .db \"C\"\n .db -1   ;end of track 0 \n\n\n ;track 1 \n ; two\n");
  // An open run is closed before the comment; the input may end inside a comment.
  EXPECT_EQ(body("cd // x"), " .db \"CD\" ; x");
  EXPECT_EQ(body("cd // x\ne\n"), " .db \"CD\" ; x\n .db \"E\"\n");
}

TEST(Comments, PassedThroughWithOption) {
  const Options f = flags(false, false, true);
  EXPECT_EQ(body("// Song title\nl8 cd\n", f), "  Song title\n .db 8 , \"CD\"\n");
  EXPECT_EQ(body("/ .db 5\r", f), " .db 5\r");
  EXPECT_EQ(body("cd // x", f), " .db \"CD\"  x");
}

TEST(SplitMode, OneFilePerTrack) {
  const Options f = flags(true);
  Result r = run_song("c;d;e", f);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.host.files.size(), 3u);
  EXPECT_EQ(r.host.files["VOZMML-0.asm"],
            "\n ;track 0 \n .db \"C\"\n .db -1   ;end of track 0 \n\n");
  EXPECT_EQ(r.host.files["VOZMML-1.asm"],
            "\n ;track 1 \n .db \"D\"\n .db -1   ;end of track 1 \n\n");
  EXPECT_EQ(r.host.files["VOZMML-2.asm"], "\n ;track 2 \n .db \"E\"");
  EXPECT_EQ(r.host.open_count, 0);

  // A track end followed only by line ends opens no further file.
  EXPECT_EQ(run_song("c;\n\n", f).host.files.size(), 1u);
  // An empty track between two track ends gets its file.
  EXPECT_EQ(run_song("c;;d", f).host.files["VOZMML-1.asm"],
            "\n ;track 1 \n\n .db -1   ;end of track 1 \n\n");
}

// Put together in track order, the files of split mode are the single file.
TEST(SplitMode, FilesTogetherAreTheSingleFile) {
  std::string song = "t150 $c;; d // x\n e; / y\n";
  for (int i = 0; i < 20; ++i) song += "c;";
  song += "g";
  const Options f = flags(true);
  Result split = run_song(song, f);
  std::string joined;
  for (const std::string& name : split.host.opened) joined += split.host.files[name];
  EXPECT_EQ(joined, run_song(song).host.files["VOZMML-0.asm"]);
  // From the 17th track on the file is named by the whole track number.
  EXPECT_EQ(split.host.opened.size(), 24u);
  EXPECT_EQ(split.host.opened[16], "VOZMML-10.asm");
  EXPECT_EQ(split.host.opened[23], "VOZMML-17.asm");
}

// Past 65535 tracks the file names grow to five digits; nothing is left open.
TEST(SplitMode, ThousandsOfTracks) {
  std::string song;
  for (int i = 0; i < 70000; ++i) song += "c;";
  const Options f = flags(true);
  Result split = run_song(song, f);
  EXPECT_EQ(split.code, kExitOk);
  ASSERT_EQ(split.host.opened.size(), 70000u);
  EXPECT_EQ(split.host.opened[65536], "VOZMML-10000.asm");
  EXPECT_EQ(split.host.files["VOZMML-1116F.asm"],
            "\n ;track 1116F \n .db \"C\"\n .db -1   ;end of track 1116F \n\n");
  EXPECT_EQ(split.host.open_count, 0);
  std::string joined;
  for (const std::string& name : split.host.opened) joined += split.host.files[name];
  EXPECT_EQ(joined, run_song(song).host.files["VOZMML-0.asm"]);
}

// Track numbers are 64 bits wide: headers, footers and file names carry every digit.
TEST(Writer, TrackNumbersBeyond32Bits) {
  for (std::uint64_t track : {std::uint64_t{0xFFFFFFFF}, ~std::uint64_t{0} - 1}) {
    MemoryHost host;
    auto s = std::make_unique<Conversion>();
    s->host = &host;
    s->options.separate = true;
    s->translator.track = track;
    ASSERT_TRUE(writer::start_output(*s));
    writer::footer(*s, false);
    ++s->translator.track;
    writer::Cursor k = writer::load(*s);
    writer::put_char(*s, k, 'C');
    writer::store(*s, k);
    writer::finish_output(*s);
    ASSERT_EQ(host.opened.size(), 2u);
    std::string now = host.opened[1].substr(7, host.opened[1].size() - 11);
    EXPECT_EQ(host.files[host.opened[1]], "\n ;track " + now + " \n .db \"C\"");
    EXPECT_EQ(now, track == 0xFFFFFFFF ? "100000000" : "FFFFFFFFFFFFFFFF");
  }
}

// The loop count is 64 bits wide: it does not wrap to "no loop" after 2^32 loop points.
TEST(Translator, LoopCountBeyond32Bits) {
  MemoryHost host;
  host.input = "$;";
  auto s = std::make_unique<Conversion>();
  s->translator.loops = 0xFFFFFFFF;
  EXPECT_EQ(convert(*s, host, "song.mml"), kExitOk);
  EXPECT_EQ(host.files["VOZMML-0.asm"],
            std::string(kHeader0) + " .db \"$\"\n .db \")\", -1   ;end of looping track 0 \n\n");
}

// A run that fails: what the host does wrong, and what the run must make of it.
struct Failure {
  const char* what;
  std::string input;
  bool separate;
  void (*fault)(MemoryHost&);
  int code;
  std::string out;
  std::string err;                       // the reasons on standard error
  std::vector<std::string> opened;       // the files opened, in order
  const char* cut = nullptr;             // a file that holds less than the run without the fault
  std::vector<std::string> placed = {};  // the files put in place before the failure
};

std::string repeat(char c, std::size_t n, const char* tail) { return std::string(n, c) + tail; }

const char kOpenIn[] = "mml2voz: Can't open binary image 'song.mml'\n";
const char kReadIn[] = "mml2voz: Can't read binary image 'song.mml'\n";
const char kOpenOut[] = "Can't open file for writing.\n";
const char kWriteOut[] = "mml2voz: Can't write file 'VOZMML-0.asm'.\n";
// The reasons, the host's reason being "fault".
const char kWhyIn[] = "mml2voz: song.mml: fault\n";
const char kWhyOut0[] = "mml2voz: VOZMML-0.asm: fault\n";
const char kWhyOut1[] = "mml2voz: VOZMML-1.asm: fault\n";

// clang-format off
const Failure kFailures[] = {
    {"input missing", "c", false, [](MemoryHost& h) { h.input_missing = true; },
     kExitInput, kOpenIn, kWhyIn, {}},
    {"first output", "c", false, [](MemoryHost& h) { h.unopenable = {"VOZMML-0.asm"}; },
     kExitOutput, std::string("mml2voz: ") + kOpenOut, kWhyOut0, {}},
    // A later track's file is named without the program's name.
    {"track file", "c;d;e;f", true, [](MemoryHost& h) { h.unopenable = {"VOZMML-2.asm"}; },
     kExitOutput, kOpenOut, "mml2voz: VOZMML-2.asm: fault\n", {"VOZMML-0.asm", "VOZMML-1.asm"}},
    // Behind a failed open the run goes on to the end of the stretch of commands in hand, which
    // may end a track and begin the next: no further file is opened.
    {"track file, then more tracks", "c;d;e;f;" + repeat(' ', 300, "g"), true,
     [](MemoryHost& h) { h.unopenable = {"VOZMML-1.asm"}; },
     kExitOutput, kOpenOut, kWhyOut1, {"VOZMML-0.asm"}},
    {"input is output", "c;d;e", true, [](MemoryHost& h) { h.input_file_name = "VOZMML-1.asm"; },
     kExitOutput, "mml2voz: Can't overwrite the input file 'VOZMML-1.asm'.\n",
     "mml2voz: VOZMML-1.asm: is the input file, left as it is\n",
     {"VOZMML-0.asm"}},
    // A read error is not the end of the input; what was read before it is written.
    {"read error", repeat('c', 200000, ""), false, [](MemoryHost& h) { h.fail_read_at = 100000; },
     kExitInput, kReadIn, kWhyIn, {"VOZMML-0.asm"}, "VOZMML-0.asm"},
    // In split mode it can come while the next track's file is still to be opened.
    {"read error in split mode", "c;d", true, [](MemoryHost& h) { h.fail_read_at = 3; },
     kExitInput, kReadIn, kWhyIn, {"VOZMML-0.asm", "VOZMML-1.asm"}},
    // A failed write is reported once, and the run stops there.
    {"write error", "cc;d;e", true, [](MemoryHost& h) { h.full_file = "VOZMML-0.asm"; },
     kExitOutput, kWriteOut, kWhyOut0, {"VOZMML-0.asm"}, "VOZMML-0.asm"},
    {"write error, then more tracks", "cc;d;e;" + repeat(' ', 300, "f"), true,
     [](MemoryHost& h) { h.full_file = "VOZMML-0.asm"; },
     kExitOutput, kWriteOut, kWhyOut0, {"VOZMML-0.asm"}, "VOZMML-0.asm"},
    {"write error, a block on", repeat('c', 1000000, ";d;e"), true,
     [](MemoryHost& h) { h.full_file = "VOZMML-0.asm"; },
     kExitOutput, kWriteOut, kWhyOut0, {"VOZMML-0.asm"}, "VOZMML-0.asm"},
    // Two faults at once: a read error right behind a note's length, and the file of the track
    // that the note begins cannot be opened. The read error is met first; the missing file
    // decides the exit code.
    {"read error, then track file", "c;d8", true,
     [](MemoryHost& h) { h.fail_read_at = 4; h.unopenable = {"VOZMML-1.asm"}; },
     kExitOutput, std::string(kReadIn) + kOpenOut, std::string(kWhyIn) + kWhyOut1,
     {"VOZMML-0.asm"}},
    {"read error behind a note, then track file", "c;d", true,
     [](MemoryHost& h) { h.fail_read_at = 3; h.unopenable = {"VOZMML-1.asm"}; },
     kExitOutput, std::string(kReadIn) + kOpenOut, std::string(kWhyIn) + kWhyOut1,
     {"VOZMML-0.asm"}},
    // Three digits are a whole length: it is written before the byte behind it is looked at
    // for a dot. A value command writes its letter before it reads its number.
    {"track file, then read error", "c;d123", true,
     [](MemoryHost& h) { h.fail_read_at = 6; h.unopenable = {"VOZMML-1.asm"}; },
     kExitOutput, std::string(kOpenOut) + kReadIn, std::string(kWhyOut1) + kWhyIn,
     {"VOZMML-0.asm"}},
    {"read error behind a value, then track file", "c;t", true,
     [](MemoryHost& h) { h.fail_read_at = 3; h.unopenable = {"VOZMML-1.asm"}; },
     kExitOutput, std::string(kOpenOut) + kReadIn, std::string(kWhyOut1) + kWhyIn,
     {"VOZMML-0.asm"}},
    // Putting the files in place fails: the run names the one that failed and those that were
    // replaced before it.
    {"first file not put in place", "c", false,
     [](MemoryHost& h) { h.unplaceable = {"VOZMML-0.asm"}; },
     kExitOutput, "mml2voz: Can't put file 'VOZMML-0.asm' in place.\n", kWhyOut0, {"VOZMML-0.asm"}},
    {"later file not put in place", "c;d;e", true,
     [](MemoryHost& h) { h.unplaceable = {"VOZMML-2.asm"}; },
     kExitOutput,
     "mml2voz: Can't put file 'VOZMML-2.asm' in place; already in place from this run: "
     "VOZMML-0.asm VOZMML-1.asm.\n",
     "mml2voz: VOZMML-2.asm: fault\n", {"VOZMML-0.asm", "VOZMML-1.asm", "VOZMML-2.asm"}, nullptr,
     {"VOZMML-0.asm", "VOZMML-1.asm"}},
    // An output that cannot be written stands over the input, whichever comes first.
    {"read error, then a failed write", "cd", false,
     [](MemoryHost& h) { h.fail_read_at = 1; h.full_file = "VOZMML-0.asm"; },
     kExitOutput, std::string(kReadIn) + kWriteOut, std::string(kWhyIn) + kWhyOut0,
     {"VOZMML-0.asm"}, "VOZMML-0.asm"},
    // What a file holds cannot be made to stay on the disk at the end: a failed write, and
    // no file is put in place, the ones before it neither.
    {"file not on the disk", "c", false, [](MemoryHost& h) { h.unsyncable = {"VOZMML-0.asm"}; },
     kExitOutput, kWriteOut, kWhyOut0, {"VOZMML-0.asm"}},
    {"later file not on the disk", "c;d;e", true,
     [](MemoryHost& h) { h.unsyncable = {"VOZMML-1.asm"}; },
     kExitOutput, "mml2voz: Can't write file 'VOZMML-1.asm'.\n", kWhyOut1,
     {"VOZMML-0.asm", "VOZMML-1.asm", "VOZMML-2.asm"}},
    // Every file is in place, but the folder's sync fails: the message says so and names them
    // all, the reason names the folder.
    {"files in place, not confirmed on the disk", "c;d", true,
     [](MemoryHost& h) { h.unconfirmable = true; },
     kExitOutput, "mml2voz: In place, but not confirmed on the disk: VOZMML-0.asm VOZMML-1.asm.\n",
     "mml2voz: .: fault\n", {"VOZMML-0.asm", "VOZMML-1.asm"}, nullptr,
     {"VOZMML-0.asm", "VOZMML-1.asm"}},
    // A failure met in the temporary folder of a copy names that folder, and what named it.
    {"the temporary folder is full", "cd", false,
     [](MemoryHost& h) {
       h.full_file = "VOZMML-0.asm";
       h.spare_folder = "/scratch";
       h.spare_variable = "TMPDIR";
     },
     kExitOutput, kWriteOut,
     "mml2voz: VOZMML-0.asm: the temporary folder '/scratch' (TMPDIR): fault\n", {"VOZMML-0.asm"},
     "VOZMML-0.asm"},
    // The file of a track that would begin behind the read error is not opened.
    {"read error before a track", "c;", true,
     [](MemoryHost& h) { h.fail_read_at = 2; h.unopenable = {"VOZMML-1.asm"}; },
     kExitInput, kReadIn, kWhyIn, {"VOZMML-0.asm"}},
};
// clang-format on

TEST(Failures, Table) {
  for (const Failure& c : kFailures) {
    Result clean = run_song(c.input, flags(c.separate));
    for (std::size_t piece : kReadSizes) {
      Result r;
      r.host.input = c.input;
      r.host.piece = piece;
      r.host.failure_reason = "fault";
      c.fault(r.host);
      r.code = convert_in_memory(r.host, flags(c.separate));
      SCOPED_TRACE(std::string(c.what) + ", read size " + std::to_string(piece));
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.host.out, c.out);
      EXPECT_EQ(r.host.err, c.err);
      EXPECT_EQ(r.host.opened, c.opened);
      EXPECT_EQ(r.host.open_count, 0);
      EXPECT_EQ(r.host.reads_after_end, 0);
      EXPECT_EQ(r.host.out_of_order, 0);
      // A failed run puts nothing in place: its outputs are dropped, or only those placed
      // before the one that failed stay. Only a fault at the end lets it try.
      EXPECT_EQ(r.host.placed, c.placed);
      EXPECT_EQ(r.host.discards + r.host.placements, 1);
      EXPECT_EQ(r.host.placements == 1,
                !r.host.unplaceable.empty() || !r.host.unsyncable.empty() || r.host.unconfirmable);
      // The files before the failure are whole; the one it cut holds the start of its text (and
      // perhaps the quote that closes the run it ends in).
      for (const std::string& name : c.opened) {
        const std::string& got = r.host.files[name];
        const std::string& want = clean.host.files[name];
        if (c.cut && name == c.cut) {
          const std::string head = got.substr(0, got.empty() ? 0 : got.size() - 1);
          EXPECT_LT(got.size(), want.size()) << name;
          EXPECT_EQ(want.compare(0, head.size(), head), 0) << name;
        } else
          EXPECT_EQ(got, want) << name;
      }
    }
  }
}

// The output names that -o and -d give, with one file and with a file per track.
TEST(Outputs, NamesFromTheCommandLine) {
  struct Naming {
    const char* output;
    const char* directory;
    bool separate;
    std::vector<std::string> opened;  // for "c;d"
  };
  const Naming cases[] = {
      {nullptr, nullptr, false, {"VOZMML-0.asm"}},
      {nullptr, nullptr, true, {"VOZMML-0.asm", "VOZMML-1.asm"}},
      {"song.asm", nullptr, false, {"song.asm"}},
      {"out/song.asm", nullptr, true, {"out/song-0.asm", "out/song-1.asm"}},
      // The extension is that of the last part of the path; a leading dot starts none.
      {"v1.2/song", nullptr, true, {"v1.2/song-0", "v1.2/song-1"}},
      {"a.b.asm", nullptr, true, {"a.b-0.asm", "a.b-1.asm"}},
      {"out/.asm", nullptr, true, {"out/.asm-0", "out/.asm-1"}},
      {nullptr, "out", true, {"out/VOZMML-0.asm", "out/VOZMML-1.asm"}},
      {"song.asm", "out/", false, {"out/song.asm"}},
      {"x/song.asm", "out", false, {"out/x/song.asm"}},
      {"/tmp/song.asm", "out", false, {"/tmp/song.asm"}},  // an absolute name stays
      {"-", "out", false, {"-"}},
  };
  for (const Naming& c : cases) {
    Options o = flags(c.separate);
    o.output = c.output;
    o.directory = c.directory;
    Result r = run_song("c;d", o);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.host.opened, c.opened)
        << (c.output ? c.output : "") << " in " << (c.directory ? c.directory : "");
  }
  // Past track F the number takes two digits.
  Options o = flags(true);
  o.output = "song.asm";
  EXPECT_EQ(run_song(std::string(16, ';') + "c", o).host.opened.back(), "song-10.asm");
}

// To standard output the data is the same bytes as the file; the banner and every message go
// to standard error.
TEST(Outputs, StandardOutput) {
  Options o;
  o.banner = "banner\n";
  Result file = run_song("c;d", o);
  o.output = "-";
  Result data = run_song("c;d", o);
  EXPECT_EQ(data.host.files["-"], file.host.files["VOZMML-0.asm"]);
  EXPECT_EQ(data.host.out, "");
  EXPECT_EQ(data.host.err, "banner\n");

  // A name that stands for standard output itself counts as "-": the messages go to standard
  // error, where they cannot mix into the data.
  Result alias;
  alias.host.input = "c;d";
  alias.host.standard_aliases = {"/dev/stdout"};
  o.output = "/dev/stdout";
  EXPECT_EQ(convert_in_memory(alias.host, o), kExitOk);
  EXPECT_EQ(alias.host.files["/dev/stdout"], file.host.files["VOZMML-0.asm"]);
  EXPECT_EQ(alias.host.out, "");
  EXPECT_EQ(alias.host.err, "banner\n");
  // Only the one output can be: a track file of that pattern is a file.
  o.separate = true;
  Result split;
  split.host.input = "c;d";
  split.host.standard_aliases = {"/dev/stdout-0"};
  o.output = "/dev/stdout";
  EXPECT_EQ(convert_in_memory(split.host, o), kExitOk);
  EXPECT_EQ(split.host.out, "banner\n");
  o.separate = false;
  o.output = "-";

  Result r;
  r.host.input = "c";
  r.host.full_file = "-";
  r.host.failure_reason = "fault";
  EXPECT_EQ(convert_in_memory(r.host, o), kExitOutput);
  EXPECT_EQ(r.host.out, "");
  EXPECT_EQ(r.host.err,
            "banner\nmml2voz: Can't write file 'standard output'.\n"
            "mml2voz: standard output: fault\n");
}

// An output that cannot be opened as its folder is missing says so, by the folder the host does
// not find, on the one line of its reason; where the folder is there, the system's reason stands.
TEST(Outputs, MissingFolder) {
  const struct {
    const char* output;
    const char* directory;
    bool windows, split;
    const char* missing;  // the folder the host does not find, or ""
    const char* unopenable;
    const char* reason;  // behind "mml2voz: NAME: "
  } cases[] = {
      {"out/x.asm", nullptr, false, false, "out", "out/x.asm",
       "out/x.asm: the folder 'out' does not exist; mml2voz makes no folders"},
      {nullptr, "out//", false, false, "out", "out//VOZMML-0.asm",
       "out//VOZMML-0.asm: the folder 'out' does not exist; mml2voz makes no folders"},
      {"a/b/song.asm", nullptr, false, true, "a/b", "a/b/song-0.asm",
       "a/b/song-0.asm: the folder 'a/b' does not exist; mml2voz makes no folders"},
      {"out\\x.asm", nullptr, true, false, "out", "out\\x.asm",
       "out\\x.asm: the folder 'out' does not exist; mml2voz makes no folders"},
      {"C:\\x.asm", nullptr, true, false, "C:\\", "C:\\x.asm",
       "C:\\x.asm: the folder 'C:\\' does not exist; mml2voz makes no folders"},
      {"out/x.asm", nullptr, false, false, "", "out/x.asm", "out/x.asm: fault"},
      {"x.asm", nullptr, false, false, "", "x.asm", "x.asm: fault"},
  };
  for (const auto& c : cases) {
    Options o;
    o.output = c.output;
    o.directory = c.directory;
    o.separate = c.split;
    Result r;
    r.host.input = "c;";
    r.host.windows = c.windows;
    r.host.failure_reason = "fault";
    r.host.unopenable = {c.unopenable};
    if (*c.missing) r.host.missing_folders = {c.missing};
    EXPECT_EQ(convert_in_memory(r.host, o), kExitOutput) << c.unopenable;
    EXPECT_EQ(r.host.out, "mml2voz: Can't open file for writing.\n") << c.unopenable;
    EXPECT_EQ(r.host.err, std::string("mml2voz: ") + c.reason + "\n");
  }
}

// A message that cannot be written does not stop the conversion: the files are written as
// without it, and the exit code says so, unless the conversion failed itself.
TEST(Outputs, FailedMessageWrites) {
  Options o;
  o.banner = "banner\n";
  const Result clean = run_song("x;d", o);
  for (bool say_fails : {true, false}) {
    for (bool read_fails : {false, true}) {
      Result r;
      r.host.input = "x;d";
      r.host.failure_reason = "fault";
      r.host.say_fails = say_fails;
      r.host.warn_fails = !say_fails;
      if (read_fails) r.host.fail_read_at = 3;
      Options w = o;
      w.warnings = !say_fails;  // something for standard error
      r.code = convert_in_memory(r.host, w);
      SCOPED_TRACE(std::string(say_fails ? "stdout" : "stderr") + (read_fails ? ", read" : ""));
      EXPECT_EQ(r.code, read_fails ? kExitInput : kExitStream);
      if (!read_fails) {
        EXPECT_EQ(r.host.files, clean.host.files);
        EXPECT_EQ(r.host.placed, clean.host.opened);
      }
      // Said once, on standard error, where that still works, however many messages failed
      // (the banner, and the read error's).
      if (say_fails) {
        EXPECT_EQ(r.host.err, std::string("mml2voz: standard output: fault\n") +
                                  (read_fails ? "mml2voz: song.mml: fault\n" : ""));
      }
    }
  }
}

// -W fails a run with warnings; a message that cannot be written stands over that, and the
// conversion's own failure over both. A failed run puts nothing in place.
TEST(Outputs, ExitCodesStandInOrder) {
  struct Order {
    bool warn_fails, read_fails;
    int code;
  };
  const Order cases[] = {
      {false, false, kExitWarnings}, {true, false, kExitStream}, {true, true, kExitInput}};
  for (const Order& c : cases) {
    Result r;
    r.host.input = "x;";
    r.host.warn_fails = c.warn_fails;
    if (c.read_fails) r.host.fail_read_at = 2;
    Options o;
    o.warnings = o.fail_on_warnings = true;
    r.code = convert_in_memory(r.host, o);
    EXPECT_EQ(r.code, c.code);
    EXPECT_TRUE(r.host.placed.empty());
  }
}

// A disk that fills up in the middle of a later track file: that file is named, the files
// before it are whole, no further file is opened.
TEST(Failures, DiskFillsUpInALaterTrack) {
  std::string song;
  for (int t = 0; t < 6; ++t) song += std::string(30000, 'c') + ";";
  const Options f = flags(true);
  Result whole = run_song(song, f);
  Result r;
  r.host.input = song;
  r.host.space = 3 * whole.host.files["VOZMML-0.asm"].size() + 100;
  r.code = convert_in_memory(r.host, f);
  EXPECT_EQ(r.code, kExitOutput);
  EXPECT_EQ(r.host.out, "mml2voz: Can't write file 'VOZMML-3.asm'.\n");
  EXPECT_EQ(r.host.opened.size(), 4u);
  for (const char* name : {"VOZMML-0.asm", "VOZMML-1.asm", "VOZMML-2.asm"})
    EXPECT_EQ(r.host.files[name], whole.host.files[name]) << name;
  EXPECT_EQ(r.host.files["VOZMML-3.asm"], whole.host.files["VOZMML-3.asm"].substr(0, 100));
  EXPECT_EQ(r.host.open_count, 0);
}

}  // namespace
}  // namespace mml2voz
