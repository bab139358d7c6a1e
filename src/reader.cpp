// The reader, the MML translator, the conversion loop, and the warnings of -w.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "mml2voz.h"

namespace mml2voz {

namespace {

// Fills the input block; the first byte read, or -1 at the end. The end is final: a read error
// ends the input too, and so the run, after it has been reported.
int refill(Conversion& s) {
  Conversion::Input& in = s.F;
  if (s.warnings) warn_block_end(s);
  in.pos = in.end = 0;
  if (in.eof) return -1;
  long n = s.host->read_input(reinterpret_cast<char*>(in.buf), kInputBlock);
  if (n <= 0) {
    in.eof = true;
    in.buf[0] = 0;
    if (n < 0) {
      say_line(s, s.prog, ": Can't read binary image '", s.input, "'\n");
      if (s.status == kExitOk) s.status = kExitInput;
    }
    return -1;
  }
  in.end = static_cast<std::size_t>(n);
  in.buf[in.end] = 0;  // ends the fast loop's scans (see translate_block)
  in.pos = 1;
  return in.buf[0];
}

// One byte of input, or -1 at the end.
inline int next(Conversion& s) {
  if (s.F.pos < s.F.end) return s.F.buf[s.F.pos++];
  return refill(s);
}

// Steps back over the byte c just read, so that the next read returns it again. After a read
// that met the end there is nothing to step back over, and the next read meets the end again.
inline void pushback(Conversion& s, int c) {
  if (c >= 0) --s.F.pos;
}

inline bool digit(int c) { return c >= '0' && c <= '9'; }

// A value command: its letter, then the number behind it (or the last one read).
inline int value(Conversion& s, char letter) {
  outchar(s, letter);
  getnum(s);
  return s.Param;
}

// A note or rest: letter, accidental, optional own length and dot.
void note(Conversion& s) {
  int c = s.A;
  // Tracks 4 to 9 hold noise: every note letter becomes X, only a lower-case r stays a rest.
  if (s.j >= 4 && s.j <= 9 && c != 'r') c = 'x';
  s.Buf[0] = static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
  s.Buf[1] = 0;

  int n = getA(s);
  if (n == '+')
    s.Buf[1] = '#';
  else if (n == '-')
    s.Buf[1] = 'b';
  else
    pushback(s, n);

  n = getA(s);
  pushback(s, n);
  if (!digit(n)) {
    outchar(s, s.Buf[0]);
    if (s.Buf[1]) outchar(s, s.Buf[1]);
    return;
  }

  getnum(s);
  outnum(s, s.Param);
  n = getA(s);
  if (n == '.')
    outchar(s, '.');
  else
    pushback(s, n);
  outchar(s, s.Buf[0]);
  if (s.Buf[1]) outchar(s, s.Buf[1]);
  outnum(s, s.length);  // restores the default length
}

// The '/' command: the rest of the line is a comment.
void begin_comment(Conversion& s) {
  PrtHeader(s);
  // A run still open would swallow the comment and the line end: close it first.
  if (s.waschar) {
    outraw(s, "\"", 1);
    s.waschar = 0;
  }
  s.mute = 1;
}

// A character inside a comment, written straight to the output.
void comment(Conversion& s) {
  char c = static_cast<char>(s.A);
  switch (c) {
    case '\r':
    case '\n':
      outraw(s, &c, 1);
      s.newline = 1;
      s.waschar = 0;
      s.wasnum = 0;
      s.mute = 0;
      break;
    case '/':
      if (s.passcomments)
        outraw(s, " ", 1);
      else
        outraw(s, " ;", 2);
      break;
    default: outraw(s, &c, 1); break;
  }
}

// The fast loop. Byte classes: what command mode skips, and what ends a run of comment text.
// The 0 behind the bytes held is in neither class, so that scans stop at the block's end.
struct Classes {
  bool skip[256];
  bool comment_end[256];
  char accidental[256];    // what a '+' or '-' behind a note letter adds to it
  char value_letter[256];  // the letter written for a value command
  // A note letter as written on a tonal and on a noise track, without and with -r; and the
  // character items ('+', '-', '.', ']', '<', '>'), which the note's way writes too.
  char letter[2][2][256];
  bool note[256];  // a note letter, which takes a length
  bool item[256];  // a note letter or a one-character command
};

constexpr bool is_command(int c) {
  switch (c) {
    case '\n':
    case '\r':
    case ';':
    case '$':
    case '+':
    case '-':
    case '.':
    case ']':
    case '<':
    case '>':
    case '/':
    case 'L':
    case 'l':
    case 'O':
    case 'o':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case '[':
    case 'V':
    case 'v':
    case '^': return true;
    default: return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g') || c == 'R' || c == 'r';
  }
}

constexpr Classes make_classes() {
  Classes t{};
  for (int c = 0; c < 256; ++c) {
    t.skip[c] = c != 0 && !is_command(c);
    t.comment_end[c] = c == 0 || c == '\r' || c == '\n' || c == '/';
    char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    for (int r = 0; r < 2; ++r) {
      t.letter[0][r][c] = up;
      t.letter[1][r][c] = c == 'r' ? 'R' : 'X';
    }
    t.note[c] = (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g') || c == 'R' || c == 'r';
    t.item[c] = t.note[c];
  }
  for (const char* v = "+#-b..]]<<>>"; *v; v += 2) {
    const auto c = static_cast<unsigned char>(v[0]);
    for (int noise = 0; noise < 2; ++noise) {
      t.letter[noise][0][c] = v[1];
      t.letter[noise][1][c] = c == '<' ? '>' : c == '>' ? '<' : v[1];
    }
    t.item[c] = true;
  }
  for (const char* v = "QQqQTTtT[[^_"; *v; v += 2)
    t.value_letter[static_cast<unsigned char>(v[0])] = v[1];
  t.accidental[static_cast<unsigned char>('+')] = '#';
  t.accidental[static_cast<unsigned char>('-')] = 'b';
  return t;
}

constexpr Classes kClass = make_classes();

// The fast loop makes room in the output once per stretch of kStretch input bytes: for a command
// beginning at each of them (each writes at most items::kCommandBytes), the one track header
// that the first of them may write, and the copies of the last, which reach past its end.
constexpr std::ptrdiff_t kStretch = 256;
constexpr std::size_t kStretchRoom =
    (kStretch + 1) * items::kCommandBytes + items::kHeaderBytes + items::kCommandBytes;
static_assert(kStretchRoom <= kOutputRoom, "a stretch must fit behind a block");

// No command reads further than this behind its own byte: a note reads an accidental, three
// digits and a dot, then looks at one byte more; the loop also looks one byte past a blank.
constexpr std::ptrdiff_t kLookAhead = 8;

// Up to three digits at p into Param, as getnum reads them; returns the byte behind them.
inline const unsigned char* number(Conversion& s, const unsigned char* p) {
  unsigned d = p[0] - 0u - '0';
  if (d > 9) return p;
  unsigned v = d;
  d = p[1] - 0u - '0';
  if (d <= 9) {
    v = v * 10 + d;
    d = p[2] - 0u - '0';
    if (d <= 9) {
      s.Param = static_cast<int>(v * 10 + d);
      return p + 3;
    }
    s.Param = static_cast<int>(v);
    return p + 2;
  }
  s.Param = static_cast<int>(v);
  return p + 1;
}

// The same when p holds a digit, for a note's own length: how many digits follow is random in a
// song, so it is worked out without a branch, which would guess.
inline const unsigned char* length(Conversion& s, const unsigned char* p) {
  unsigned n2 = p[1] - 0u - '0' <= 9, n3 = n2 & (p[2] - 0u - '0' <= 9);
  unsigned v1 = p[0] - 0u - '0', v2 = v1 * 10 + p[1] - '0', v3 = v2 * 10 + p[2] - '0';
  unsigned v = v1 ^ ((v1 ^ v2) & (0u - n2));
  s.Param = static_cast<int>(v ^ ((v ^ v3) & (0u - n3)));
  return p + 1 + n2 + n3;
}

// a when the mask is all ones, b when it is 0.
inline char pick(unsigned mask, char a, char b) {
  return static_cast<char>((mask & static_cast<unsigned char>(a)) |
                           (~mask & static_cast<unsigned char>(b)));
}

// The text of the default length as a number item writes it, for the notes that restore it.
struct DefaultLength {
  explicit DefaultLength(int length) : size(items::number_text(text, length)) {}
  char text[8] = {};
  std::size_t size;
};

// Comment text from p up to the line end that ends the comment, or up to the block's end.
const unsigned char* comment_text(Conversion& s, const unsigned char* p, const unsigned char* e) {
  for (;;) {
    const unsigned char* q = p;
    while (!kClass.comment_end[*q]) ++q;
    if (q != p) outraw(s, reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
    if (q == e) return q;
    s.A = *q;
    comment(s);
    p = q + 1;
    if (!s.mute) return p;
  }
}

// Translates the input block from F.pos on, for as long as every command can be read without
// meeting the block's end, the same as getA and VOZMML_Write would; leaves the rest to them.
// Reads run on a pointer without a check per byte, the character in hand and the writer's line
// state stay in registers, and everything goes back into `s` around each call out of the loop.
void translate_block(Conversion& s) {
  using items::Cursor;
  Conversion::Input& in = s.F;
  const unsigned char* p = in.buf + in.pos;
  const unsigned char* const e = in.buf + in.end;
  const char* const full = s.out_buf + kOutputBlock;
  const char* letters = kClass.letter[s.j >= 4 && s.j <= 9][s.reverse != 0];
  int vshift = s.j <= 3 ? 3 : 0;
  if (s.mute) {
    p = comment_text(s, p, e);
    if (s.mute || s.Sane != 1) {
      in.pos = static_cast<std::size_t>(p - in.buf);
      return;
    }
  }
  if (e - p < kLookAhead) {
    in.pos = static_cast<std::size_t>(p - in.buf);
    return;
  }
  const unsigned char* const last = e - kLookAhead;  // the last place where a command may start
  Cursor k = items::load(s);
  DefaultLength deflen(s.length);
  // The room in the output is made once for the commands that begin in the next kStretch bytes,
  // not for each one; a call out of the loop, which may write, ends the stretch.
  const unsigned char* check = p;  // where the stretch ends
  for (;;) {
    if (p >= check) {
      if (p > last) break;
      if (k.o >= full) {
        items::store(s, k);
        items::spill(s);
        k = items::load(s);
        if (s.Sane != 1) break;
      }
      check = last - p > kStretch ? p + kStretch : last + 1;
    }
    // One blank between commands is the rule: stepped over without a branch. The command's byte
    // is chosen from the two loaded at once, not loaded behind the step: a missed guess on it
    // (the command switch, on random notes) is found out sooner. With p <= last, a command that
    // begins behind the blank still has every byte that it reads in the block.
    unsigned c0 = p[0], c1 = p[1];
    unsigned blank = c0 == ' ';
    unsigned c = blank ? c1 : c0;
    p += blank;
    ++p;
    // Only calls out of the loop can end the run: a track file that cannot be opened (the first
    // item of a line opens it in split mode, and then returns non-zero) or a failed write. The
    // rest of the command would write only into the dropped output.
    // clang-format off
#define MML2VOZ_CALL(call)   \
    do {                     \
      items::store(s, k);    \
      call;                  \
      k = items::load(s);    \
      check = p;             \
      if (s.Sane != 1) goto out; \
    } while (0)
#define MML2VOZ_ITEM(call) \
    do {                   \
      if ((call) != 0) goto failed; \
    } while (0)
    // Notes and the one-character commands, nearly every command of a song, take one way before
    // the switch, which writes the same for all of them: a '+' or '-' right behind one of them
    // is the next item of the run, as its own command would be, and only notes take a length.
    // A branch that is mostly taken, rather than the switch's guesses, which random notes miss.
    if (kClass.item[c]) {
      char letter = letters[c];
      // The step over the mark is worked out from the byte itself; the table that names the
      // mark is not on the way to the next byte.
      unsigned next = *p;
      char mark = kClass.accidental[next];
      p += ((next - '+') & ~2u) == 0;  // '+' and '-' are two apart
      if (*p - 0u - '0' > 9 || !kClass.note[c]) {
        MML2VOZ_ITEM(items::put_char(s, k, letter));
        items::put_more(k, mark);
        continue;
      }
      p = length(s, p);
      MML2VOZ_ITEM(items::put_small(s, k, static_cast<unsigned>(s.Param)));
      unsigned dot = *p == '.';
      p += dot;
      unsigned m = 0u - dot;  // the dot goes first: chosen without a branch
      // Behind the number the line goes on in a known way: the characters in a run of their
      // own, and the default length, whose text is at hand.
      char* o = k.o;
      std::memcpy(o, ", \"", 3);
      o[3] = pick(m, '.', letter);
      o[4] = pick(m, letter, mark);
      o[5] = pick(m, mark, 0);
      o += 4 + dot + (mark != 0);
      std::memcpy(o, "\", ", 3);
      std::memcpy(o + 3, deflen.text, sizeof deflen.text);
      k.o = o + 3 + deflen.size;
      continue;
    }
    if (kClass.skip[c]) {  // more bytes that no command takes: seldom
      while (kClass.skip[*p]) ++p;
      continue;
    }
    switch (c) {
      case '\n': case '\r': items::put_eol(s, k, static_cast<int>(c)); break;
      case ';':
        MML2VOZ_CALL(PrtFooter(s, s.loopon > 0));
        s.loopon = 0;
        s.length = 4;
        deflen = DefaultLength(s.length);
        letters = kClass.letter[s.j >= 4 && s.j <= 9][s.reverse != 0];
        vshift = s.j <= 3 ? 3 : 0;
        break;
      case '/':
        items::store(s, k);
        begin_comment(s);
        p = comment_text(s, p, e);
        k = items::load(s);
        check = p;
        if (s.mute || s.Sane != 1) goto out;
        break;
      case '$':  MML2VOZ_ITEM(items::put_char(s, k, s.loopon ? '$' : '(')); ++s.loopon; break;
      case 'L': case 'l':
        p = number(s, p);
        MML2VOZ_ITEM(items::put_small(s, k, static_cast<unsigned>(s.Param)));
        s.length = s.Param;
        deflen = DefaultLength(s.length);
        break;
      case 'O': case 'o':
        MML2VOZ_ITEM(items::put_char(s, k, 'O'));
        p = number(s, p);
        items::put_num(s, k, s.Param - 1);
        break;
      case 'Q': case 'q': case 'T': case 't': case '[': case '^':
        MML2VOZ_ITEM(items::put_char(s, k, kClass.value_letter[c]));
        p = number(s, p);
        items::put_small(s, k, static_cast<unsigned>(s.Param));
        break;
      case 'V': case 'v':
        MML2VOZ_ITEM(items::put_char(s, k, 'V'));
        p = number(s, p);
        items::put_num(s, k, s.Param << vshift);
        break;
      default: break;  // a 0 byte inside the block
    }
#undef MML2VOZ_CALL
#undef MML2VOZ_ITEM
    // clang-format on
  }
failed:
  items::store(s, k);
out:
  in.pos = static_cast<std::size_t>(p - in.buf);
}

}  // namespace

int getA(Conversion& s) {
  int c = next(s);
  s.Ain = c;
  if (c < 0) s.Sane = 0;
  s.A = static_cast<unsigned char>(c);
  return c;
}

void getnum(Conversion& s) {
  int c = next(s);
  if (!digit(c)) {
    pushback(s, c);
    // Only a value command can meet no digit here: a note reads its number after a digit.
    if (s.warnings) warn_no_number(s);
    return;
  }
  s.Param = c - '0';
  c = next(s);
  if (!digit(c)) return pushback(s, c);
  s.Param = s.Param * 10 + (c - '0');
  c = next(s);
  if (!digit(c)) return pushback(s, c);
  s.Param = s.Param * 10 + (c - '0');
}

// The command table. Every byte not listed is skipped without output.
void VOZMML_Write(Conversion& s) {
  if (s.mute) return comment(s);
  // clang-format off
  switch (s.A) {
    case '\n': case '\r': outeol(s, s.A); break;
    case ';':  PrtFooter(s, s.loopon > 0); s.loopon = 0; s.length = 4; break;
    case '$':  outchar(s, s.loopon ? '$' : '('); ++s.loopon; break;
    case '+':  outchar(s, '#'); break;
    case '-':  outchar(s, 'b'); break;
    case '.':  outchar(s, '.'); break;
    case ']':  outchar(s, ']'); break;
    case '<':  outchar(s, s.reverse ? '>' : '<'); break;
    case '>':  outchar(s, s.reverse ? '<' : '>'); break;
    case '/':  begin_comment(s); break;
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': case 'R':
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'r':
               note(s); break;
    case 'L': case 'l': getnum(s); outnum(s, s.Param); s.length = s.Param; break;
    case 'O': case 'o': outnum(s, value(s, 'O') - 1); break;
    case 'Q': case 'q': outnum(s, value(s, 'Q')); break;
    case 'T': case 't': outnum(s, value(s, 'T')); break;
    case '[':           outnum(s, value(s, '[')); break;
    case 'V': case 'v': outnum(s, s.j <= 3 ? 8 * value(s, 'V') : value(s, 'V')); break;
    case '^':           outnum(s, value(s, '_')); break;
    default:   if (s.warnings) warn_skipped(s); break;
  }
  // clang-format on
}

int convert(Conversion& s, Host& host, const char* input_name) {
  s.host = &host;
  s.input = input_name;
  std::memset(s.Buf, ' ', sizeof s.Buf);
  s.FNAME[7] = s.Hex[0];
  s.Sane = 1;
  s.j = 0;
  s.F.buf[s.F.end] = 0;  // the fast loop's scans need the mark from the start

  if (!host.open_input(input_name)) {
    say_line(s, s.prog, ": Can't open binary image '", input_name, "'\n");
    return s.status = kExitInput;
  }
  if (start_output(s)) {
    if (s.warnings) {
      // Warnings look at every byte that the fast loop would skip: everything goes the
      // reader's way, one command at a time.
      while (s.Sane == 1) {
        if (getA(s) < 0) break;
        VOZMML_Write(s);
      }
    } else {
      while (s.Sane == 1) {
        // Most of the input goes through the fast loop; the last bytes of each block, and the
        // step to the next block, through the reader one command at a time.
        translate_block(s);
        if (s.Sane != 1) break;
        if (getA(s) < 0) break;
        VOZMML_Write(s);
      }
    }
    if (s.warnings) warn_input_end(s);
    finish_output(s);
  }
  host.close_input();
  if (s.warnings) warn_summary(s);
  return s.status;
}

// Warnings (-w): what they say, where they point, and the count at the end.

namespace {

// A position in the input: line and column, both from 1, the column in bytes.
struct Where {
  std::uint64_t line, col;
};

// What an open run of skipped bytes holds.
enum Run : int {
  kNoRun = 0,
  kLongNumber,   // digits behind the three that a number takes
  kStrayDigits,  // digits behind no command
  kNotText,      // bytes that are neither printable ASCII nor tab, CR or line feed
};

inline bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
// Tab, CR and line feed are commands or layout; everything else below a blank, and everything
// from DEL on, is no MML text.
inline bool not_text(unsigned c) { return (c < ' ' && c != '\t') || c >= 127; }

void hex(std::string& t, std::uint64_t v, std::size_t digits = 1) {
  char d[16];
  std::size_t n = 0;
  do {
    d[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v || n < digits);
  while (n) t += d[--n];
}

std::string quoted(unsigned char c) { return std::string("'") + static_cast<char>(c) + "'"; }

// Writes one warning line and counts it.
void put(Conversion& s, Where at, const std::string& text) {
  std::string line = s.input;
  line += ':' + std::to_string(at.line) + ':' + std::to_string(at.col) + ": warning: " + text;
  line += '\n';
  s.host->warn(line.data(), line.size());
  ++s.W.count;
}

// Writes the warning of the open run, if any; its position was taken at its first byte.
void end_run(Conversion& s) {
  Conversion::Warnings& w = s.W;
  if (w.run == kNoRun) return;
  const int run = w.run;
  const bool one = w.bytes == 1;
  w.run = kNoRun;
  std::string t = "skipped ";
  if (!one) t += std::to_string(w.bytes) + ' ';
  if (run == kNotText) {
    t += one ? "byte 0x" : "bytes starting with 0x";
    hex(t, w.first, 2);
    t += ": not text";
  } else {
    t += (one ? "digit " : "digits starting with ") + quoted(w.first);
    if (run == kLongNumber)
      t += ": a number has at most three digits";
    else
      t += one ? ": no command takes it" : ": no command takes them";
  }
  put(s, {w.at_line, w.at_col}, t);
}

// Every warning but a run's own goes through here: a run before it has ended by now.
void warn(Conversion& s, Where at, const std::string& text) {
  end_run(s);
  put(s, at, text);
}

// Counts the line ends in the block up to index `to`. A CR LF pair, a lone CR and a lone line
// feed each end one line; the pair may be split between two blocks.
void count(Conversion& s, std::size_t to) {
  Conversion::Warnings& w = s.W;
  const unsigned char* b = s.F.buf;
  for (std::size_t i = w.counted; i < to; ++i) {
    const unsigned char c = b[i];
    if (c > '\r') {
      w.cr = false;
      continue;
    }
    if (c == '\n') {
      if (!w.cr) ++w.line;
      w.line_start = w.block + i + 1;
      w.cr = false;
    } else if (c == '\r') {
      ++w.line;
      w.line_start = w.block + i + 1;
      w.cr = true;
    } else {
      w.cr = false;
    }
  }
  if (to > w.counted) w.counted = to;
}

// The position of the byte `back` bytes before the next one to read (1: the byte just read).
Where where(Conversion& s, std::size_t back) {
  const std::size_t at = s.F.pos - back;
  count(s, at);
  return {s.W.line, s.W.block + at - s.W.line_start + 1};
}

}  // namespace

void warn_block_end(Conversion& s) {
  Conversion::Warnings& w = s.W;
  count(s, s.F.end);
  if (s.F.end) w.before = s.F.buf[s.F.end - 1];
  w.block += s.F.end;
  w.counted = 0;
}

void warn_skipped(Conversion& s) {
  Conversion::Warnings& w = s.W;
  const unsigned char c = s.A;
  const std::uint64_t at = w.block + s.F.pos - 1;
  const bool digit = is_digit(c);
  if (!digit && !not_text(c)) {
    // Letters are warned one by one; blanks, commas and other punctuation are layout.
    const unsigned lower = c | 0x20u;
    if (lower >= 'a' && lower <= 'z')
      warn(s, where(s, 1), "skipped letter " + quoted(c) + ": not a command");
    return;
  }
  // The byte goes on the open run when it stands right behind it and is of its kind.
  if (w.run != kNoRun && at == w.end && digit == (w.run != kNotText)) {
    ++w.bytes;
    ++w.end;
    return;
  }
  end_run(s);
  int run = kNotText;
  if (digit) {
    // A digit right before this one was taken by a number, or it would be on the run.
    const unsigned char prev = s.F.pos >= 2 ? s.F.buf[s.F.pos - 2] : w.before;
    run = is_digit(prev) ? kLongNumber : kStrayDigits;
  }
  const Where here = where(s, 1);
  w.run = run;
  w.first = c;
  w.end = at + 1;
  w.bytes = 1;
  w.at_line = here.line;
  w.at_col = here.col;
}

void warn_no_number(Conversion& s) {
  // The letter stands right before the next byte to read, which may begin a new block (or lie
  // behind the end); then the letter, the last byte of the block, is counted already, and as it
  // ends no line its column follows from where its line begins.
  Conversion::Warnings& w = s.W;
  const std::uint64_t letter = w.block + s.F.pos - 1;
  if (s.F.pos > 0) count(s, s.F.pos - 1);
  const Where at{w.line, letter - w.line_start + 1};
  warn(s, at,
       quoted(s.A) + " has no number: uses " + std::to_string(s.Param) + ", the last number read");
}

void warn_input_end(Conversion& s) {
  end_run(s);
  // Only an input read to its end leaves a track open; a run that failed stopped early.
  if (!s.F.eof || s.status != kExitOk || s.defer) return;
  std::string t = "track ";
  hex(t, s.j);
  t += " is not ended by ';': it gets no -1 end marker";
  warn(s, where(s, 0), t);
}

void warn_summary(Conversion& s) {
  std::string t = s.input;
  t += ": " + std::to_string(s.W.count) + (s.W.count == 1 ? " warning\n" : " warnings\n");
  s.host->warn(t.data(), t.size());
}

}  // namespace mml2voz
