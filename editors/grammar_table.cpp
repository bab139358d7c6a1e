// The command table as the grammars see it. What each byte is where a command may begin comes
// from the byte-class query (query::byte_class, query::command_name); how a command goes on
// behind its byte (the accidental a note takes, the digits of its number, the dot behind a
// note's length) from its row of the command table. A check converts short probes
// (query::inspect) to make sure that the rows say what the converter does.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "commands.h"
#include "grammars.h"
#include "mml2voz.h"

namespace mml2voz {
namespace grammars {

void fail(const std::string& why) {
  std::cerr << "mml_grammars: " << why << '\n';
  std::exit(1);
}

std::string show(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", c);
  return buf;
}

namespace {

void insert_bytes(Bytes& into, const char* bytes) {
  for (const char* b = bytes; *b; ++b) into.insert(static_cast<unsigned char>(*b));
}

// The shape that the row of a command says.
Tail tail_of_row(const commands::Command& row) {
  Tail s;
  if (row.accidental)
    for (const commands::Command& mark : commands::kTable)
      if (mark.is_accidental) insert_bytes(s.marks, mark.bytes);
  if (row.digits == 0) return s;
  for (unsigned c = 0; c < 256; ++c)
    if (commands::is_digit(c)) s.digits.insert(static_cast<unsigned char>(c));
  s.most_digits = row.digits;
  if (row.dot) insert_bytes(s.dots, commands::kDotMark);
  return s;
}

// What the byte is, and whether -w names it where it is skipped.
Byte byte_of(unsigned char c) {
  Byte b;
  b.kind = query::byte_class(c);
  if (const char* name = query::command_name(c)) b.command = name;
  if (b.kind != ByteClass::kSkipped) return b;
  for (const query::Warning& w : query::inspect(std::string(1, static_cast<char>(c)), {}).warnings)
    b.warned = b.warned || (w.line == 1 && w.column == 1 && !w.note);
  return b;
}

// The shapes of notes and rests and of value commands, one for each: the grammars write one
// rule for all notes and one for all value commands.
void read_tails(Table& t) {
  bool first_note = true, first_value = true;
  for (int c = 1; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const ByteClass kind = t.byte[c].kind;
    if (kind == ByteClass::kSkipped || kind == ByteClass::kCommentStart) continue;
    const Tail s = tail_of_row(*commands::find(u));
    if (kind == ByteClass::kNote || kind == ByteClass::kRest) {
      if (first_note) t.note_tail = s;
      first_note = false;
      if (s != t.note_tail) fail("byte " + show(u) + ": notes and rests differ in how they go on");
    } else if (kind == ByteClass::kValue) {
      if (first_value) t.value_tail = s;
      first_value = false;
      if (s != t.value_tail || !s.marks.empty() || !s.dots.empty() || s.digits.empty())
        fail("byte " + show(u) + ": value commands differ, or take more than a number");
    } else if (s != Tail()) {
      fail("byte " + show(u) + " (" + t.byte[c].command + ") takes more than itself");
    }
  }
}

}  // namespace

Table read_table() {
  Table t;
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    t.byte[c] = byte_of(u);
    t.of_kind[static_cast<int>(t.byte[c].kind)].insert(u);
    if (t.byte[c].warned && c > 0 && c < 128) t.warned.insert(u);
  }
  // An editor shows the bytes above 127 as characters, which a grammar takes whole: they must
  // all be alike.
  const Byte& high = t.byte[128];
  for (int c = 129; c < 256; ++c)
    if (t.byte[c].kind != high.kind || t.byte[c].warned != high.warned)
      fail("byte " + show(static_cast<unsigned char>(c)) + " is not what byte 0x80 is");
  if (high.kind != ByteClass::kSkipped) fail("byte 0x80 is a command");
  t.warned_above_ascii = high.warned;
  read_tails(t);
  return t;
}

// ---- The rows against the converter --------------------------------------------------------

namespace {

// The length of the command that the converter reads at the start of `song`; 0 when none
// begins there.
std::uint64_t first_command(const std::string& song) {
  const query::Song s = query::inspect(song, mml2voz::Options());
  return !s.commands.empty() && s.commands[0].offset == 0 ? s.commands[0].length : 0;
}

// The shape of the command of byte c, as the converter reads it.
Tail probed_tail(unsigned char c) {
  Tail s;
  const std::string b(1, static_cast<char>(c));
  for (int x = 0; x < 256; ++x) {
    const std::string one = b + static_cast<char>(x);
    if (first_command(one) != 2) continue;
    // A digit joins again behind itself; an accidental does not.
    (first_command(one + static_cast<char>(x)) == 3 ? s.digits : s.marks)
        .insert(static_cast<unsigned char>(x));
  }
  if (s.digits.empty()) return s;
  const char d = static_cast<char>(*s.digits.begin());
  s.most_digits = first_command(b + std::string(16, d)) - 1;
  for (int x = 0; x < 256; ++x)
    if (!s.digits.count(static_cast<unsigned char>(x)) &&
        first_command(b + d + static_cast<char>(x)) == 3)
      s.dots.insert(static_cast<unsigned char>(x));
  return s;
}

// The parts go together as the grammars put them: each mark before any number of digits up to
// the most, and a dot behind them.
void check_parts_together(unsigned char c, const Tail& s) {
  const std::string b(1, static_cast<char>(c));
  for (unsigned char m : s.marks)
    for (unsigned char g : s.digits)
      for (unsigned char t : s.dots) {
        const std::string full =
            b + static_cast<char>(m) +
            std::string(static_cast<std::size_t>(s.most_digits), static_cast<char>(g)) +
            static_cast<char>(t);
        if (first_command(full) != full.size())
          fail("the command of byte " + show(c) + " does not take its mark, " +
               std::to_string(s.most_digits) + " digits and a dot together");
      }
}

}  // namespace

void check_rows_against_converter(const Table& t) {
  for (int c = 1; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    const ByteClass kind = t.byte[c].kind;
    if (kind == ByteClass::kSkipped || kind == ByteClass::kCommentStart) continue;
    const Tail probed = probed_tail(u);
    if (probed != tail_of_row(*commands::find(u)))
      fail("byte " + show(u) + " (" + t.byte[c].command +
           "): its row says another accidental, number or dot than the converter reads");
    check_parts_together(u, probed);
  }
  // A comment byte begins a comment when another follows it, and otherwise text for the
  // assembler; either way the command runs to the line end.
  for (unsigned char c : t.of(ByteClass::kCommentStart)) {
    const std::string b(1, static_cast<char>(c));
    if (first_command(b + b + "x;c\n") != 5 || first_command(b + "x;c\n") != 4)
      fail("byte " + show(c) + " does not begin a comment up to the line end");
  }
}

}  // namespace grammars
}  // namespace mml2voz
