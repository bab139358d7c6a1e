// Runs a program with some system calls made to fail, for the placement tests: every call of
// each one named returns the error given, as a failing disk would make it. The program is linked
// statically, so the calls are stopped in the kernel, by a seccomp filter.
//
// Usage: fault_exec CALL=ERROR... -- PROGRAM [ARGS]
//   CALL is one of the names below, ERROR EIO, ENOSPC or EOPNOTSUPP (a file system that does not
//   have the call). Exits 77 where the system cannot do it.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;  // not known here: the tests that need it are skipped
#endif

struct Call {
  const char* name;
  std::vector<long> numbers;  // a name may stand for more than one call (renameat2)
};

const Call kCalls[] = {
    {"fdatasync", {SYS_fdatasync}},
    {"fsync", {SYS_fsync}},
    {"syncfs", {SYS_syncfs}},
    {"sync_file_range", {SYS_sync_file_range}},
    {"fallocate", {SYS_fallocate}},
    {"pwrite64", {SYS_pwrite64}},
#ifdef SYS_renameat
    {"renameat", {SYS_renameat, SYS_renameat2}},
#else
    {"renameat", {SYS_renameat2}},
#endif
};

int usage() {
  std::fprintf(stderr, "usage: fault_exec CALL=EIO|ENOSPC|EOPNOTSUPP... -- PROGRAM [ARGS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (kArch == 0) return 77;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return usage();
    const std::string name = arg.substr(0, eq), error = arg.substr(eq + 1);
    const unsigned code = error == "EIO"          ? EIO
                          : error == "ENOSPC"     ? ENOSPC
                          : error == "EOPNOTSUPP" ? EOPNOTSUPP
                                                  : 0;
    const Call* call = nullptr;
    for (const Call& c : kCalls)
      if (name == c.name) call = &c;
    if (!call || !code) return usage();
    for (long nr : call->numbers) {
      filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
      filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | code));
    }
  }
  if (i + 1 >= argc) return usage();
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog prog{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
    std::perror("fault_exec: seccomp");
    return 77;
  }
  execvp(argv[i + 1], argv + i + 1);
  std::perror("fault_exec");
  return 127;
}
