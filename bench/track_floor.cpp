// The floor of split mode's files: track_floor TRACKS BYTES [aside|unnamed|folder] creates TRACKS
// files VOZMML-0.asm, VOZMML-1.asm, ... (numbered in hexadecimal) in the current directory and
// writes BYTES bytes to each: one create, one write and one close a file, the least any program
// that writes that many files does. The modes put the files in place whole, as the converter
// must, in the ways weighed against each other (see HACKING.md):
//   aside    each written under another name, closed and renamed onto its own (the converter's way)
//   unnamed  each written to an unnamed file (O_TMPFILE) that stays open until all are written,
//            then linked under its name through /proc/self/fd and closed, in order
//   folder   all written in a hidden folder beside `out`, which is then renamed onto `out` (made
//            empty here beforehand): one rename in all, but the folder itself is replaced
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool write_file(int fd, const std::vector<char>& bytes) {
  return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* const mode = argc == 4 ? argv[3] : "";
  const bool aside = std::strcmp(mode, "aside") == 0;
  const bool unnamed = std::strcmp(mode, "unnamed") == 0;
  const bool folder = std::strcmp(mode, "folder") == 0;
  if (argc < 3 || argc > 4 || (argc == 4 && !aside && !unnamed && !folder)) {
    std::fprintf(stderr, "usage: %s TRACKS BYTES [aside|unnamed|folder]\n", argv[0]);
    return 1;
  }
  const unsigned long long tracks = std::strtoull(argv[1], nullptr, 10);
  const std::vector<char> bytes(std::strtoull(argv[2], nullptr, 10), 'c');
  if (unnamed) {
    // Every file stays open until all are written: the descriptors bound the tracks.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || tracks + 16 > limit.rlim_cur) {
      std::fprintf(stderr, "track_floor: %llu tracks need more descriptors than the %llu allowed\n",
                   tracks, static_cast<unsigned long long>(limit.rlim_cur));
      return 1;
    }
  }
  if (folder && (mkdir("out", 0777) != 0 || mkdir(".out.floor", 0777) != 0)) return 5;
  const int dir = open(folder ? ".out.floor" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 5;
  std::vector<int> open_files;
  char name[64], temp[80];
  for (unsigned long long t = 0; t < tracks; ++t) {
    std::snprintf(name, sizeof name, "VOZMML-%llX.asm", t);
    if (unnamed) {
      const int fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
      if (!write_file(fd, bytes)) return 5;
      open_files.push_back(fd);
    } else if (aside) {
      std::snprintf(temp, sizeof temp, ".%s.floor", name);
      const int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (!write_file(fd, bytes) || close(fd) != 0 || renameat(dir, temp, dir, name) != 0) return 5;
    } else {
      const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (!write_file(fd, bytes) || close(fd) != 0) return 5;
    }
  }
  for (unsigned long long t = 0; t < open_files.size(); ++t) {
    std::snprintf(name, sizeof name, "VOZMML-%llX.asm", t);
    std::snprintf(temp, sizeof temp, "/proc/self/fd/%d", open_files[t]);
    if (linkat(AT_FDCWD, temp, dir, name, AT_SYMLINK_FOLLOW) != 0 || close(open_files[t]) != 0)
      return 5;
  }
  if (folder && rename(".out.floor", "out") != 0) return 5;
  return 0;
}
