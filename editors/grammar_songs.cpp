// The songs of the editors' tests: the probe song, and what each of its characters is as the
// converter reads it (query::inspect), named as each grammar names it.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "grammars.h"

namespace mml2voz {
namespace grammars {

namespace {

// The roles of the bytes of a comment command at [begin, end): a second comment byte makes it a
// comment; otherwise it is assembler text up to the next one, and a comment from there.
void comment_roles(const Table& t, const std::string& song, std::size_t begin, std::size_t end,
                   std::vector<Role>& roles) {
  const Bytes& start = t.of(ByteClass::kCommentStart);
  const auto starts = [&](std::size_t i) {
    return start.count(static_cast<unsigned char>(song[i])) > 0;
  };
  Role now = end - begin > 1 && starts(begin + 1) ? Role::kComment : Role::kAssembler;
  for (std::size_t i = begin; i < end; ++i) {
    if (i > begin && starts(i)) now = Role::kComment;
    roles[i] = now;
  }
}

// The role of each byte of `song`, as the converter reads it.
std::vector<Role> roles_of(const Table& t, const std::string& song) {
  std::vector<Role> r(song.size(), Role::kLayout);
  for (std::size_t i = 0; i < song.size(); ++i)
    if (t.byte[static_cast<unsigned char>(song[i])].warned) r[i] = Role::kSkipped;
  const auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  for (const query::Command& command : query::inspect(song, {}).commands) {
    const std::size_t o = static_cast<std::size_t>(command.offset),
                      end = o + static_cast<std::size_t>(command.length);
    switch (command.kind) {
      case ByteClass::kNote:
      case ByteClass::kRest:
        r[o] = command.kind == ByteClass::kNote ? Role::kNote : Role::kRest;
        for (std::size_t i = o + 1; i < end; ++i)
          r[i] = is_digit(song[i]) ? Role::kLength : i == o + 1 ? Role::kAccidental : Role::kDot;
        break;
      case ByteClass::kValue:
        r[o] = Role::kValue;
        for (std::size_t i = o + 1; i < end; ++i) r[i] = Role::kNumber;
        break;
      case ByteClass::kMark: r[o] = Role::kMark; break;
      case ByteClass::kLoopPoint: r[o] = Role::kLoopPoint; break;
      case ByteClass::kTrackEnd: r[o] = Role::kTrackEnd; break;
      case ByteClass::kLineEnd: r[o] = Role::kLayout; break;
      case ByteClass::kCommentStart: comment_roles(t, song, o, end, r); break;
      case ByteClass::kSkipped: break;
    }
  }
  return r;
}

// The bytes of the UTF-8 character that begins with byte c (1 for anything else).
std::size_t char_bytes(unsigned char c) {
  return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
}

// A small generator of its own, so that the probe is the same on every machine.
struct Lcg {
  std::uint64_t state = 20240601;
  std::size_t below(std::size_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % n);
  }
};

// The lines of the probe song.
struct ProbeSong {
  std::string text;
  void line(const std::string& s) { text += s + '\n'; }
};

// Every command that takes a number, with numbers of none to five digits, accidentals and dots.
void probe_numbers(const Table& t, ProbeSong& s) {
  for (int c = 1; c < 128; ++c) {
    const ByteClass kind = t.byte[c].kind;
    if (kind != ByteClass::kNote && kind != ByteClass::kRest && kind != ByteClass::kValue) continue;
    const std::string b(1, static_cast<char>(c));
    s.line(b + ". " + b + "1. " + b + "12.. " + b + "123. " + b + "1234. " + b + "+12345. " + b +
           "-. " + b + "+-4 " + b + "+.4");
  }
}

// Every printable byte, tab, CR and control byte where a command begins, and behind a note, a
// note's length, a value command, a mark and a comment's line end.
void probe_bytes(ProbeSong& s) {
  std::string bytes = "\t\r";
  for (int c = 1; c < 128; ++c)
    if (c != '\t' && c != '\r' && c != '\n') bytes += static_cast<char>(c);
  for (char ch : bytes) {
    const std::string b(1, ch);
    s.line(b + "c");
    s.line("c" + b + "4.c");
    s.line("c4" + b + "c");
    s.line("l" + b + "8c");
    s.line(">" + b + "c");
    s.line("// x" + b + "c");
    s.line("/ x" + b + "c");
  }
}

void probe_characters(ProbeSong& s) {
  // A character outside ASCII for each byte that begins one in UTF-8, where a command begins and
  // in comments. Some of them combine with the character before them (U+0300 and on), which Vim
  // shows as one: those stand at the start of a line or in comment text only.
  for (int lead = 0xC2; lead <= 0xF4; ++lead) {
    std::string ch(1, static_cast<char>(lead));
    const int second = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    ch += static_cast<char>(second);
    ch += std::string(char_bytes(static_cast<unsigned char>(lead)) - 2, '\x80');
    s.line(ch + "c // " + ch + " / " + ch);
  }
  // Characters that combine with none, behind each kind of command and its parts.
  for (const char* ch :
       {"\xC2\xA0", "\xC3\xA9", "\xE2\x99\xAA", "\xE4\xB8\xAD", "\xF0\x9F\x8E\xB5"}) {
    const std::string c = ch;
    s.line("c" + c + "4 c+" + c + " c4" + c + ". l" + c + "8 >" + c + "; " + c + "c /" + c + "/" +
           c);
  }
}

// Random lines of commands, their parts, layout and characters outside ASCII.
void probe_random_lines(ProbeSong& s) {
  // clang-format off
  const std::vector<std::string> parts = {
      "c", "d", "e", "f", "g", "a", "b", "r", "C", "R", "B", "l", "L", "o", "O", "q", "T", "t",
      "v", "V", "[", "^", "]", "$", "<", ">", ";", "+", "-", ".", "0", "1", "4", "8", "9", " ",
      " ", " ", "\t", ",", "x", "H", "n", "//", "/", "\r", "\x01", "\x7f", "\xC3\xA9",
      "\xE2\x99\xAA", "\xF0\x9F\x8E\xB5"};
  // clang-format on
  Lcg rnd;
  for (int i = 0; i < 80; ++i) {
    std::string text;
    for (std::size_t n = 1 + rnd.below(40); n > 0; --n) text += parts[rnd.below(parts.size())];
    s.line(text);
  }
}

}  // namespace

std::string probe_song(const Table& t) {
  ProbeSong s;
  probe_numbers(t, s);
  probe_bytes(s);
  probe_characters(s);
  probe_random_lines(s);
  return s.text;
}

void expect(const Table& t, const std::string& song, bool vim) {
  const std::vector<Role> roles = roles_of(t, song);
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < song.size();) {
    const auto c = static_cast<unsigned char>(song[i]);
    if (c == '\n' || (!vim && c == '\r')) {  // VS Code ends a line at a CR LF or a lone CR
      i += c == '\r' && i + 1 < song.size() && song[i + 1] == '\n' ? 2 : 1;
      ++line;
      col = 1;
      continue;
    }
    const std::string name = vim ? vim_group(t, roles[i], c) : textmate_scope(t, roles[i], c);
    std::cout << line << ':' << col << ' ' << (name.empty() ? "(none)" : name) << '\n';
    const std::size_t n = char_bytes(c);
    col += vim ? n : n == 4 ? 2 : 1;
    i += n;
  }
}

}  // namespace grammars
}  // namespace mml2voz
