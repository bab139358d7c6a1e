// The -w warnings in memory: what each says, where it points, and that they change nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conversion.h"
#include "memory_host.h"
#include "query.h"
#include "warning_check.h"

namespace mml2voz {
namespace {

Options with_warnings(Options f = {}) {
  f.warnings = true;
  return f;
}

// -W: warnings, and a run with any fails.
Options failing_on_warnings(Options f = {}) {
  f.warnings = true;
  f.fail_on_warnings = true;
  return f;
}

// Standard error of a run with -w, without its last line, the count.
std::string warnings(const std::string& input, std::size_t piece = kInputBlock,
                     const Options& f = {}) {
  std::string err = run_song(input, with_warnings(f), piece).host.err;
  std::size_t last = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
  return last == std::string::npos ? "" : err.substr(0, last + 1);
}

struct Case {
  std::string input;
  std::string err;  // the warnings, without the count
};

// "song.mml:LINE:COL: warning: TEXT [KIND]\n", the kind as the oracle tells it from the text
// (the table KindNames has each written out).
std::string w(int line, int col, const std::string& text) {
  const int kind = warning_check::kind_of(text);
  return "song.mml:" + std::to_string(line) + ':' + std::to_string(col) + ": warning: " + text +
         " [" + (kind < 0 ? "?" : warning_check::kNames[kind]) + "]\n";
}

// The note on the first CR LF pair of an input read as it stands, at its CR.
std::string crlf(int line, int col) {
  return "song.mml:" + std::to_string(line) + ':' + std::to_string(col) +
         ": note: " + warning_check::kCrLfNote + "\n";
}

const std::string kLetterX = "skipped letter 'x': not a command";
const std::string kNoEnd0 = "track 0 is not ended by ';': it gets no -1 end marker";
const std::string kNoTimes = "'[' repeats its body 0 times: the body is skipped";
const std::string kNoBody = "']' closes no '[': there is no body to repeat";
const std::string kLoopInBody =
    "loop point inside a repeated body: the track loops back into the body";
const std::string kOneOpen =
    "'[' not closed by ']' (1 open): its body repeats up to the track's end";

// Each case at several read sizes; the whole of standard error also as warnings_fault reads it.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (std::size_t piece : {kInputBlock, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{7}, std::size_t{8}, std::size_t{9}})
      EXPECT_EQ(warnings(c.input, piece), c.err) << "input: " << c.input << ", piece " << piece;
    EXPECT_EQ(warnings_fault(c.input, run_song(c.input, with_warnings()).host.err, {}), "")
        << c.input;
  }
}

// A CR LF pair, a lone CR and a lone line feed each end one line; the column counts bytes. Every
// case is also read one to three bytes at a time, so that a pair is split between two reads.
TEST(WarningPositions, LineEndsAndColumns) {
  expect_cases({
      {"x;", w(1, 1, kLetterX)},
      {"\tab x;", w(1, 5, kLetterX)},
      {"\nx;", w(2, 1, kLetterX)},
      {"\r\nx;", crlf(1, 1) + w(2, 1, kLetterX)},
      {"\rx;", w(2, 1, kLetterX)},
      {"\r\rx;", w(3, 1, kLetterX)},
      {"\n\rx;", w(3, 1, kLetterX)},
      {"\n\nx;", w(3, 1, kLetterX)},
      {"\r\n\r\nx;", crlf(1, 1) + w(3, 1, kLetterX)},
      {"\n\r\n  x;", crlf(2, 1) + w(3, 3, kLetterX)},
      // Read by the byte, the pair is split.
      {"c\r\ncdefgabcdefg x;", crlf(1, 2) + w(2, 14, kLetterX)},
      {"c\r\n\rd\n\r\n\nx x;", crlf(1, 2) + w(6, 1, kLetterX) + w(6, 3, kLetterX)},
      {"// x\r\n x;", crlf(1, 5) + w(2, 2, kLetterX)},  // comment text is counted, never warned
  });
}

// Positions stay right across real input blocks: a line that runs over a block end, and a CR
// LF pair split by one.
TEST(WarningPositions, AcrossInputBlocks) {
  std::string split_pair = std::string(kInputBlock - 1, ' ') + "\r\n x;";
  std::string long_line = std::string(kInputBlock + 100, ' ') + "x;";
  std::string late = std::string(3 * kInputBlock, '\n') + "  x;";
  // CR LF pairs at every offset parity, thousands of them, and lone CRs among them.
  std::string pairs = " ";
  for (int i = 0; i < 3000; ++i) pairs += i % 7 ? "\r\n" : "\r";
  pairs += " x;";
  for (std::size_t piece : {kInputBlock, std::size_t{1000}, std::size_t{9}}) {
    EXPECT_EQ(warnings(split_pair, piece),
              crlf(1, static_cast<int>(kInputBlock)) + w(2, 2, kLetterX));
    EXPECT_EQ(warnings(long_line, piece), w(1, kInputBlock + 101, kLetterX));
    EXPECT_EQ(warnings(late, piece), w(3 * kInputBlock + 1, 3, kLetterX));
    EXPECT_EQ(warnings(pairs, piece), crlf(2, 1) + w(3001, 2, kLetterX));
  }
  // Line ends on each side of where the count's pieces of 255 bytes meet: a pair, a lone CR, a
  // lone line feed behind a stretch without a CR.
  for (int k = 250; k <= 262; ++k) {
    const std::string song = std::string(k, ' ') + "\r\n" + std::string(254, ' ') + '\r' +
                             std::string(256, ' ') + "\n x;";
    EXPECT_EQ(warnings(song), crlf(1, k + 1) + w(4, 2, kLetterX)) << k;
  }
}

