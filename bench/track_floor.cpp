// The floor of split mode's files: track_floor TRACKS BYTES [aside|unnamed|early|folder] [--steps]
// creates TRACKS files VOZMML-0.asm, VOZMML-1.asm, ... (numbered in hexadecimal) in the current
// directory and writes BYTES bytes to each: one create, one write and one close a file, the least
// any program that writes that many files does. The modes put the files in place whole, as the
// converter must, in the ways weighed against each other (see HACKING.md):
//   aside    each written under another name and closed; all renamed onto their own names at the
//            end (the converter's way)
//   unnamed  each written to an unnamed file (O_TMPFILE) that stays open until all are written,
//            then linked under its name (linkat with AT_EMPTY_PATH, which a kernel since 6.10
//            allows the file's opener; else through /proc/self/fd) and closed, in order
//   early    each written to an unnamed file and linked under its name as soon as it is written:
//            every file whole when it appears, but each one there before the last is written
//   folder   all written in a hidden folder beside `out`, which is then renamed onto `out` (made
//            empty here beforehand): one rename in all, but the folder itself is replaced
// With --steps it prints the time each kind of system call took, a file on average.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The time spent in each kind of call, where --steps asks for it.
struct Steps {
  bool on = false;
  double create = 0, write = 0, close = 0, place = 0;
  double mark = 0;

  static double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  void start() {
    if (on) mark = now();
  }
  // Adds the time since the last start or add to `step`.
  void add(double& step) {
    if (!on) return;
    const double t = now();
    step += t - mark;
    mark = t;
  }
};

Steps steps;

bool write_file(int fd, const std::vector<char>& bytes) {
  if (fd < 0) return false;
  steps.start();
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  steps.add(steps.write);
  return written;
}

int create(int dir, const char* name, int flags) {
  steps.start();
  const int fd = openat(dir, name, flags | O_WRONLY | O_CLOEXEC, 0666);
  steps.add(steps.create);
  return fd;
}

bool close_file(int fd) {
  steps.start();
  const bool closed = close(fd) == 0;
  steps.add(steps.close);
  return closed;
}

// Links the unnamed file open on `fd` under `name` in `dir`.
bool link_unnamed(int fd, int dir, const char* name) {
  steps.start();
  bool linked = linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0;
  if (!linked && (errno == ENOENT || errno == EPERM)) {  // a kernel that allows it only to root
    char proc[40];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    linked = linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0;
  }
  steps.add(steps.place);
  return linked;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = "";
  bool usage = argc < 3;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0)
      steps.on = true;
    else if (*mode == '\0')
      mode = argv[i];
    else
      usage = true;
  }
  const bool aside = std::strcmp(mode, "aside") == 0;
  const bool unnamed = std::strcmp(mode, "unnamed") == 0;
  const bool early = std::strcmp(mode, "early") == 0;
  const bool folder = std::strcmp(mode, "folder") == 0;
  if (usage || (*mode && !aside && !unnamed && !early && !folder)) {
    std::fprintf(stderr, "usage: %s TRACKS BYTES [aside|unnamed|early|folder] [--steps]\n",
                 argv[0]);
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
    if (unnamed || early) {
      const int fd = create(dir, ".", O_TMPFILE);
      if (!write_file(fd, bytes)) return 5;
      if (unnamed)
        open_files.push_back(fd);
      else if (!link_unnamed(fd, dir, name) || !close_file(fd))
        return 5;
    } else {
      if (aside) std::snprintf(temp, sizeof temp, ".%s.floor", name);
      const int fd = create(dir, aside ? temp : name, aside ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC);
      if (!write_file(fd, bytes) || !close_file(fd)) return 5;
    }
  }
  for (unsigned long long t = 0; t < tracks && (aside || unnamed); ++t) {
    std::snprintf(name, sizeof name, "VOZMML-%llX.asm", t);
    if (unnamed) {
      if (!link_unnamed(open_files[t], dir, name) || !close_file(open_files[t])) return 5;
    } else {
      std::snprintf(temp, sizeof temp, ".%s.floor", name);
      steps.start();
      if (renameat(dir, temp, dir, name) != 0) return 5;
      steps.add(steps.place);
    }
  }
  if (folder) {
    steps.start();
    if (rename(".out.floor", "out") != 0) return 5;
    steps.add(steps.place);
  }
  if (steps.on && tracks > 0) {
    const double us = 1e6 / static_cast<double>(tracks);
    std::printf(
        "a file: create %.1f us, write %.1f us, close %.1f us, put in place %.1f us;"
        " in all %.1f us\n",
        steps.create * us, steps.write * us, steps.close * us, steps.place * us,
        (steps.create + steps.write + steps.close + steps.place) * us);
  }
  return 0;
}
