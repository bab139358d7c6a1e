// The library's throughput in memory, without the file system: MB/s of input (bytes_per_second)
// and of output (out_bytes_per_second) for the generated song in each mode.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "conversion.h"
#include "corpus.h"

namespace {

// Serves the input from memory and counts the output; the output itself is dropped.
class CountingHost final : public mml2voz::Host {
 public:
  // Only a reference is kept, so the song must outlive the host.
  explicit CountingHost(const std::string& input) : input_(input) {}
  std::size_t out_bytes = 0;

  bool open_input(const char*) override { return true; }
  long read_input(char* buf, std::size_t n) override {
    // copy() takes what is left when that is less than n, and returns 0 once at_ equals the size,
    // a position it still accepts without throwing.
    std::size_t k = input_.copy(buf, n, at_);
    at_ += k;
    return static_cast<long>(k);
  }
  void close_input() override {}
  bool is_standard_output(const char*) override { return false; }
  void begin_outputs(const mml2voz::OutputNames&) override {}
  // Every track gets the same handle, and write_output() ignores it, so split output adds up in
  // one count.
  int open_output(std::uint64_t) override { return 0; }
  bool write_output(int, const char* data, std::size_t n) override {
    // Keeps the compiler from treating the output pointer as unused, since the bytes are not read
    // here.
    benchmark::DoNotOptimize(data);
    out_bytes += n;
    return true;
  }
  bool close_output(int) override { return true; }
  Placing place_outputs(std::uint64_t&, std::uint64_t&) override { return kPlaced; }
  void discard_outputs() override {}
  bool say(const char*, std::size_t) override { return true; }

 private:
  const std::string& input_;
  // Never rewound, so each conversion needs a new host.
  std::size_t at_ = 0;
};

void convert(benchmark::State& state, mml2voz_bench::Style style, bool separate, bool pass,
             bool warnings = false) {
  // Made once, outside the timed loop; the generator may stop short of 1 MiB.
  const std::string song = mml2voz_bench::make_song(std::size_t{1} << 20, style);
  auto s = std::make_unique<mml2voz::Conversion>();
  std::size_t out = 0;
  for (auto _ : state) {
    // Freeing the old Conversion, allocating the new one and setting its options stay out of the
    // measured time.
    state.PauseTiming();
    s = std::make_unique<mml2voz::Conversion>();
    s->options.separate = separate;
    s->options.pass_comments = pass;
    s->options.warnings = warnings;
    CountingHost host(song);
    state.ResumeTiming();
    if (mml2voz::convert(*s, host, "song.mml") != mml2voz::kExitOk) state.SkipWithError("failed");
    out += host.out_bytes;
  }
  // Uses the song's real size rather than the size asked for.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * song.size()));
  state.counters["out_bytes_per_second"] =
      benchmark::Counter(static_cast<double>(out), benchmark::Counter::kIsRate);
}

void BM_Song(benchmark::State& st) { convert(st, mml2voz_bench::Style::kSong, false, false); }
void BM_SongSplit(benchmark::State& st) { convert(st, mml2voz_bench::Style::kSong, true, false); }
// The same song and options as BM_Song but for warnings, so the difference between the two is
// their cost.
void BM_SongWarnings(benchmark::State& st) {
  convert(st, mml2voz_bench::Style::kSong, false, false, true);
}
void BM_CommentHeavy(benchmark::State& st) {
  convert(st, mml2voz_bench::Style::kComments, false, false);
}
// Differs from BM_CommentHeavy only in pass_comments, on the same comment-laden song.
void BM_CommentHeavyPassed(benchmark::State& st) {
  convert(st, mml2voz_bench::Style::kComments, false, true);
}

}  // namespace

BENCHMARK(BM_Song)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongWarnings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentHeavy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommentHeavyPassed)->Unit(benchmark::kMillisecond);