// Letters that are no command (every letter the command table does not list), one warning
// each; commands, blanks and punctuation: none (the stand-alone '.' has a warning of its own).
TEST(Warnings, Letters) {
  std::string all;
  for (char c = 'A'; c <= 'z'; ++c)
    if (commands::is_letter(static_cast<unsigned char>(c)) && !commands::find(c)) all += c;
  ASSERT_FALSE(all.empty());
  all += ';';
  std::string want;
  for (std::size_t i = 0; i + 1 < all.size(); ++i)
    want +=
        w(1, static_cast<int>(i + 1), "skipped letter '" + all.substr(i, 1) + "': not a command");
  expect_cases({
      {all, want},
      {"a b c d e f g r A B C D E F G R l1 o1 q1 t1 v1 L1 O1 Q1 T1 V1 [1 ^1 $ < > ] + - \r\n;",
       w(1, 69, kLoopInBody) + crlf(1, 81)},
      {" \t,!\"#%&'()*:=?@\\_`{|}~;", ""},
  });
}

// Digits that no command takes. A run of them is one warning at its first digit.
TEST(Warnings, Digits) {
  const std::string kFourth = ": a number has at most three digits";
  expect_cases({
      {"c1234;", w(1, 5, "skipped digit '4'" + kFourth)},
      {"l12345;", w(1, 5, "skipped 2 digits starting with '4'" + kFourth)},
      {"t1000000;", w(1, 5, "skipped 4 digits starting with '0'" + kFourth)},
      {"c 5;", w(1, 3, "skipped digit '5': no command takes it")},
      {"$42;", w(1, 2, "skipped 2 digits starting with '4': no command takes them")},
      {"c4.5;", w(1, 4, "skipped digit '5': no command takes it")},
      {"c+-7;", w(1, 4, "skipped digit '7': no command takes it")},
      // A blank or another byte ends the run.
      {"l1234 5;",
       w(1, 5, "skipped digit '4'" + kFourth) + w(1, 7, "skipped digit '5': no command takes it")},
      {"c1234x;", w(1, 5, "skipped digit '4'" + kFourth) + w(1, 6, kLetterX)},
      {"c1234\x01;",
       w(1, 5, "skipped digit '4'" + kFourth) + w(1, 6, "skipped byte 0x01: not text")},
      // A track that writes nothing is left open without a warning.
      {"\n9", w(2, 1, "skipped digit '9': no command takes it")},
      // A loop's count written behind its ']', as other formats take it.
      {"[cd]4;",
       w(1, 1, "'[' has no number: uses 0, the last number read") + w(1, 1, kNoTimes) +
           w(1, 5, "skipped digit '4' behind ']': a loop's count goes behind its '[' ([4 ...])")},
      {"[2cd]16 e;", w(1, 6,
                       "skipped 2 digits starting with '1' behind ']': a loop's count goes "
                       "behind its '[' ([16 ...])")},
      {"[2cd] 3;", w(1, 7, "skipped digit '3': no command takes it")},
  });
}

// A value command without a digit behind it reuses the last number read, at start 0.
// "'o' has no number: ..." at a position; where the number used again writes an item above
// 255 (`written`), the warning says that too.
std::string none(int col, const std::string& letter, int used, int line = 1, int written = -1) {
  return w(line, col,
           "'" + letter + "' has no number: uses " + std::to_string(used) +
               ", the last number read" +
               (written < 0 ? ""
                            : ", and writes " + std::to_string(written) +
                                  ": the assembler stores " + std::to_string(written & 255)));
}

TEST(Warnings, ValueCommandWithoutNumber) {
  expect_cases({
      {"l16 o;", none(5, "o", 16)},
      {"c8 v x;", none(4, "v", 8) + w(1, 6, kLetterX)},
      {"l;", none(1, "l", 0)},
      {"L O Q T V [ ^;", none(1, "L", 0) + none(3, "O", 0, 1, 65535) + none(5, "Q", 0) +
                             none(7, "T", 0) + none(9, "V", 0) + none(11, "[", 0) +
                             w(1, 11, kNoTimes) + none(13, "^", 0) + w(1, 14, kOneOpen)},
      {"q99 t 5;", none(5, "t", 99) + w(1, 7, "skipped digit '5': no command takes it")},
      {"l7\no", none(1, "o", 7, 2) + w(2, 2, kNoEnd0)},
  });
}

// Repeats and the loop point as a player takes them: a count of 0 (in the byte the assembler
// stores), a ']' with no '[' open in its track, bodies still open at the track's ';', and the
// track's first loop point inside a body. Each track counts its own.
TEST(Warnings, Repeats) {
  expect_cases({
      {"[0 c ] d;", w(1, 1, kNoTimes)},
      {"[256 c ] [4 d ];",
       w(1, 1, "'[' writes 256: a .db byte holds 0-255, the assembler stores 0") +
           w(1, 1, kNoTimes)},
      {"c ] d [2 e ] ];", w(1, 3, kNoBody) + w(1, 14, kNoBody)},
      {"[2 c $ d ] e;", w(1, 6, kLoopInBody)},
      {"$ c [2 $ d ];", ""},  // a later '$' is no loop point
      {"[2 [3 c ] d\n;", w(2, 1, kOneOpen)},
      {"[2 [3 c ;",
       w(1, 9, "'[' not closed by ']' (2 open): their bodies repeat up to the track's end")},
      {"[2 c ;\n] d [2 $ e ] ;", w(1, 6, kOneOpen) + w(2, 1, kNoBody) + w(2, 8, kLoopInBody)},
      {"[2 c", w(1, 5, kNoEnd0)},  // the input's end: the track's warning alone
  });
}

