// The straightforward design, kept only as a yardstick for the benchmarks and never installed:
// one stdio call per input byte (fgetc), a seek back for every push-back, and one fprintf or
// fputc per output item. It translates like the converter and must write the same bytes.
#include <cstdio>
#include <cstring>

namespace {

// The translator's state is global and shared by the functions below. O is null between tracks
// when each track has its own file, from a footer until the next header opens a file.
std::FILE* F = nullptr;
std::FILE* O = nullptr;
int Sane = 0, Ain = 0, Param = 0, length = 4, mute = 0;
unsigned char A = 0;
// loopon counts the '$' of the current track, and j is the track number.
int separate = 0, reverse = 0, passcomments = 0;
unsigned long long loopon = 0, j = 0;
// These flags say how the next item joins the line: newline asks for a fresh .db, waschar means a
// quoted run is open, wasnum that a number came last. defer holds back a track's header until
// something is written for it.
int newline = 1, waschar = 0, wasnum = 0, defer = 0;
char FNAME[32] = "VOZMML-0.asm";
char Buf[4] = {' ', ' ', ' ', ' '};

// At the end of input A becomes 255, so callers test the returned int. Clearing Sane here ends the
// main loop even when note() was the one that met the end.
int getA() {
  Ain = std::fgetc(F);
  if (Ain == EOF) Sane = 0;
  A = static_cast<unsigned char>(Ain);
  return Ain;
}

void back(int c) {
  if (c != EOF) std::fseek(F, -1, SEEK_CUR);
}

bool digit(int c) { return c >= '0' && c <= '9'; }

// Takes at most three digits: of 1234 it reads 123, and the 4 goes back to the main loop, which
// skips it. Without a digit Param keeps its earlier value, so the command reuses the last number
// read.
void getnum() {
  int c = std::fgetc(F);
  if (!digit(c)) return back(c);
  Param = c - '0';
  c = std::fgetc(F);
  if (!digit(c)) return back(c);
  Param = Param * 10 + (c - '0');
  c = std::fgetc(F);
  if (!digit(c)) return back(c);
  Param = Param * 10 + (c - '0');
}

int PrtHeader() {
  if (!defer) return 0;
  if (separate) {
    O = std::fopen(FNAME, "wb");
    if (!O) {
      std::printf("Can't open file for writing.\n");
      Sane = 0;
      return 5;
    }
  }
  std::fprintf(O, "\n ;track %llX \n", j);
  defer = 0;
  return 0;
}

int outchar(int c) {
  int r = 0;
  if (newline) {
    r = PrtHeader();
    if (O) std::fprintf(O, " .db \"");
    newline = 0;
  } else if (wasnum) {
    std::fprintf(O, ", \"");
    wasnum = 0;
  }
  if (O) std::fputc(c, O);
  waschar = 1;
  return r;
}

// The mask writes negative values as 16-bit ones: o0 passes -1 and prints 65535.
int outnum(int n) {
  int r = 0;
  unsigned v = static_cast<unsigned>(n) & 0xFFFFu;
  if (newline) {
    r = PrtHeader();
    if (O) std::fprintf(O, " .db %u ", v);
    newline = 0;
  } else if (waschar) {
    std::fprintf(O, "\", %u ", v);
    waschar = 0;
  } else {
    std::fprintf(O, ", %u ", v);
  }
  wasnum = 1;
  return r;
}

// While a header is deferred, line ends are dropped; O may be null then.
int outeol(int c) {
  if (!defer) {
    if (waschar) std::fputc('"', O);
    std::fputc(c, O);
  }
  waschar = wasnum = 0;
  newline = 1;
  return 0;
}

int PrtFooter(int looping) {
  // A track without any output still gets its header here, and its own file in separate mode,
  // before the end mark.
  int r = PrtHeader();
  if (!O) return r;
  if (waschar) std::fputc('"', O);
  waschar = wasnum = 0;
  std::fprintf(O, "\n .db%s -1   ;end of %strack %llX \n\n", looping ? " \")\"," : "",
               looping ? "looping " : "", j);
  newline = 1;
  ++j;
  // The number is in hexadecimal, so the file after VOZMML-9.asm is VOZMML-A.asm.
  std::snprintf(FNAME, sizeof FNAME, "VOZMML-%llX.asm", j);
  defer = 1;
  if (separate) {
    std::fclose(O);
    O = nullptr;
  }
  return r;
}

// A length of its own goes in front of the note, and the default length is written again behind
// it. With length 8, "c+4." at the start of a line on track 0 gives: .db 4 , ".C#", 8
void note() {
  // The letter is saved first because getA() overwrites A while looking ahead. On tracks 4 to 9
  // pitch letters become X, while a lower-case r stays a rest.
  int c = A;
  if (j >= 4 && j <= 9 && c != 'r') c = 'x';
  Buf[0] = static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
  Buf[1] = 0;
  int n = getA();
  if (n == '+')
    Buf[1] = '#';
  else if (n == '-')
    Buf[1] = 'b';
  else
    back(n);
  n = getA();
  back(n);
  // Without a digit the note relies on the default length already in force, so no number is
  // written.
  if (!digit(n)) {
    outchar(Buf[0]);
    if (Buf[1]) outchar(Buf[1]);
    return;
  }
  getnum();
  outnum(Param);
  n = getA();
  if (n == '.')
    outchar('.');
  else
    back(n);
  outchar(Buf[0]);
  if (Buf[1]) outchar(Buf[1]);
  outnum(length);
}

void comment() {
  if (!O) return;
  switch (A) {
    case '\r':
    case '\n':
      std::fputc(A, O);
      newline = 1;
      waschar = wasnum = 0;
      mute = 0;
      break;
    // The first '/' only set mute and wrote nothing, so "//x" comes out as " ;x", or as " x" with
    // -c.
    case '/': std::fputs(passcomments ? " " : " ;", O); break;
    default: std::fputc(A, O); break;
  }
}

void VOZMML_Write() {
  if (mute) return comment();
  switch (A) {
    case '\n':
    case '\r': outeol(A); break;
    case ';':
      // The footer must come before the reset, since loopon decides whether it writes the closing
      // ")".
      PrtFooter(loopon > 0);
      loopon = 0;
      length = 4;
      break;
    case '$':
      // The first '$' of a track opens the loop with '('; later ones stay '$'.
      outchar(loopon ? '$' : '(');
      ++loopon;
      break;
    case '+': outchar('#'); break;
    case '-': outchar('b'); break;
    case '.': outchar('.'); break;
    case ']': outchar(']'); break;
    case '<': outchar(reverse ? '>' : '<'); break;
    case '>': outchar(reverse ? '<' : '>'); break;
    case '/':
      PrtHeader();
      if (waschar && O) std::fputc('"', O);  // the converter closes an open run here
      waschar = 0;
      mute = 1;
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'R':
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'r': note(); break;
    case 'L':
    case 'l':
      getnum();
      outnum(Param);
      // Kept so that note() can restore it after a note with its own length.
      length = Param;
      break;
    case 'O':
    case 'o':
      outchar('O');
      getnum();
      // Octaves are written one lower: o4 gives 3.
      outnum(Param - 1);
      break;
    case 'Q':
    case 'q':
      outchar('Q');
      getnum();
      outnum(Param);
      break;
    case 'T':
    case 't':
      outchar('T');
      getnum();
      outnum(Param);
      break;
    case '[':
      outchar('[');
      getnum();
      outnum(Param);
      break;
    case 'V':
    case 'v':
      outchar('V');
      getnum();
      // Tracks 0 to 3 scale the volume by 8, so v15 gives 120 there and 15 on later tracks.
      outnum(j <= 3 ? 8 * Param : Param);
      break;
    case '^':
      outchar('_');
      getnum();
      outnum(Param);
      break;
    default: break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "\nMML to VOZ v0.3 by Orvesk\nReads in a well-behaved MML file, spits out VOZMML "
      "ASM source\n\n");
  if (argc < 2) return 1;
  for (int i = 2; i < argc; ++i) {
    if (std::strncmp(argv[i], "-s", 2) == 0) separate = 1;
    if (std::strncmp(argv[i], "-r", 2) == 0) reverse = 1;
    if (std::strncmp(argv[i], "-c", 2) == 0) passcomments = 1;
  }
  Sane = 1;
  F = std::fopen(argv[1], "r");
  if (!F) return 2;
  O = std::fopen(FNAME, "wb");
  if (!O) return 5;
  // Track 0 gets its header at once, as defer starts at 0; later ones go through PrtHeader().
  std::fprintf(O, "\n ;track %llX \n", j);
  while (Sane == 1) {
    if (getA() == EOF) break;
    VOZMML_Write();
  }
  // O is null here when separate files are on and nothing was written after the last ';'.
  if (O) {
    if (waschar) std::fputc('"', O);
    std::fclose(O);
  }
  std::fclose(F);
  return 0;
}
