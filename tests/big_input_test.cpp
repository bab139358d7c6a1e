// Inputs too big to store: a line of a gigabyte and a stream past 4 GiB, made on the fly by the
// host, with the output checked as it arrives. The converter must stream: its writes stay
// block-sized and its memory does not grow with the input.
#include <gtest/gtest.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// clang-format off: psapi.h needs windows.h before it
#include <psapi.h>
// clang-format on
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "conversion.h"

namespace mml2voz {
namespace {

// Under the sanitizers the inputs are cut down; they then stay below 4 GiB.
#ifdef MML2VOZ_SMALL_BIG_INPUTS
constexpr std::uint64_t kLineBytes = std::uint64_t{64} << 20;
constexpr std::uint64_t kStreamMiB = 256;
#else
constexpr std::uint64_t kLineBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kStreamMiB = 4097;
#endif

// A text of `head`, then `period` `repeats` times, then `foot`, read or compared piece by
// piece at any offset without ever being held whole.
class Periodic {
 public:
  Periodic(std::string head, const std::string& period, std::uint64_t repeats, std::string foot)
      : head_(std::move(head)), period_(period.size()), repeats_(repeats), foot_(std::move(foot)) {
    while (rep_.size() < kInputBlock + kOutputBlock + period_) rep_ += period;
  }

  std::uint64_t size() const { return head_.size() + period_ * repeats_ + foot_.size(); }

  // Copies (copy) or compares (!copy) up to n bytes from offset at; the count handled, or
  // ~0 when a comparison found a difference.
  std::size_t visit(std::uint64_t at, char* p, std::size_t n, bool copy) const {
    std::size_t done = 0;
    while (done < n && at < size()) {
      const char* src;
      std::size_t k;
      std::uint64_t body = period_ * repeats_;
      if (at < head_.size()) {
        src = head_.data() + at;
        k = head_.size() - at;
      } else if (at - head_.size() < body) {
        std::uint64_t off = at - head_.size();
        std::size_t phase = static_cast<std::size_t>(off % period_);
        src = rep_.data() + phase;
        k = static_cast<std::size_t>(std::min<std::uint64_t>(rep_.size() - phase, body - off));
      } else {
        std::size_t off = static_cast<std::size_t>(at - head_.size() - body);
        src = foot_.data() + off;
        k = foot_.size() - off;
      }
      k = std::min(k, n - done);
      if (copy)
        std::memcpy(p + done, src, k);
      else if (std::memcmp(p + done, src, k) != 0)
        return ~std::size_t{0};
      done += k;
      at += k;
    }
    return done;
  }

 private:
  std::string head_;
  std::size_t period_;
  std::uint64_t repeats_;
  std::string foot_;
  std::string rep_;  // the period repeated past the largest piece
};

// Reads a Periodic input; checks the single output file against a Periodic text as it is
// written, or keeps it when it is small.
class StreamHost final : public Host {
 public:
  StreamHost(const Periodic& in, const Periodic* expected) : in_(in), expected_(expected) {}

  std::uint64_t written = 0;                     // bytes written to the output
  std::uint64_t first_diff = ~std::uint64_t{0};  // offset of the first write that differed
  std::size_t largest_write = 0;
  int opens = 0, closes = 0;
  std::string kept;  // the output, when no expected text is given
  std::string out;   // standard output

  bool open_input(const char*) override { return true; }
  long read_input(char* buf, std::size_t n) override {
    std::size_t k = in_.visit(read_, buf, n, true);
    read_ += k;
    return static_cast<long>(k);
  }
  void close_input() override {}
  bool is_standard_output(const char*) override { return false; }
  void begin_outputs(const OutputNames&) override {}
  int open_output(std::uint64_t) override { return opens++; }
  bool write_output(int, const char* data, std::size_t n) override {
    largest_write = std::max(largest_write, n);
    if (expected_) {
      if (expected_->visit(written, const_cast<char*>(data), n, false) != n &&
          first_diff == ~std::uint64_t{0})
        first_diff = written;
    } else {
      kept.append(data, n);
    }
    written += n;
    return true;
  }
  bool close_output(int) override { return ++closes, true; }
  Placing place_outputs(std::uint64_t&, std::uint64_t&) override { return kPlaced; }
  void discard_outputs() override {}
  bool say(const char* text, std::size_t n) override { return out.append(text, n), true; }
  bool warn(const char* text, std::size_t n) override { return err.append(text, n), true; }
  std::string err;  // the warnings of -w

  std::uint64_t read_total() const { return read_; }