// A looping track whose loop lasts another time than the first looping track's, at its ';', in
// beats, and in seconds where the tempos differ: timed as the model times it.
TEST(Warnings, LoopsThatDrift) {
  auto drift = [](const std::string& lengths) {
    return "track " + lengths + ": the tracks drift apart on every pass";
  };
  expect_cases({
      {"$c1;$c2;", w(1, 8, drift("1's loop lasts 2 beats, track 0's 4 beats"))},
      {"$c1;$c2 c2;", ""},                  // the same beats
      {"$c1;c2;", ""},                      // one looping track
      {"c1 $c2;$c2;", ""},                  // what comes before the loop point is no loop
      {"t120 $c1;t60 $c2;", ""},            // other beats, the same seconds
      {"t120 $c1;t0 $c1;", ""},             // T 0 changes nothing
      {"$ l4 [2 c] c4.;$c2^4^8;", ""},      // repeats, a dot and ties: 3.5 beats each
      {"$c1;c1 $;", ""},                    // a loop of no time does not loop
      {"$c1;$ l0 c [3 d ];", ""},           // nor does one of length 0
      {"$c1;$[0 c1];", w(1, 6, kNoTimes)},  // nor one whose body plays no times
      {"t120 $c1;t60 $c1;",
       w(1, 17, drift("1's loop lasts 4 beats (4.000 s), track 0's 4 beats (2.000 s)"))},
      {"t120 $c1;t60\n$c1 c1;",
       w(2, 7, drift("1's loop lasts 8 beats (8.000 s), track 0's 4 beats (2.000 s)"))},
      // Nested bodies whose later passes begin with the length, tempo or dot the first left.
      {"$c1 c1;$[2 [2 c l8 ] l2 ];", w(1, 26, drift("1's loop lasts 4 beats, track 0's 8 beats"))},
      {"$c1 c4;$[2 c . ] d;",
       w(1, 14, "stand-alone '.' dots the next note, not the one before it") +
           w(1, 19, drift("1's loop lasts 4 beats, track 0's 5 beats"))},
      {"$c1;$[2 c t60 ] c;",
       w(1, 18, drift("1's loop lasts 3 beats (2.500 s), track 0's 4 beats (2.000 s)"))},
      // A loop point in a body: the loop runs from where it is first reached.
      {"$c1;c [2 $ c2 ];", w(1, 10, kLoopInBody)},
      {"$c1;[2 c $ c ];",
       w(1, 10, kLoopInBody) + w(1, 15, drift("1's loop lasts 3 beats, track 0's 4 beats"))},
      {"$c1;$[2 c2;", w(1, 11, kOneOpen)},  // an open body repeats up to the end
      // The first looping track is the measure, and track numbers are hexadecimal.
      {"c1;$c1;$c2;$c1 $;", w(1, 11, drift("2's loop lasts 2 beats, track 1's 4 beats"))},
      {";;;;;;;;;;$c1;$c1.;", w(1, 19, drift("B's loop lasts 6 beats, track A's 4 beats"))},
  });
}

// Random looping songs: a drift warning stands at every ';' where the model's timing (that of
// mml2voz-play --timing) has the loop last another time than the first looping track's, and
// nowhere else.
TEST(Warnings, DriftAgreesWithTheTiming) {
  const char* const pieces[] = {"c",  "d4", "e8.", "r2",  "$",   "t60", "t90", "t240", "[2", "[3",
                                "]",  "^8", ".",   "l8",  "l16", "o5",  "v9",  "g+16", "[0", "c0",
                                "l3", "t0", "c12", "l11", "e13", "[1",  "^0",  "R8"};
  const std::uint32_t kPieces = sizeof pieces / sizeof pieces[0];
  Random rnd(2027);
  int drifting = 0;  // songs with a drift warning: the draw must hold many
  for (int i = 0; i < 400; ++i) {
    std::string in;
    const std::uint32_t tracks = 1 + rnd.below(6);
    for (std::uint32_t t = 0; t < tracks; ++t) {
      if (rnd.below(2)) in += "$ ";
      for (std::uint32_t n = rnd.below(12); n; --n)
        in += std::string(pieces[rnd.below(kPieces)]) + ' ';
      in += ";";
    }
    Options f = rnd.options();
    std::string expected;
    for (std::size_t at = in.find(';'); at != std::string::npos; at = in.find(';', at + 1)) {
      const std::string text = warning_check::drift_at(in, f, static_cast<long>(at));
      if (!text.empty()) expected += w(1, static_cast<int>(at + 1), text);
    }
    std::string told;
    const std::string err = run_song(in, with_warnings(f)).host.err;
    for (std::size_t line = 0, end; (end = err.find('\n', line)) != std::string::npos;
         line = end + 1)
      if (end >= 8 && err.compare(end - 8, 8, " [drift]") == 0)
        told += err.substr(line, end + 1 - line);
    EXPECT_EQ(told, expected) << in;
    EXPECT_EQ(warnings_fault(in, err, f), "") << in;
    // The language server's record of the warnings times the loops the same way.
    std::string recorded;
    for (const query::Warning& r : query::inspect(in, f).warnings)
      if (std::string(r.kind) == "drift")
        recorded += w(static_cast<int>(r.line), static_cast<int>(r.column), r.text);
    EXPECT_EQ(recorded, expected) << in;
    drifting += !expected.empty();
  }
  EXPECT_GT(drifting, 50);
}

// A number item above 255, which a .db byte cannot hold: at the letter of the command that
// writes it, with the byte that the assembler keeps. The default length that a note with a
// length of its own writes again behind it is not warned about: its 'l' was.
TEST(Warnings, NumbersAboveAByte) {
  auto big = [](int col, const std::string& letter, unsigned written, const std::string& how = "",
                int line = 1) {
    return w(line, col,
             "'" + letter + "' writes " + std::to_string(written) + how +
                 ": a .db byte holds 0-255, the assembler stores " + std::to_string(written & 255));
  };
  const std::string kFourth = "skipped digit '0': a number has at most three digits";
  expect_cases({
      {"v31 v32 V999;", big(5, "v", 256, " (32 times 8 on track 0)") +
                            big(9, "V", 7992, " (999 times 8 on track 0)")},
      {";;;v32;", big(4, "v", 256, " (32 times 8 on track 3)")},
      {";;;;v32 v255 v256;", big(14, "v", 256)},  // the noise tracks take it as read
      {"t255 t256 T300 q999 Q256 [300 ^256;",
       big(6, "t", 256) + big(11, "T", 300) + big(16, "q", 999) + big(21, "Q", 256) +
           big(26, "[", 300) + big(31, "^", 256) + w(1, 35, kOneOpen)},
      {"l255 l256 c c8 d;", big(6, "l", 256)},
      {"o0 o1 o256 o257 O999;", big(1, "o", 65535, " (0 minus 1)") +
                                    big(12, "o", 256, " (257 minus 1)") +
                                    big(17, "O", 998, " (999 minus 1)")},
      {"c256 d+300. r999 R256 c255 e;",
       big(1, "c", 256) + big(6, "d", 300) + big(13, "r", 999) + big(18, "R", 256)},
      {";;;;c256 r300;", big(5, "c", 256) + big(10, "r", 300)},  // a note on a noise track
      // A number used again: one warning at the letter, which says both.
      {"t300 q v o;", big(1, "t", 300) + none(6, "q", 300, 1, 300) + none(8, "v", 300, 1, 2400) +
                          none(10, "o", 300, 1, 299)},
      {"o;", none(1, "o", 0, 1, 65535)},
      {"o1 o;;;v32 v; t9 o;", none(4, "o", 1) + big(8, "v", 256, " (32 times 8 on track 3)") +
                                  none(12, "v", 32, 1, 256) + none(18, "o", 9)},
      {"c300 d e;", big(1, "c", 300)},  // a note without a length writes no number
      {"l2560;", big(1, "l", 256) + w(1, 5, kFourth)},
      {"c\r\n  t300", crlf(1, 2) + big(3, "t", 300, "", 2) + w(2, 7, kNoEnd0)},
  });
}

