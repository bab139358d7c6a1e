// The reader, the MML translator and the conversion loop.
#include <cstring>

#include "mml2voz.h"
#include "warnings.h"

namespace mml2voz {

namespace {

void say_text(Conversion& s, const char* text) { s.host->say(text, std::strlen(text)); }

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
    if (n < 0) {
      say_text(s, s.prog);
      say_text(s, ": Can't read binary image '");
      say_text(s, s.input);
      say_text(s, "'\n");
      if (s.status == kExitOk) s.status = kExitInput;
    }
    return -1;
  }
  in.end = static_cast<std::size_t>(n);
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

  if (!host.open_input(input_name)) {
    say_text(s, s.prog);
    say_text(s, ": Can't open binary image '");
    say_text(s, input_name);
    say_text(s, "'\n");
    return s.status = kExitInput;
  }
  if (start_output(s)) {
    while (s.Sane == 1) {
      if (getA(s) < 0) break;
      VOZMML_Write(s);
    }
    if (s.warnings) warn_input_end(s);
    finish_output(s);
  }
  host.close_input();
  if (s.warnings) warn_summary(s);
  return s.status;
}

}  // namespace mml2voz