 private:
  const Periodic& in_;
  const Periodic* expected_;
  std::uint64_t read_ = 0;
};

long max_rss_kib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS m{};
  GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
  return static_cast<long>(m.PeakWorkingSetSize / 1024);
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
#endif
}

// Runs one conversion; the growth of the peak memory during it, in KiB.
long convert_measured(StreamHost& host, bool warnings = false) {
  auto s = std::make_unique<Conversion>();  // zeroed, so its pages count before the run
  s->options.warnings = warnings;
  long before = max_rss_kib();
  EXPECT_EQ(convert(*s, host, "song.mml"), kExitOk);
  return max_rss_kib() - before;
}

void expect_streamed(const StreamHost& host, long growth_kib) {
  EXPECT_EQ(host.out, "");
  EXPECT_EQ(host.opens, 1);
  EXPECT_EQ(host.closes, 1);
  EXPECT_LE(host.largest_write, kOutputBlock);
#ifndef MML2VOZ_SMALL_BIG_INPUTS
  EXPECT_LT(growth_kib, 1024) << "peak memory grew with the input";
#else
  (void)growth_kib;  // the sanitizers' own bookkeeping grows
#endif
}

// One line of a gigabyte, no line end: a note with a length again and again, blanks between,
// then a note that leaves a run open for the end to close.
TEST(BigInput, GigabyteLineWithoutLineEnd) {
  const std::string period = "c8" + std::string(14, ' ');
  const std::uint64_t n = kLineBytes / period.size() + 1;
  Periodic in("", period, n, "c");
  Periodic expected("\n ;track 0 \n .db 8 , \"C\", 4 ", ", 8 , \"C\", 4 ", n - 1, ", \"C\"");
  StreamHost host(in, &expected);
  long growth = convert_measured(host);
  EXPECT_GE(in.size(), kLineBytes);
  EXPECT_EQ(host.read_total(), in.size());
  EXPECT_EQ(host.written, expected.size());
  EXPECT_EQ(host.first_diff, ~std::uint64_t{0}) << "output differs at " << host.first_diff;
  expect_streamed(host, growth);
}

// Past 4 GiB: lines and tracks of a mebibyte each, mostly bytes that are skipped, and a last
// note behind the 4 GiB mark. With -w, whose positions count input offsets, each line has a
// warning near its end (the first hundred are shown, the rest counted).
void stream_past_4gib(bool warnings) {
  const std::string chunk = "c" + std::string((1 << 20) - 4, ' ') + "x;\n";
  Periodic in("", chunk, kStreamMiB, "e");
  StreamHost host(in, nullptr);
  host.kept.reserve(kStreamMiB * 64);
  host.err.reserve(kStreamMiB * 80);
  long growth = convert_measured(host, warnings);
  EXPECT_EQ(host.read_total(), in.size());
#ifndef MML2VOZ_SMALL_BIG_INPUTS
  EXPECT_GT(in.size(), std::uint64_t{4} << 30);
#endif

  std::string expected;
  char hex[24];
  for (std::uint64_t j = 0; j < kStreamMiB; ++j) {
    if (j) {
      std::snprintf(hex, sizeof hex, "%" PRIX64, j);
      expected += std::string("\n ;track ") + hex + " \n";
    }
    std::snprintf(hex, sizeof hex, "%" PRIX64, j);
    const char* note = j >= 4 && j <= 9 ? "X" : "C";  // tracks 4 to 9 hold noise
    expected += std::string(" .db \"") + note + "\"\n .db -1   ;end of track " + hex + " \n\n";
  }
  std::snprintf(hex, sizeof hex, "%" PRIX64, kStreamMiB);
  expected += std::string("\n ;track ") + hex + " \n .db \"E\"";
  expected.insert(0, "\n ;track 0 \n");
  EXPECT_EQ(host.kept.size(), expected.size());
  auto diff = std::mismatch(expected.begin(), expected.end(), host.kept.begin(), host.kept.end());
  EXPECT_TRUE(diff.first == expected.end())
      << "output differs at " << (diff.first - expected.begin()) << ": "
      << std::string(diff.second, host.kept.end()).substr(0, 80);
  expect_streamed(host, growth);

  if (!warnings) {
    EXPECT_EQ(host.err, "");
    return;
  }
  // The first 100 letters are shown, the rest counted.
  std::string warned;
  const std::string col = ":" + std::to_string(chunk.size() - 2) + ": ";
  for (std::uint64_t line = 1; line <= 100; ++line)
    warned += "song.mml:" + std::to_string(line) + col +
              "warning: skipped letter 'x': not a command [letter]\n";
  warned += "song.mml:100" + col +
            "note: further warnings like this one are not shown (at most 100 of each kind are) "
            "[letter]\n";
  warned += "song.mml:" + std::to_string(kStreamMiB + 1) + ":2: warning: track " + hex +
            " is not ended by ';': it gets no -1 end marker [track-end]\n";
  warned += "song.mml: " + std::to_string(kStreamMiB + 1) + " warnings (" +
            std::to_string(kStreamMiB - 100) + " not shown)\n";
  EXPECT_TRUE(host.err == warned) << "warnings differ; the last: "
                                  << host.err.substr(host.err.size() -
                                                     std::min<std::size_t>(host.err.size(), 200));
}

TEST(BigInput, StreamPast4GiB) { stream_past_4gib(false); }
TEST(BigInput, StreamPast4GiBWithWarnings) { stream_past_4gib(true); }

}  // namespace
}  // namespace mml2voz