// A '.' that no note took (a note takes one only behind its own length) is a command of its
// own, which dots the note behind it.
TEST(Warnings, StandAloneDots) {
  const std::string kDot = "stand-alone '.' dots the next note, not the one before it";
  expect_cases({
      {"c. c4.. r. . d+. e8+.;", w(1, 2, kDot) + w(1, 7, kDot) + w(1, 10, kDot) + w(1, 12, kDot) +
                                     w(1, 16, kDot) + w(1, 21, kDot)},
      {"c4 .\n.c4.;", w(1, 4, kDot) + w(2, 1, kDot)},
      {"c4. r8. d16.;", ""},
      {"// c. d.\n;", ""},
      {"c.", w(1, 2, kDot) + w(1, 3, kNoEnd0)},
  });
}

// A single '/' behind items on its data line passes the rest of the line into that line as it
// stands; on a line of its own it is the way to write assembler text, warned of where the
// assembler does not take that text as meant: no directive, comment or label, where it reads
// an instruction (named by its first word). '//' is a comment.
TEST(Warnings, SingleSlash) {
  const std::string kSlash =
      "single '/' passes the rest of the line to the assembler: '//' makes a comment";
  auto reads = [](const std::string& word) {
    return "single '/' passes the rest of the line to the assembler" +
           (word.empty() ? "" : ", which reads '" + word + "'") +
           " as an instruction: '//' makes a comment";
  };
  expect_cases({
      {"/ .db 1,2\nc / .db 3\n;", w(2, 3, kSlash)},
      {"c8 / x\n$/ x\n;", w(1, 4, kSlash) + w(2, 2, kSlash)},  // behind a number, a mark
      {"c // x\n// y\nc;\n;", ""},
      {"c / x / y\n;", w(1, 3, kSlash)},  // the second is text of the first
      {"c/", w(1, 2, kSlash) + w(1, 3, kNoEnd0)},
      // Behind a track end, skipped bytes or text of other formats on the same line.
      {"c; / x\n;", w(1, 4, kSlash)},
      {"c d ;{/(3r8K10}\n;", w(1, 7, kSlash)},
      {"1/8 pulse wave\n;", w(1, 1, "skipped digit '1': no command takes it") + w(1, 2, kSlash)},
      {"x/\n;", w(1, 1, kLetterX) + w(1, 2, kSlash)},
      // First on its line but for blanks and tabs: a directive, a comment, a label or nothing
      // is taken as meant.
      {"/ .db 1\n\t/.org 0\n /; a comment\n/\n/  \r/ loop: ld a,1\n/_x.1$:\n;", ""},
      {"c\n/ x\r/ y\r\n \t/ z\n;",
       w(2, 1, reads("x")) + w(3, 1, reads("y")) + crlf(3, 4) + w(4, 3, reads("z"))},
      {"     / Ch2 lead, 2nd verse\n;", w(1, 6, reads("Ch2"))},
      {"/ loop : x\n/ a(b:\n/ =5\n;",
       w(1, 1, reads("loop")) + w(2, 1, reads("a(b:")) + w(3, 1, reads("=5"))},
      // The word named is cut at 16 bytes, and where a byte that is not ASCII goes on with it.
      {"/ abcdefghijklmnopq\n/ abcdefghijklmnop\n/ caf\xc3\xa9\n/ \xc3\xa9\n/x",
       w(1, 1, reads("abcdefghijklmnop...")) + w(2, 1, reads("abcdefghijklmnop")) +
           w(3, 1, reads("caf...")) + w(4, 1, reads("")) + w(5, 1, reads("x")) + w(5, 3, kNoEnd0)},
      // A label's name longer than the word named.
      {"/ a_very_long_label_name:\n/ a_very_long_label_name\n;",
       w(2, 1, reads("a_very_long_labe..."))},
  });
  // With -c '//' passes its text as well: nothing to tell apart.
  EXPECT_EQ(warnings("c / x\n/ x\n;", kInputBlock, flags(false, false, true)), "");
  // A line that runs over the input block's end is looked at when the next block is read.
  for (std::size_t piece : {kInputBlock, std::size_t{1000}, std::size_t{1}}) {
    const std::string pad(kInputBlock - 4, ' ');
    EXPECT_EQ(warnings(pad + "/ " + std::string(40, 'a') + "b:\n;", piece), "");
    EXPECT_EQ(warnings(pad + "/        x\n;", piece),
              w(1, static_cast<int>(kInputBlock - 3), reads("x")));
    EXPECT_EQ(warnings(pad + "/ " + std::string(40, 'a') + " y\n;", piece),
              w(1, static_cast<int>(kInputBlock - 3), reads(std::string(16, 'a') + "...")));
  }
}

