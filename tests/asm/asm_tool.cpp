// Helper of the assembler test, independent of the converter's code.
//
//   asm_tool corpus DIR   writes the generated MML inputs into DIR, one per file, named
//                         NNN.mml; a file NNN.args beside an input holds its options.
//   asm_tool foreign DIR  writes songs in the manner of other MML formats into DIR, NNN.mml:
//                         their loop counts, alternatives, fractions, directives, macros,
//                         paths, lyrics in Shift-JIS and UTF-8, text handed to the
//                         assembler with a quote left open, lines ended by LF.
//   asm_tool bytes FILE   writes to standard output the bytes that the data lines of the
//                         converter's output FILE stand for: each quoted character its byte,
//                         each number its low 8 bits, in order. A line that is not part of the
//                         output format is an error (exit 1, with the line and what was met).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

// ---- corpus ----

// A small fixed generator: the corpus must be the same on every machine and library.
struct Lcg {
  std::uint64_t x;
  unsigned next(unsigned n) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    return static_cast<unsigned>((x >> 33) % n);
  }
  bool chance(unsigned percent) { return next(100) < percent; }
};

const char* const kLineEnds[] = {"\n", "\r\n", "\r"};

std::string number(Lcg& r) {
  switch (r.next(6)) {
    case 0: return "";                                 // missing: the last number is used
    case 1: return std::to_string(r.next(10));         // one digit
    case 2: return std::to_string(10 + r.next(90));    // two
    case 3: return std::to_string(100 + r.next(900));  // three, often above 255
    case 4: return "0";
    default: return std::to_string(1000 + r.next(9000));  // a fourth digit is skipped
  }
}

// Comment text: printable bytes, among them quotes, semicolons and slashes.
std::string comment_text(Lcg& r) {
  static const char kChars[] = " abcXYZ019\"';,/.$<>[]^_-+#()\\\t";
  std::string t;
  for (unsigned n = r.next(12); n; --n) t += kChars[r.next(sizeof kChars - 1)];
  return t;
}

// One command, or a stretch of bytes that the converter skips.
std::string command(Lcg& r) {
  static const char kNotes[] = "abcdefgrABCDEFGR";
  static const char kValues[] = "lLoOqQtTvV[^";
  static const char kMarks[] = "$<>]+-.";
  static const char kSkipped[] = " \t,hHkmMnpsuwxyzWXYZ!?&*=@{}|~`:";
  switch (r.next(10)) {
    case 0:
    case 1:
    case 2:
    case 3: {
      std::string s(1, kNotes[r.next(sizeof kNotes - 1)]);
      if (r.chance(30)) s += r.chance(50) ? '+' : '-';
      if (r.chance(50)) s += std::to_string(r.next(r.chance(80) ? 33 : 1000));
      if (r.chance(20)) s += '.';
      return s;
    }
    case 4:
    case 5: return kValues[r.next(sizeof kValues - 1)] + number(r);
    case 6:
    case 7: return std::string(1, kMarks[r.next(sizeof kMarks - 1)]);
    case 8: return std::string(1, kSkipped[r.next(sizeof kSkipped - 1)]);
    default: {
      std::string s;
      for (unsigned n = 1 + r.next(3); n; --n)
        s += static_cast<char>(r.chance(50) ? 0x80 + r.next(128) : 1 + r.next(8));
      return s;
    }
  }
}

// One song: tracks of lines of commands; lines end in LF, CR LF or a lone CR, and some hold a
// two-slash comment. A comment line never ends in a lone CR: the assembler would read the next
// line as part of the comment.
std::string song(Lcg& r) {
  std::string s;
  const unsigned tracks = r.next(r.chance(20) ? 14 : 5);
  for (unsigned t = 0; t <= tracks; ++t) {
    for (unsigned lines = r.next(4); lines; --lines) {
      for (unsigned n = r.next(10); n; --n) s += command(r) + (r.chance(40) ? " " : "");
      bool with_comment = r.chance(25);
      if (with_comment) s += "//" + comment_text(r);
      s += kLineEnds[r.next(with_comment ? 2 : 3)];
    }
    for (unsigned n = r.next(4); n; --n) s += command(r);
    if (t < tracks || r.chance(60)) s += ';';                      // the last may stay open
    if (r.chance(30)) s += std::string(r.next(3), ';');            // empty tracks
    if (r.chance(20)) s += kLineEnds[r.next(3)];                   // trailing line ends
    if (t == tracks && r.chance(15)) s += "//" + comment_text(r);  // a comment at the very end
  }
  return s;
}

// Inputs written by hand for shapes the random songs meet too rarely.
const std::pair<const char*, const char*> kFixed[] = {
    {"", ""},
    {"c", ""},                           // a run open at the end
    {"cd // x\ne", ""},                  // a comment while a run is open
    {"cd //", ""},                       // the same at the end of the input
    {"l8 // x; y /z\n", ""},             // a comment behind a number
    {"o0 v999 t255 q256 [999 ^1;", ""},  // 65535, 7992 and numbers around 255
    {"$c$d$e;$;", ""},                   // loop points, and one in an empty track
    {"c\r\nd\re\n;\r\n\r\n;;\rf", ""},   // line ends of each kind around track ends
    {";;;;;c r R v10 $c$d;g", ""},       // noise tracks
    {"<c>d<<e>>", "-r"},                 // the octave swap
    {"c;d;e", "-s"},                     // per-track files, the last one open
    {"// t\r\n$c8. d+16 e-;\r\n// u\r\nf;", "-s"},
};

