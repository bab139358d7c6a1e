// The I/O floor: does the converter's I/O and nothing else. io_floor INPUT OUTPUT_BYTES
// [aside|synced] reads INPUT in blocks of the converter's size and writes OUTPUT_BYTES bytes
// (copies of the input) to VOZMML-0.asm in the current directory, spread over the run as the
// converter spreads them. With `aside` it writes them as the converter does, under another name,
// and renames them onto VOZMML-0.asm: the least that a program that puts its output in place
// whole does. With `synced` it also makes them stay on the disk (fdatasync) before the rename
// and syncs the folder after, as the converter does with --sync.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 64 * 1024;
char in_buf[kBlock];
char out_buf[kBlock];

bool write_all(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t k = write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT_BYTES [aside|synced]\n", argv[0]);
    return 1;
  }
  const bool synced = argc > 3 && std::strcmp(argv[3], "synced") == 0;
  const bool aside = synced || (argc > 3 && std::strcmp(argv[3], "aside") == 0);
  const char* const name = aside ? ".VOZMML-0.asm.floor" : "VOZMML-0.asm";
  std::fputs(
      "\nMML to VOZ v0.3 by Orvesk\nReads in a well-behaved MML file, spits out VOZMML ASM "
      "source\n\n",
      stdout);
  unsigned long long want = std::strtoull(argv[2], nullptr, 10);
  int in = open(argv[1], O_RDONLY);
  if (in < 0) return 2;
  struct stat st;
  if (fstat(in, &st) != 0) return 2;
  unsigned long long in_size = st.st_size > 0 ? static_cast<unsigned long long>(st.st_size) : 1;
  int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 5;

  unsigned long long read_total = 0, written = 0;
  std::size_t out_len = 0;
  for (;;) {
    ssize_t n = read(in, in_buf, kBlock);
    if (n < 0) return 2;
    if (n == 0) break;
    read_total += static_cast<unsigned long long>(n);
    // Output due so far, in proportion to the input read; made of the input's bytes.
    unsigned long long due = read_total >= in_size ? want : want * read_total / in_size;
    std::size_t from = 0;
    while (written + out_len < due) {
      std::size_t k = kBlock - out_len;
      if (k > due - written - out_len) k = static_cast<std::size_t>(due - written - out_len);
      if (k > static_cast<std::size_t>(n) - from) k = static_cast<std::size_t>(n) - from;
      std::memcpy(out_buf + out_len, in_buf + from, k);
      out_len += k;
      from = (from + k) % static_cast<std::size_t>(n);
      if (out_len == kBlock) {
        if (!write_all(out, out_buf, out_len)) return 5;
        written += out_len;
        out_len = 0;
      }
    }
  }
  if (!write_all(out, out_buf, out_len)) return 5;
  if (synced && fdatasync(out) != 0) return 5;
  if (aside && rename(name, "VOZMML-0.asm") != 0) return 5;
  if (synced) {
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) return 5;
    close(dir);
  }
  if (close(out) != 0) return 5;
  close(in);
  return 0;
}