// Bytes that are not text: one warning for a run, at its first byte; tab, CR and line feed are
// text, and so is everything in a comment.
TEST(Warnings, BytesThatAreNotText) {
  expect_cases({
      {std::string("c\0d;", 4), w(1, 2, "skipped byte 0x00: not text")},
      {"\x7f;", w(1, 1, "skipped byte 0x7F: not text")},
      {"c\xc3;", w(1, 2, "skipped byte 0xC3: not text")},     // a character cut short
      {"\xc3\x28;", w(1, 1, "skipped byte 0xC3: not text")},  // its second byte is no part
      {"\xc0\x80;", w(1, 1, "skipped 2 bytes starting with 0xC0: not text")},      // overlong
      {"\xf5\xbf\xbf;", w(1, 1, "skipped 3 bytes starting with 0xF5: not text")},  // no lead
      // Encoded surrogates, the first and the last, are no characters: their first two bytes
      // read as Shift-JIS, as those of any other text that is not UTF-8 do.
      {"\xed\xa0\x80;", w(1, 1, "Shift-JIS character 0xED 0xA0: its bytes are skipped") +
                            w(1, 3, "skipped byte 0x80: not text")},
      {"c\xed\xbf\xbf;", w(1, 2, "Shift-JIS character 0xED 0xBF: its bytes are skipped") +
                             w(1, 4, "skipped byte 0xBF: not text")},
      {"\x0b\x0c\x1a\xff;", w(1, 1, "skipped 4 bytes starting with 0x0B: not text")},
      {"\x01 \x02;",
       w(1, 1, "skipped byte 0x01: not text") + w(1, 3, "skipped byte 0x02: not text")},
      {"\x01"
       "5;",
       w(1, 1, "skipped byte 0x01: not text") + w(1, 2, "skipped digit '5': no command takes it")},
      {"// \x01\xff x 9\n;", ""},
      // In the text of a single '/': the assembler reads it.
      {"/ \x01\r;", w(1, 1,
                      "single '/' passes the rest of the line to the assembler as an instruction: "
                      "'//' makes a comment")},
  });
}

// The track that the input leaves open gets no end marker: one warning at the end of the input.
// Characters outside ASCII that are well-formed UTF-8: one warning for a run of them, which
// names the first; a byte-order mark at the start is no text of the song, and the columns of
// its line count from behind it.
TEST(Warnings, Characters) {
  expect_cases({
      {"c\xc3\xa9;", w(1, 2, "skipped character '\xc3\xa9' (U+00E9): not a command")},
      {"\xe3\x82\xbd\xe3\x83\xb3\xe3\x82\xb0 c;",
       w(1, 1, "skipped 3 characters starting with '\xe3\x82\xbd' (U+30BD): not a command")},
      {"\xf0\x9f\x8e\xb5;",
       w(1, 1, "skipped character '\xf0\x9f\x8e\xb5' (U+1F3B5): not a command")},
      // A run of characters, then bytes that are not text, then characters again.
      {"\xc3\xa9\xc3\xa9\xff\xc3\xa9;",
       w(1, 1, "skipped 2 characters starting with '\xc3\xa9' (U+00E9): not a command") +
           w(1, 5, "skipped byte 0xFF: not text") +
           w(1, 6, "skipped character '\xc3\xa9' (U+00E9): not a command")},
      {"\xef\xbb\xbf"
       "c x;",
       w(1, 3, kLetterX)},
      {"\xef\xbb\xbf"
       "// title\nc x;",
       w(2, 3, kLetterX)},
      {"c\xef\xbb\xbf;", w(1, 2, "skipped character '\xef\xbb\xbf' (U+FEFF): not a command")},
      // The characters on either side of the surrogates' range.
      {"\xed\x9f\xbf\xee\x80\x80;",
       w(1, 1, "skipped 2 characters starting with '\xed\x9f\xbf' (U+D7FF): not a command")},
      {"// caf\xc3\xa9\n;", ""},
  });
}

// Shift-JIS characters outside comments: their second bytes, often ASCII letters, are read as
// commands. One warning for a run of them, at its first byte, that says what the first second
// byte that gives a command does; the warnings of those second bytes are folded into it.
TEST(Warnings, ShiftJis) {
  expect_cases({
      // Te, su, to: 0x83 0x65 is 'e', a note; 0x58 is 'X', skipped; 0x67 'g'.
      {"\x83\x65\x83\x58\x83\x67 c;",
       w(1, 1,
         "3 Shift-JIS characters starting with 0x83 0x65: their second bytes are read as "
         "commands ('e' writes a note)")},
      {"\x83\x76;", w(1, 1,
                      "Shift-JIS character 0x83 0x76: its second byte is read as a command "
                      "('v' writes a volume)")},
      {"\x83\x49;", w(1, 1, "Shift-JIS character 0x83 0x49: its bytes are skipped")},
      {"\x82\xa0\x82\xa2;",
       w(1, 1, "2 Shift-JIS characters starting with 0x82 0xA0: their bytes are skipped")},
      // Its second byte's own warnings are folded into it, later ones are not.
      {"\x83\x6f 5;", w(1, 1,
                        "Shift-JIS character 0x83 0x6F: its second byte is read as a "
                        "command ('o' writes an octave)") +
                          w(1, 4, "skipped digit '5': no command takes it")},
      // Well-formed UTF-8 is no Shift-JIS: E3 83 86 is a character.
      {"\xe3\x83\x86;", w(1, 1, "skipped character '\xe3\x83\x86' (U+30C6): not a command")},
      {"// \x83\x65\n;", ""},
  });
}

// On the noise tracks 4 to 9 an 'R' writes a noise note; 'r' writes a rest on every track.
TEST(Warnings, NoiseNote) {
  const std::string kR = "'R' writes X, a noise note, on track ";
  expect_cases({
      {";;;;R r c;", w(1, 5, kR + "4: 'r' writes a rest")},
      {";;;;;;;;;R8;", w(1, 10, kR + "9: 'r' writes a rest")},
      {"R;;;;;;;;;;R;", ""},
  });
}

