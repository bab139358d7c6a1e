// The floor of split mode's files: track_floor TRACKS BYTES creates TRACKS files VOZMML-0.asm,
// VOZMML-1.asm, ... (numbered in hexadecimal) in the current directory and writes BYTES bytes
// to each: one create, one write and one close a file, the least any program that writes that
// many files does.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TRACKS BYTES\n", argv[0]);
    return 1;
  }
  const unsigned long long tracks = std::strtoull(argv[1], nullptr, 10);
  const std::vector<char> bytes(std::strtoull(argv[2], nullptr, 10), 'c');
  char name[64];
  for (unsigned long long t = 0; t < tracks; ++t) {
    std::snprintf(name, sizeof name, "VOZMML-%llX.asm", t);
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0)
      return 5;
  }
  return 0;
}