int write_corpus(const std::string& dir) {
  int count = 0;
  auto put = [&](const std::string& text, const char* args) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d", count++);
    std::ofstream(dir + "/" + name + ".mml", std::ios::binary) << text;
    if (*args) std::ofstream(dir + "/" + name + ".args", std::ios::binary) << args << '\n';
  };
  for (const auto& f : kFixed) put(f.first, f.second);
  Lcg r{20240521};
  for (int i = 0; i < 200; ++i) {
    std::string text = song(r);
    put(text, i % 7 == 3 ? "-s" : i % 5 == 1 ? "-r" : "");
  }
  std::printf("%d inputs\n", count);
  return 0;
}

// ---- songs of other formats ----

// What a song brought from another format holds: its own commands beside ours. A line of its
// own that begins with a single '/' is written only as the assembler source it is meant to be.
std::string foreign_line(Lcg& r) {
  static const char* const kTokens[] = {
      "[cd]4", "[ab/c]3", "{c/e/g}8", "c8&c8", "@1", "@v0", "q6", "t150", "l16", "o5", "v12",
      "c4^8", "r2", "1/8", "K10", "\"lyric\"", "samples/kick.wav", "c", "d+", "e-8.", "f16", "g",
      "a4", "b", "r", "<", ">", "$", "[2", "]", "x", "y", "c/d", "\x83\x65\x83\x58\x83\x67",
      "\x82\xa0\x82\xa2", "\xe3\x83\x86\xe3\x82\xb9", "caf\xc3\xa9", "\xef\xbc\x81", "/",
      "//", "; next part", "@v1 = { 15 14 13 }", "%", "&", "/ don't"};
  static const char* const kStarts[] = {"#title \"A Song\"", "#composer \x83\x65\x83\x58",
                                        "// intro", "A", "B"};
  if (r.chance(5)) return "/ .db 7, 8\n";  // assembler source of one's own
  std::string s;
  if (r.chance(25)) s += kStarts[r.next(sizeof kStarts / sizeof kStarts[0])];
  for (unsigned n = 1 + r.next(8); n; --n) {
    const char* token = kTokens[r.next(sizeof kTokens / sizeof kTokens[0])];
    if (s.empty() && token[0] == '/' && token[1] != '/') token = "c";
    if (!s.empty()) s += ' ';
    s += token;
  }
  return s + '\n';
}

int write_foreign(const std::string& dir) {
  Lcg r{1989};
  int count = 0;
  for (; count < 40; ++count) {
    std::string text = r.chance(20) ? "\xef\xbb\xbf" : "";  // a byte-order mark
    for (unsigned lines = 3 + r.next(12); lines; --lines) text += foreign_line(r);
    char name[16];
    std::snprintf(name, sizeof name, "%03d", count);
    std::ofstream(dir + "/" + name + ".mml", std::ios::binary) << text;
  }
  std::printf("%d songs\n", count);
  return 0;
}

// ---- bytes ----

struct LineReader {
  const std::string& t;
  std::size_t p;
  std::size_t end;  // the line's end: its CR or line feed, or the end of the text
  bool at(const char* word) const {
    return t.compare(p, std::char_traits<char>::length(word), word) == 0;
  }
  void blanks() {
    while (p < end && (t[p] == ' ' || t[p] == '\t')) ++p;
  }
};

// Reads one data directive's items behind ".db"; false, with `why`, on anything else.
bool items(LineReader& in, std::string& out, std::string& why) {
  for (;;) {
    in.blanks();
    if (in.p < in.end && in.t[in.p] == '"') {
      std::size_t q = in.t.find('"', in.p + 1);
      if (q == std::string::npos || q >= in.end)
        return why = "a run without its closing quote", false;
      if (q == in.p + 1) return why = "an empty run", false;
      out.append(in.t, in.p + 1, q - in.p - 1);
      in.p = q + 1;
    } else {
      bool minus = in.p < in.end && in.t[in.p] == '-';
      std::size_t d = in.p + minus, e = d;
      long v = 0;
      while (e < in.end && e - d < 6 && in.t[e] >= '0' && in.t[e] <= '9')
        v = v * 10 + (in.t[e++] - '0');
      if (e == d) return why = "an item that is neither a run nor a number", false;
      if (minus ? v != 1 : v > 65535) return why = "a number out of range", false;
      out += static_cast<char>((minus ? -v : v) & 0xFF);
      in.p = e;
    }
    in.blanks();
    if (in.p < in.end && in.t[in.p] == ',') {
      ++in.p;
      continue;
    }
    return true;
  }
}

int print_bytes(const char* file) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return std::fprintf(stderr, "%s: cannot be read\n", file), 1;
  const std::string t((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string out;
  // The converter's lines end at a CR or a line feed, each taken alone.
  std::size_t line = 1;
  for (std::size_t start = 0; start <= t.size(); ++line) {
    std::size_t end = t.find_first_of("\r\n", start);
    if (end == std::string::npos) end = t.size();
    LineReader in{t, start, end};
    std::string why;
    for (;;) {
      in.blanks();
      if (in.p == end || t[in.p] == ';') break;  // the end of the line, or a comment
      if (!in.at(".db") || (in.p + 3 < end && t[in.p + 3] != ' ' && t[in.p + 3] != '\t')) {
        why = "text that is neither a data directive nor a comment";
        break;
      }
      in.p += 3;
      if (!items(in, out, why)) break;
    }
    if (!why.empty()) {
      std::fprintf(stderr, "%s:%zu:%zu: %s\n", file, line, in.p - start + 1, why.c_str());
      return 1;
    }
    start = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "corpus") return write_corpus(argv[2]);
  if (mode == "foreign") return write_foreign(argv[2]);
  if (mode == "bytes") return print_bytes(argv[2]);
  std::fprintf(stderr, "usage: asm_tool corpus DIR | asm_tool foreign DIR | asm_tool bytes FILE\n");
  return 2;
}
