// The queries for the programs beside the converter: what a byte is, and what each command of a
// song is and writes.
#include "query.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_host.h"

namespace mml2voz {
namespace {

using query::ByteClass;

TEST(Query, ByteClasses) {
  const struct {
    unsigned char c;
    ByteClass kind;
  } cases[] = {
      {'c', ByteClass::kNote},     {'G', ByteClass::kNote},      {'R', ByteClass::kNote},
      {'r', ByteClass::kRest},     {'+', ByteClass::kMark},      {'.', ByteClass::kMark},
      {'>', ByteClass::kMark},     {'v', ByteClass::kValue},     {'[', ByteClass::kValue},
      {'L', ByteClass::kValue},    {'\n', ByteClass::kLineEnd},  {'\r', ByteClass::kLineEnd},
      {';', ByteClass::kTrackEnd}, {'$', ByteClass::kLoopPoint}, {'/', ByteClass::kCommentStart},
      {'h', ByteClass::kSkipped},  {'7', ByteClass::kSkipped},   {' ', ByteClass::kSkipped},
      {'\t', ByteClass::kSkipped}, {0, ByteClass::kSkipped},     {0xC3, ByteClass::kSkipped},
      {'w', ByteClass::kSkipped},  {'#', ByteClass::kSkipped},
  };
  for (const auto& k : cases)
    EXPECT_EQ(query::byte_class(k.c), k.kind) << "byte " << static_cast<int>(k.c);
  EXPECT_STREQ(query::class_name(ByteClass::kCommentStart), "comment-start");
  EXPECT_STREQ(query::command_name('o'), "octave");
  EXPECT_EQ(query::command_name('x'), nullptr);
}

// What one command writes, as it would begin a data line, in the state it was read in.
TEST(Query, ItemsOfACommand) {
  const struct {
    const char* song;
    std::size_t index;  // of the command asked for
    Options options;
    const char* items;
  } cases[] = {
      {"v40", 0, {}, "\"V\", 320"},
      {";;;;v40", 4, {}, "\"V\", 40"},  // unscaled from track 4 on
      {"c8", 0, {}, "8 , \"C\", 4"},
      {"l16 c+8.", 1, {}, "8 , \".C#\", 16"},
      {"c", 0, {}, "\"C\""},
      {";;;;c r R", 5, {}, "\"R\""},
      {";;;;c r R", 6, {}, "\"X\""},
      {"$ $", 1, {}, "\"$\""},
      {"$;", 1, {}, "\")\", -1"},
      {"c;", 1, {}, "-1"},
      {"l8", 0, {}, "8"},
      {"l16 o", 1, {}, "\"O\", 15"},
      {"o0", 0, {}, "\"O\", 65535"},
      {"<", 0, flags(false, true), "\">\""},
      {"c\n", 1, {}, ""},
      {"// text\n", 0, {}, ""},
  };
  for (const auto& k : cases) {
    const query::Song song = query::inspect(k.song, k.options);
    ASSERT_LT(k.index, song.commands.size()) << k.song;
    EXPECT_EQ(query::items_of(k.song, k.options, song.commands[k.index]), k.items) << k.song;
  }
}

TEST(Query, CommandsTheirSpansAndTracks) {
  const std::string text = "t150 c8. d+\n// hi\n;e";
  const query::Song song = query::inspect(text, {});
  struct Want {
    std::uint64_t offset, length, track;
    ByteClass kind;
  };
  const Want want[] = {
      {0, 4, 0, ByteClass::kValue},         {5, 3, 0, ByteClass::kNote},
      {9, 2, 0, ByteClass::kNote},          {11, 1, 0, ByteClass::kLineEnd},
      {12, 5, 0, ByteClass::kCommentStart}, {18, 1, 0, ByteClass::kTrackEnd},
      {19, 1, 1, ByteClass::kNote},
  };
  ASSERT_EQ(song.commands.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(song.commands[i].offset, want[i].offset);
    EXPECT_EQ(song.commands[i].length, want[i].length);
    EXPECT_EQ(song.commands[i].track, want[i].track);
    EXPECT_EQ(song.commands[i].kind, want[i].kind);
  }
  EXPECT_EQ(song.track_ends, std::vector<std::uint64_t>{18});
  ASSERT_EQ(song.warnings.size(), 1u);
  EXPECT_EQ(song.warnings[0].line, 3u);
  EXPECT_EQ(song.warnings[0].column, 3u);
  EXPECT_EQ(song.warnings[0].text, "track 1 is not ended by ';': it gets no -1 end marker");
  EXPECT_EQ(song.warnings[0].offset, text.size());
  EXPECT_EQ(song.warnings[0].length, 0u);

  // A run names all its bytes; a song inspected into the same Song replaces the one before.
  query::Song again = song;
  query::inspect("c1234567 x;", {}, again);
  ASSERT_EQ(again.warnings.size(), 2u);
  EXPECT_EQ(again.warnings[0].offset, 4u);
  EXPECT_EQ(again.warnings[0].length, 4u);
  EXPECT_EQ(again.warnings[1].offset, 9u);
  EXPECT_EQ(again.warnings[1].length, 1u);
  EXPECT_EQ(again.commands.size(), 2u);
  EXPECT_TRUE(again.track_ends.size() == 1 && again.track_ends[0] == 10);
}

// On random songs: the commands follow each other without overlapping, each begins with a byte
// of its class, every byte outside them is one that is skipped (or the line end of a comment),
// and the warnings are exactly those of -w.
TEST(Query, RandomSongsAreCoveredByTheirCommands) {
  const std::string alphabet = song_alphabet();
  Random rnd(19);
  for (int i = 0; i < 200; ++i) {
    const std::string text = rnd.text(alphabet, 1 + rnd.below(400));
    Options o = flags(false, rnd.below(2), rnd.below(2));
    const query::Song song = query::inspect(text, o);
    // The bytes from `at` to `to` are outside every command: skipped, but for the line end
    // that ends a comment.
    std::uint64_t at = 0;
    bool comment = false;
    auto outside = [&](std::uint64_t to) {
      if (comment && at < to) ++at;
      for (; at < to; ++at)
        ASSERT_EQ(query::byte_class(static_cast<unsigned char>(text[at])), ByteClass::kSkipped)
            << text << " at " << at;
    };
    for (const query::Command& k : song.commands) {
      ASSERT_GE(k.offset, at) << text;
      outside(k.offset);
      ASSERT_GT(k.length, 0u);
      ASSERT_EQ(query::byte_class(static_cast<unsigned char>(text[k.offset])), k.kind) << text;
      at = k.offset + k.length;
      comment = k.kind == ByteClass::kCommentStart;
    }
    outside(text.size());

    o.warnings = true;
    std::string err;
    for (const query::Warning& w : song.warnings) {
      EXPECT_EQ(offset_at(text, w.line, w.column), static_cast<long>(w.offset)) << text;
      EXPECT_LE(w.offset + w.length, text.size()) << text;
    }
    for (const query::Warning& w : song.warnings)
      err += "song.mml:" + std::to_string(w.line) + ':' + std::to_string(w.column) +
             (w.note ? ": note: " : ": warning: ") + w.text +
             (*w.kind ? std::string(" [") + w.kind + "]\n" : "\n");  // no kind: on CR LF
    std::string printed = run_song(text, o).host.err;
    printed.erase(printed.rfind("song.mml: "));  // the summary line
    EXPECT_EQ(err, printed) << text;
  }
}

}  // namespace
}  // namespace mml2voz
