// Number items at the edges of their digits, of a byte and of 16 bits, and what the tracks and
// -r make of the character items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_host.h"
#include "writer.h"

namespace mml2voz {
namespace {

const char kHeader0[] = "\n ;track 0 \n";

// The single output file without the header of track 0, the same at every read size.
std::string body(const std::string& input, const Options& o = {}) {
  std::string first;
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, kInputBlock}) {
    Result r = run_song(input, o, piece);
    EXPECT_EQ(r.code, kExitOk) << input << ", read size " << piece;
    const std::string& all = r.host.files["VOZMML-0.asm"];
    if (first.empty())
      first = all;
    else
      EXPECT_EQ(all, first) << input << ", read size " << piece;
  }
  EXPECT_EQ(first.compare(0, sizeof kHeader0 - 1, kHeader0), 0) << first;
  return first.substr(sizeof kHeader0 - 1);
}

// The text of a number item: decimal, reduced to 16 bits, with its blank.
TEST(Items, NumberText) {
  const struct {
    int n;
    const char* text;
  } cases[] = {
      {0, "0 "},       {9, "9 "},          {10, "10 "},       {99, "99 "},     {100, "100 "},
      {255, "255 "},   {256, "256 "},      {999, "999 "},     {1000, "1000 "}, {7992, "7992 "},
      {9999, "9999 "}, {10000, "10000 "},  {65535, "65535 "}, {65536, "0 "},   {65537, "1 "},
      {66535, "999 "}, {66536, "1000 "},   {75535, "9999 "},  {-1, "65535 "},  {-65536, "0 "},
      {-65535, "1 "},  {131071, "65535 "},
  };
  for (const auto& c : cases) {
    char buf[16] = {};
    const std::size_t n = writer::number_text(buf, c.n);
    EXPECT_EQ(std::string(buf, n), c.text) << c.n;
    EXPECT_EQ(writer::item_value(c.n), static_cast<unsigned>(std::stoul(c.text))) << c.n;
  }
}

// Every command that writes a number, at the edges of one, two and three digits and of a byte:
// the number it writes, and with -w a warning exactly where that is above 255.
TEST(Items, NumbersAtTheirEdges) {
  // 31 and 32: v's 248 and 256 on track 0.
  const int edges[] = {0, 9, 10, 31, 32, 99, 100, 255, 256, 999};
  struct Command {
    const char* prefix;  // the input before the number
    const char* item;    // the items before the number written
    int (*writes)(int);  // the number written for the number read
    const char* after;   // the items behind it
  };
  const Command commands[] = {
      {"l", "", [](int n) { return n; }, ""},
      {"q", "\"Q\", ", [](int n) { return n; }, ""},
      {"t", "\"T\", ", [](int n) { return n; }, ""},
      {"[", "\"[\", ", [](int n) { return n; }, ""},
      {"^", "\"_\", ", [](int n) { return n; }, ""},
      {"o", "\"O\", ", [](int n) { return n - 1; }, ""},
      // Times 8 on the tonal tracks 0 to 3, as it stands on the noise tracks and behind them.
      {"v", "\"V\", ", [](int n) { return n * 8; }, ""},
      {";;;v", "\"V\", ", [](int n) { return n * 8; }, ""},
      {";;;;v", "\"V\", ", [](int n) { return n; }, ""},
      {";;;;;;;;;;v", "\"V\", ", [](int n) { return n; }, ""},
      {"c", "", [](int n) { return n; }, ", \"C\", 4 "},  // a note's own length
  };
  for (const Command& c : commands) {
    for (int n : edges) {
      const std::string input = c.prefix + std::to_string(n);
      const int written = c.writes(n);
      const std::string item = c.item + std::to_string(written & 0xFFFF) + " " + c.after;
      const std::string out = body(input);
      EXPECT_NE(out.find(" .db " + item), std::string::npos) << input << ": " << out;
      Options w = flags(false, false, false, true);
      const std::string err = run_song(input, w).host.err;
      const bool warned = err.find("writes " + std::to_string(written & 0xFFFF)) != err.npos;
      EXPECT_EQ(warned, (written & 0xFFFF) > 255) << input << ": " << err;
    }
  }
  // Where put_large takes over, and o0, whose 0 minus 1 is written as its 16 bits.
  EXPECT_EQ(body("v124 v125 v999"), " .db \"V\", 992 , \"V\", 1000 , \"V\", 7992 ");
  EXPECT_EQ(body("o0 o o1"), " .db \"O\", 65535 , \"O\", 65535 , \"O\", 0 ");
}

// -r swaps the octave steps on every track, the noise tracks 4 to 9 included, where the notes
// and 'R' are X and only 'r' stays a rest.
TEST(Items, TracksAndReverse) {
  std::string input;
  for (int t = 0; t <= 10; ++t) input += "<c R r>;";
  for (bool reverse : {false, true}) {
    const std::string out = body(input, flags(false, reverse));
    for (int t = 0; t <= 10; ++t) {
      const bool noise = t >= 4 && t <= 9;
      std::string items = noise ? "XXR" : "CRR";
      items = reverse ? ">" + items + "<" : "<" + items + ">";
      const std::string track = t == 10 ? "A" : std::to_string(t);
      const std::string want = (t ? "\n ;track " + track + " \n" : std::string()) + " .db \"" +
                               items + "\"\n .db -1   ;end of track " + track + " \n";
      EXPECT_NE(out.find(want), std::string::npos)
          << "track " << t << (reverse ? " with -r" : "") << ": " << out;
    }
  }
}

}  // namespace
}  // namespace mml2voz
