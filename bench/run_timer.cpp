// Times whole processes: run_timer [--fresh] N CMD [ARGS] [-- CMD [ARGS]]... runs each command
// N times, in turns so that a noisy machine hurts all of them alike, with standard output and
// standard error sent to /dev/null, and prints the median and the fastest wall time of each in
// seconds. Without --fresh every run rewrites the files of the run before, as in a build loop;
// with it the VOZMML-*.asm files of the current directory are removed before each run (untimed),
// so that no run pays for truncating what an earlier one wrote (on some file systems, closing a
// truncated file also starts writing it back).
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void remove_outputs() {
  DIR* d = opendir(".");
  if (!d) return;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, "VOZMML-", 7) == 0) unlink(e->d_name);
  closedir(d);
}

double run_once(char** argv, bool fresh) {
  if (fresh) remove_outputs();
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "run_timer: %s failed\n", argv[0]);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool fresh = argc > 1 && std::strcmp(argv[1], "--fresh") == 0;
  if (fresh) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--fresh] N CMD [ARGS] [-- CMD [ARGS]]...\n", argv[0]);
    return 1;
  }
  int n = std::atoi(argv[1]);
  std::vector<char**> cmds{argv + 2};
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      cmds.push_back(argv + i + 1);
    }
  std::vector<std::vector<double>> times(cmds.size());
  for (int k = 0; k < n; ++k)
    for (std::size_t c = 0; c < cmds.size(); ++c) times[c].push_back(run_once(cmds[c], fresh));
  for (auto& t : times) {
    std::sort(t.begin(), t.end());
    std::printf("%.6f %.6f\n", t[t.size() / 2], t[0]);
  }
  return 0;
}
