// The POSIX host's signal handler and what it finds: the temporaries are found from the names'
// pattern and a count, not from a list (see host_posix_state.h), so that the memory of a run
// stays the same for any number of tracks.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "host_posix_state.h"
#include "writer.h"

namespace mml2voz {
namespace posix_host {

Pattern g_pattern;
std::atomic<std::uint64_t> g_first{0};
std::atomic<std::uint64_t> g_count{0};
UnpatternedOutput* volatile g_unpatterned = nullptr;
std::atomic<std::size_t> g_unpatterned_count{0};

namespace {

std::size_t g_unpatterned_capacity = 0;

// Every signal whose default action ends the process and that can be caught, but SIGPIPE and
// SIGXFSZ, which are failed writes.
const int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  static const sigset_t set = ending_signals();
  sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void publish(const UnpatternedOutput& e) {
  const std::size_t n = g_unpatterned_count.load();
  if (n == g_unpatterned_capacity) {
    const std::size_t capacity = g_unpatterned_capacity ? 2 * g_unpatterned_capacity : 8;
    auto* grown =
        static_cast<UnpatternedOutput*>(std::malloc(capacity * sizeof(UnpatternedOutput)));
    if (!grown) std::abort();
    if (n) std::memcpy(static_cast<void*>(grown), g_unpatterned, n * sizeof(UnpatternedOutput));
    UnpatternedOutput* old = g_unpatterned;
    g_unpatterned = grown;
    g_unpatterned_capacity = capacity;
    std::free(old);
  }
  g_unpatterned[n] = e;
  g_unpatterned_count.store(n + 1);
}

std::size_t pattern_base(char* out, std::uint64_t t) {
  const Pattern& p = g_pattern;
  char digits[16];
  const std::size_t d = p.split ? writer::hex(t, digits) : 0;
  const std::size_t size = p.head_size + d + p.tail_size;
  if (size > kNameMax) return size;
  std::memcpy(out, p.head, p.head_size);
  std::memcpy(out + p.head_size, digits, d);
  std::memcpy(out + p.head_size + d, p.tail, p.tail_size);
  out[size] = '\0';
  return size;
}

void temp_name(char* out, const char* base, std::size_t n, const char* tag, std::uint64_t t) {
  std::size_t at = 0;
  out[at++] = '.';
  const bool cut = 1 + n + 1 + kTagSize > kNameMax;
  const std::size_t keep = cut ? kNameMax - (1 + 1 + kTagSize + 1 + 16) : n;
  std::memcpy(out + at, base, keep);
  at += keep;
  out[at++] = '.';
  std::memcpy(out + at, tag, kTagSize);
  at += kTagSize;
  if (cut) {
    out[at++] = '.';
    at += writer::hex(t, out + at);
  }
  out[at] = '\0';
}

void remove_created(const UnpatternedOutput& e) {
  struct stat st;
  if (e.dir >= 0 && ::fstatat(e.dir, e.base, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == e.dev &&
      st.st_ino == e.ino && S_ISREG(st.st_mode) && st.st_size == 0)
    ::unlinkat(e.dir, e.base, 0);
}

void remove_temporaries() {
  const std::uint64_t first = g_first.load(), count = g_count.load();
  const std::size_t n = g_unpatterned_count.load();
  const UnpatternedOutput* unpatterned = g_unpatterned;
  char base[kNameMax + 1], name[kNameMax + 1];
  std::size_t k = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t track = first + i;
    while (k < n && unpatterned[k].track < track) ++k;
    if (k < n && unpatterned[k].track == track) continue;
    const std::size_t size = pattern_base(base, track);
    if (size > kNameMax) continue;
    temp_name(name, base, size, g_pattern.tag, track);
    ::unlinkat(g_pattern.dir, name, 0);
  }
  for (k = 0; k < n; ++k) {
    const UnpatternedOutput& e = unpatterned[k];
    if (e.kind == kAsideNamedAlone && e.temp_name[0]) ::unlinkat(e.dir, e.temp_name, 0);
    if (e.created) remove_created(e);
  }
}

namespace {

// The state of a small random generator, for the names of temporaries.
std::uint64_t g_random = 0;

std::uint64_t next_random() {
  if (!g_random) {
    if (::getrandom(&g_random, sizeof g_random, GRND_NONBLOCK) != sizeof g_random) {
      struct timespec ts {};
      clock_gettime(CLOCK_REALTIME, &ts);
      g_random = static_cast<std::uint64_t>(ts.tv_nsec) ^
                 (static_cast<std::uint64_t>(ts.tv_sec) << 20) ^
                 (static_cast<std::uint64_t>(::getpid()) << 40);
    }
    g_random |= 1;
  }
  // xorshift64*
  g_random ^= g_random >> 12;
  g_random ^= g_random << 25;
  g_random ^= g_random >> 27;
  return g_random * 2685821657736338717ull;
}

void on_signal(int sig) {
  const int saved = errno;
  remove_temporaries();
  // Dies of the signal itself, so that the shell sees it.
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  errno = saved;
  _exit(128 + sig);
}

}  // namespace

void random_tag(char* tag) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t r = next_random();
  for (std::size_t i = 0; i < kTagSize; ++i, r /= 62) tag[i] = kChars[r % 62];
  tag[kTagSize] = '\0';
}

}  // namespace posix_host

void handle_signals() {
  using namespace posix_host;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_mask = ending_signals();
  auto take = [&sa](int sig) {
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) != 0) return;
    // One ignored at start (nohup, a background job) stays ignored; one that already has a
    // handler (a sanitizer's) keeps it.
    if (old.sa_handler != SIG_DFL) sigaction(sig, &old, nullptr);
  };
  for (int sig : kEnding) take(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) take(sig);
  // A reader that has gone and a file size limit are failed writes, not the end.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mml2voz