TEST(Warnings, TrackWithoutEndMarker) {
  std::string sixteen(16, ';');  // tracks 0 to F ended
  expect_cases({
      {"", ""},
      {"// only a comment\n", ""},
      {"c", w(1, 2, kNoEnd0)},
      {"c\r\n", crlf(1, 2) + w(2, 1, kNoEnd0)},
      {"c\r", w(2, 1, kNoEnd0)},
      {"c;d", w(1, 4, "track 1 is not ended by ';': it gets no -1 end marker")},
      {"c;// end", ""},  // a comment behind the last track end writes no data
      {"c;\n/ .db 1\n", w(3, 1, "track 1 is not ended by ';': it gets no -1 end marker")},
      {sixteen + "c", w(1, 18, "track 10 is not ended by ';': it gets no -1 end marker")},
      {"c 4", w(1, 3, "skipped digit '4': no command takes it") + w(1, 4, kNoEnd0)},
      // Nothing written behind the last track end: no track is open.
      {"c;", ""},
      {"c;\r\n\n", crlf(1, 3)},
      {"c; x", w(1, 4, kLetterX)},
      {"c;;", ""},
  });
  EXPECT_EQ(warnings("c;d;e", kInputBlock, flags(true)),
            w(1, 6, "track 2 is not ended by ';': it gets no -1 end marker"));
  // With -c a comment's text passes to the assembler as it stands.
  EXPECT_EQ(warnings("c;// end", kInputBlock, flags(false, false, true)),
            w(1, 9, "track 1 is not ended by ';': it gets no -1 end marker"));
}

// Each kind ends its lines with its name, the note of the cap too; --no-warn turns a kind off:
// its warnings are neither written nor counted, and fail no run under -W, while the others
// stay.
TEST(Warnings, KindsByName) {
  const struct {
    const char* kind;
    std::string song;
    std::string line;  // the song's one warning, without its position
  } kinds[] = {
      {"letter", "x;", "skipped letter 'x': not a command [letter]"},
      {"long-number", "c1234;",
       "skipped digit '4': a number has at most three digits [long-number]"},
      {"stray-digit", "$7;", "skipped digit '7': no command takes it [stray-digit]"},
      {"loop-count", "[2c]4;",
       "skipped digit '4' behind ']': a loop's count goes behind its '[' ([4 ...]) "
       "[loop-count]"},
      {"no-number", "l;", "'l' has no number: uses 0, the last number read [no-number]"},
      {"not-text", "\x01;", "skipped byte 0x01: not text [not-text]"},
      {"character", "\xc3\xa9;",
       "skipped character '\xc3\xa9' (U+00E9): not a command [character]"},
      {"shift-jis", "\x83\x49;",
       "Shift-JIS character 0x83 0x49: its bytes are skipped [shift-jis]"},
      {"track-end", "c", "track 0 is not ended by ';': it gets no -1 end marker [track-end]"},
      {"range", "t300;", "'t' writes 300: a .db byte holds 0-255, the assembler stores 44 [range]"},
      {"dot", "c.;", "stand-alone '.' dots the next note, not the one before it [dot]"},
      {"slash", "c / x\n;",
       "single '/' passes the rest of the line to the assembler: '//' makes a comment [slash]"},
      {"noise-r", ";;;;R;", "'R' writes X, a noise note, on track 4: 'r' writes a rest [noise-r]"},
      {"loop", "c ];", "']' closes no '[': there is no body to repeat [loop]"},
      {"drift", "$c1;$c2;",
       "track 1's loop lasts 2 beats, track 0's 4 beats: the tracks drift apart on every pass "
       "[drift]"},
  };
  ASSERT_EQ(sizeof kinds / sizeof kinds[0], static_cast<std::size_t>(kWarningKinds));
  for (int k = 0; k < kWarningKinds; ++k) {
    const auto& c = kinds[k];
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(warning_kind_name(k), std::string(c.kind));
    EXPECT_EQ(warning_kind(c.kind), k);
    const std::string err = warnings(c.song);
    EXPECT_EQ(err.substr(err.find(" warning: ") + 10), c.line + "\n");
    Options off = failing_on_warnings();
    off.silenced_warnings = 1u << k;
    // With a warning of another kind, which stays.
    const std::string other = c.song + (k == warning_kind("letter") ? " $5" : " n");
    const Result quiet = run_song(other, off);
    EXPECT_EQ(quiet.code, kExitWarnings);
    EXPECT_EQ(quiet.host.err.find(std::string("[") + c.kind + "]"), std::string::npos);
    EXPECT_EQ(warnings_fault(other, quiet.host.err, off), "");
    const Result none = run_song(c.song, off);
    EXPECT_EQ(none.code, kExitOk) << none.host.err;
    EXPECT_EQ(none.host.err, "song.mml: 0 warnings\n");
  }
  EXPECT_EQ(warning_kind("letters"), -1);
  EXPECT_EQ(warning_kind(""), -1);
  // A capped kind turned off leaves the cap of the others as it was.
  std::string many;
  for (int i = 0; i < 150; ++i) many += "x 5 ";
  Options off = with_warnings();
  off.silenced_warnings = 1u << warning_kind("letter");
  const std::string err = run_song(many + ";", off).host.err;
  EXPECT_EQ(warnings_fault(many + ";", err, off), "");
  EXPECT_EQ(err.substr(err.rfind("song.mml: ")), "song.mml: 150 warnings (50 not shown)\n");
  // A number used again above 255, its no-number warning off: the byte's range warning stands.
  off.silenced_warnings = 1u << warning_kind("no-number");
  EXPECT_EQ(
      run_song("o;", off).host.err,
      w(1, 1, "'o' writes 65535 (0 minus 1): a .db byte holds 0-255, the assembler stores 255") +
          "song.mml: 1 warning\n");
  off.silenced_warnings = 1u << warning_kind("range");
  EXPECT_EQ(run_song("o;", off).host.err,
            w(1, 1, "'o' has no number: uses 0, the last number read") + "song.mml: 1 warning\n");
}

// The warnings of a single '/', which hand text to the assembler, are counted apart at the end.
TEST(Warnings, CountOfSlashes) {
  const struct {
    std::string song;
    Options options;
    const char* count;
  } cases[] = {
      {"c / x\n;", with_warnings(), "song.mml: 1 warning, which hands text to the assembler\n"},
      {"c / x\nn;", with_warnings(),
       "song.mml: 2 warnings, 1 of them hands text to the assembler\n"},
      {"c / x\n/ y\nn;", with_warnings(),
       "song.mml: 3 warnings, 2 of them hand text to the assembler\n"},
      {"c / x\n/ y\nn;", failing_on_warnings(),
       "song.mml: 3 warnings, treated as errors, 2 of them hand text to the assembler\n"},
      {"n;", with_warnings(), "song.mml: 1 warning\n"},
  };
  for (const auto& c : cases) {
    const std::string err = run_song(c.song, c.options).host.err;
    EXPECT_EQ(err.substr(err.rfind("song.mml: ")), c.count) << c.song;
    EXPECT_EQ(warnings_fault(c.song, err, c.options), "") << c.song;
  }
  std::string many;
  for (int i = 0; i < 120; ++i) many += "c / x\n";
  const std::string err = run_song(many + ";", with_warnings()).host.err;
  EXPECT_EQ(err.substr(err.rfind("song.mml: ")),
            "song.mml: 120 warnings (20 not shown), 120 of them hand text to the assembler\n");
  EXPECT_EQ(warnings_fault(many + ";", err, {}), "");
}

