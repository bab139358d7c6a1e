// Writes a generated song to standard output: gen_corpus SIZE[K|M] [song|comments] [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corpus.h"

// An unreadable SIZE parses as 0, and a STYLE other than "comments" means plain song. The exit
// status is 1 when standard output takes fewer bytes than the song has.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SIZE[K|M] [song|comments] [SEED]\n", argv[0]);
    return 1;
  }
  char* end = nullptr;
  std::size_t size = std::strtoull(argv[1], &end, 10);
  // strtoull leaves end on the first character behind the digits, so 64K becomes 64 << 10 = 65536
  // bytes.
  if (*end == 'K' || *end == 'k') size <<= 10;
  if (*end == 'M' || *end == 'm') size <<= 20;
  mml2voz_bench::Style style = mml2voz_bench::Style::kSong;
  if (argc > 2 && std::strcmp(argv[2], "comments") == 0) style = mml2voz_bench::Style::kComments;
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::string song = mml2voz_bench::make_song(size, style, seed);
  return std::fwrite(song.data(), 1, song.size(), stdout) == song.size() ? 0 : 1;
}
