// The editors' grammars, made from the converter itself. What each byte is where a command may
// begin comes from the command table (query::byte_class, query::command_name), and how a command
// goes on behind its byte (the accidental a note takes, the digits of a number, the dot behind a
// note's length) from its row. So the grammars follow what the translator does, and a new
// command, or a new byte of one, reaches both of them when they are written again.
//
//   mml_grammars write DIR              writes DIR/vim/syntax/mml.vim and
//                                       DIR/vscode/syntaxes/mml.tmLanguage.json (DIR: editors/)
//   mml_grammars check                  converts short probes and fails where a row of the
//                                       command table says otherwise than the converter does
//   mml_grammars probe                  writes a song that puts every printable byte, tab, CR and
//                                       control byte where a command begins and behind each kind
//                                       of command, characters outside ASCII, and random lines
//   mml_grammars expect vim SONG        what each character of SONG is as the converter reads
//   mml_grammars expect textmate SONG   it, named as the grammar names it: "LINE:COL NAME" per
//                                       character. For Vim COL counts bytes and only a line feed
//                                       ends a line; for TextMate COL counts UTF-16 units and a
//                                       CR ends a line too, as in VS Code.
//
// The tests check the rows, compare the files that `write` makes with those in the repository,
// and what each editor shows for the probe song with what `expect` says.
#include "grammars.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace grammars = mml2voz::grammars;

std::string read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) grammars::fail(std::string("cannot read ") + path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  if (!f) grammars::fail("cannot write " + path);
}

int usage() {
  std::cerr << "usage: mml_grammars write DIR | check | probe | expect vim|textmate SONG\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const grammars::Table t = grammars::read_table();
  grammars::check_names(t);
  if (args[0] == "check" && args.size() == 1) {
    grammars::check_rows_against_converter(t);
    return 0;
  }
  if (args[0] == "probe" && args.size() == 1) {
    std::cout << grammars::probe_song(t);
    return std::cout.flush() ? 0 : 1;
  }
  if (args[0] == "write" && args.size() == 2) {
    write_file(args[1] + "/vim/syntax/mml.vim", grammars::vim_syntax(t));
    write_file(args[1] + "/vscode/syntaxes/mml.tmLanguage.json", grammars::textmate_grammar(t));
    return 0;
  }
  if (args[0] == "expect" && args.size() == 3 && (args[1] == "vim" || args[1] == "textmate")) {
    grammars::expect(t, read_file(argv[3]), args[1] == "vim");
    return std::cout.flush() ? 0 : 1;
  }
  return usage();
}