TEST(Warnings, CountIsTheLastLine) {
  EXPECT_EQ(run_song("c;", with_warnings()).host.err, "song.mml: 0 warnings\n");
  EXPECT_EQ(run_song("x;", with_warnings()).host.err, w(1, 1, kLetterX) + "song.mml: 1 warning\n");
  EXPECT_EQ(run_song("x c", with_warnings()).host.err,
            w(1, 1, kLetterX) + w(1, 4, kNoEnd0) + "song.mml: 2 warnings\n");
}

// -W: a run that met any warning, shown or not, exits with 3, its output as with -w and its
// warnings as errors; a run without warnings exits 0, and a run that fails for another reason
// keeps its code, also where the failure comes behind the end of the input, as the last output
// is closed.
TEST(Warnings, FailOnWarnings) {
  Result warned = run_song("x c;", with_warnings());
  Result failed = run_song("x c;", failing_on_warnings());
  EXPECT_EQ(failed.code, kExitWarnings);
  EXPECT_EQ(failed.host.err, warnings_as_errors(warned.host.err));
  EXPECT_EQ(failed.host.err,
            "song.mml:1:1: error: skipped letter 'x': not a command [letter]\n"
            "song.mml: 1 warning, treated as an error\n");
  EXPECT_EQ(failed.host.files, warned.host.files);
  EXPECT_EQ(failed.host.out, "");

  Result clean = run_song("c;", failing_on_warnings());
  EXPECT_EQ(clean.code, kExitOk);
  EXPECT_EQ(clean.host.err, "song.mml: 0 warnings\n");
  // A quiet run says nothing of a clean input, but counts the warnings of one that is not.
  Options quiet = failing_on_warnings();
  quiet.quiet = true;
  EXPECT_EQ(run_song("c;", quiet).host.err, "");
  EXPECT_EQ(run_song("x c;", quiet).host.err, failed.host.err);

  std::string many = std::string(300, 'x') + ";";  // every warning but the first 100 hidden
  EXPECT_EQ(run_song(many, failing_on_warnings(), 7).code, kExitWarnings);

  struct Fault {
    const char* input;
    long fail_read_at;
    const char* unopenable;
    const char* full_file;
    bool separate;
    int code;
    const char* err;
  };
  const Fault faults[] = {
      {"x c;c c c", 6, "", "", false, kExitInput, "song.mml:1:1: error: skipped letter 'x'"},
      {"x c;c", -1, "VOZMML-1.asm", "", true, kExitOutput, "song.mml:1:1: error: skipped"},
      {"x c;", -1, "", "VOZMML-0.asm", false, kExitOutput, "song.mml:1:1: error: skipped"},
      {"x c;", -1, "VOZMML-0.asm", "", false, kExitOutput, ""},  // nothing read: no count
  };
  for (const Fault& c : faults) {
    Result r;
    r.host.input = c.input;
    r.host.piece = 2;
    r.host.fail_read_at = c.fail_read_at;
    if (*c.unopenable) r.host.unopenable = {c.unopenable};
    r.host.full_file = c.full_file;
    r.code = convert_in_memory(r.host, failing_on_warnings(flags(c.separate)));
    EXPECT_EQ(r.code, c.code) << c.input;
    if (*c.err) {
      EXPECT_EQ(r.host.err.compare(0, std::strlen(c.err), c.err), 0) << r.host.err;
    } else {
      EXPECT_EQ(r.host.err, "");
    }
  }
}

// At most 100 warnings of one kind are written, the last of them followed by a note; kinds are
// counted apart, a run of digits is one warning, and the count at the end counts them all.
TEST(Warnings, AtMostAHundredOfAKind) {
  const std::string kStray = "skipped digit '5': no command takes it";
  const std::string kRun = "skipped 3 digits starting with '5': no command takes them";
  auto note = [](int line, int col, const std::string& kind) {
    return "song.mml:" + std::to_string(line) + ':' + std::to_string(col) +
           ": note: further warnings like this one are not shown (at most 100 of each kind "
           "are) [" +
           kind + "]\n";
  };
  std::string letters, letters_err;  // 250 letters on lines of their own, then 120 digit runs
  for (int i = 1; i <= 250; ++i) {
    letters += "x\n";
    if (i <= 100) letters_err += w(i, 1, kLetterX);
  }
  letters_err += note(100, 1, "letter");
  for (int i = 1; i <= 120; ++i) {
    letters += "$555 ";
    if (i <= 100) letters_err += w(251, 5 * i - 3, kRun);
  }
  letters_err += note(251, 5 * 100 - 3, "stray-digit");
  letters += ';';
  std::string mixed, mixed_err;  // letters and digits in turn: each kind has its own count
  for (int i = 1; i <= 150; ++i) {
    mixed += "x 5 ";  // and then a note, which leaves the track open
    if (i > 100) continue;
    mixed_err += w(1, 4 * i - 3, kLetterX);
    if (i == 100) mixed_err += note(1, 397, "letter");
    mixed_err += w(1, 4 * i - 1, kStray);
    if (i == 100) mixed_err += note(1, 399, "stray-digit");
  }
  std::string hundred(200, 'x');  // exactly 100 shown: the note, and nothing hidden
  for (std::size_t i = 1; i < hundred.size(); i += 2) hundred[i] = ' ';
  hundred += ";";
  std::string hundred_err;
  for (int i = 1; i <= 100; ++i) hundred_err += w(1, 2 * i - 1, kLetterX);
  hundred_err += note(1, 199, "letter");
  mixed += 'c';
  mixed_err += w(1, 602, kNoEnd0);
  expect_cases({{letters, letters_err}, {mixed, mixed_err}, {hundred, hundred_err}});

  EXPECT_EQ(run_song(letters, with_warnings()).host.err,
            letters_err + "song.mml: 370 warnings (170 not shown)\n");
  Result r = run_song(mixed, with_warnings());
  EXPECT_EQ(r.host.err, mixed_err + "song.mml: 301 warnings (100 not shown)\n");
  // Through a buffer: far fewer calls than lines.
  EXPECT_LE(r.host.warn_calls, 1 + static_cast<int>(r.host.err.size() / (kWarningBuffer / 2)));
  EXPECT_EQ(run_song(hundred, with_warnings()).host.err, hundred_err + "song.mml: 100 warnings\n");
}

// A run that fails warns about what it read and gives the count, but no track end: the input
// was not read to its end. A run that fails before it reads, as the input or the first output
// cannot be opened, gives nothing.
TEST(Warnings, RunsThatFail) {
  Result read_error;
  read_error.host.input = "x" + std::string(99, 'c');
  read_error.host.piece = 10;
  read_error.host.fail_read_at = 50;
  read_error.code = convert_in_memory(read_error.host, with_warnings());
  EXPECT_EQ(read_error.code, kExitInput);
  EXPECT_EQ(read_error.host.err, w(1, 1, kLetterX) + "song.mml: 1 warning\n");
  // The warnings waiting in their buffer come out before the message.
  EXPECT_EQ(read_error.host.both, w(1, 1, kLetterX) +
                                      "mml2voz: Can't read binary image 'song.mml'\n" +
                                      "song.mml: 1 warning\n");

  Result blocked;
  blocked.host.input = "c;d;e";
  blocked.host.unopenable = {"VOZMML-1.asm"};
  blocked.code = convert_in_memory(blocked.host, with_warnings(flags(true)));
  EXPECT_EQ(blocked.code, kExitOutput);
  EXPECT_EQ(blocked.host.err, "song.mml: 0 warnings\n");

  Result late;  // the file of track 1 fails when its first note comes
  late.host.input = "x;x c x";
  late.host.unopenable = {"VOZMML-1.asm"};
  convert_in_memory(late.host, with_warnings(flags(true)));
  EXPECT_EQ(late.host.both, w(1, 1, kLetterX) + w(1, 3, kLetterX) +
                                "Can't open file for writing.\nsong.mml: 2 warnings\n");

  Result first;  // the input is opened but never read
  first.host.input = "x";
  first.host.unopenable = {"VOZMML-0.asm"};
  convert_in_memory(first.host, with_warnings());
  EXPECT_EQ(first.host.err, "");

  Result missing;
  missing.host.input_missing = true;
  convert_in_memory(missing.host, with_warnings());
  EXPECT_EQ(missing.host.err, "");
}

// Random inputs, mostly commands, digits and line ends: with -w every output file, standard
// output and the exit code are what they are without it, also when a read, an open or a write
// fails; the warnings do not depend on how the input is cut into reads, and each points at the
// byte it names and says what holds there (warnings_fault).
TEST(Warnings, ChangeNothingElse) {
  const std::string alphabet = song_alphabet();
  Random rnd(12345), kinds_off(777);
  for (int i = 0; i < 1500; ++i) {
    std::string in = rnd.text(alphabet, rnd.below(80));
    Options f = rnd.options();
    // Now and then some kinds turned off, which the oracle holds against the lines.
    if (kinds_off.below(4) == 0) f.silenced_warnings = kinds_off.below(1u << kWarningKinds);
    Result plain = run_song(in, f);
    Result warned = run_song(in, with_warnings(f));
    EXPECT_EQ(warned.code, plain.code) << in;
    EXPECT_EQ(warned.host.files, plain.host.files) << in;
    EXPECT_EQ(warned.host.out, plain.host.out) << in;
    EXPECT_EQ(plain.host.err, "") << in;
    for (std::size_t piece : {1, 2, 5, 8, 9})
      EXPECT_EQ(run_song(in, with_warnings(f), piece).host.err, warned.host.err) << in;
    EXPECT_EQ(warnings_fault(in, warned.host.err, f), "") << in;

    // The same input read a few bytes at a time, with a read, an open or a write failing.
    long fail_at = static_cast<long>(rnd.below(static_cast<std::uint32_t>(in.size()) + 1));
    int fault = static_cast<int>(rnd.below(3));
    auto faulty = [&](const Options& fl) {
      Result r;
      r.host.input = in;
      r.host.piece = 3;
      if (fault == 0) r.host.fail_read_at = fail_at;
      if (fault == 1) r.host.unopenable = {"VOZMML-1.asm"};
      if (fault == 2) r.host.full_file = f.separate ? "VOZMML-1.asm" : "VOZMML-0.asm";
      r.code = convert_in_memory(r.host, fl);
      return r;
    };
    Result plain_fault = faulty(f), warned_fault = faulty(with_warnings(f));
    EXPECT_EQ(warned_fault.code, plain_fault.code) << in;
    EXPECT_EQ(warned_fault.host.files, plain_fault.host.files) << in;
    EXPECT_EQ(warned_fault.host.out, plain_fault.host.out) << in;

    // -W is -w but for the exit code: 3 where the run had warnings and did not fail otherwise.
    for (const Result* r : {&plain, &plain_fault}) {
      const bool faulted = r == &plain_fault;
      Result failing =
          faulted ? faulty(failing_on_warnings(f)) : run_song(in, failing_on_warnings(f));
      const Result& warned_too = faulted ? warned_fault : warned;
      const bool any = warned_too.host.err.find(": warning: ") != std::string::npos;
      EXPECT_EQ(failing.code, r->code == kExitOk && any ? kExitWarnings : r->code) << in;
      EXPECT_EQ(failing.host.err, warnings_as_errors(warned_too.host.err)) << in;
      EXPECT_EQ(failing.host.files, r->host.files) << in;
      EXPECT_EQ(failing.host.out, r->host.out) << in;
    }
  }
}

}  // namespace
}  // namespace mml2voz
