// How long the language server takes for one change of a song while it is typed: the message
// of the whole text read as JSON, the song checked, and its diagnostics written out, in the
// process. Prints the median and the fastest of the runs, in milliseconds, and the parts.
// Usage: lsp_change [SIZE_KIB] [RUNS]   (default 1024 KiB, 21 runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "corpus.h"
#include "lsp_server.h"
#include "mml2voz.h"
#include "query.h"

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  // Songs of the generator with a few warnings in them: a mistyped letter now and then.
  std::string song = mml2voz_bench::make_song(kib * 1024);
  for (std::size_t at = 1000; at < song.size(); at += 50000)
    if (song[at] >= 'a' && song[at] <= 'g') song[at] = 'n';

  std::size_t sent = 0, published = 0;
  mml2voz::lsp::Server server(
      [&](const std::string& body) {
        sent += body.size();
        ++published;
      },
      [](const std::string& line) { std::fprintf(stderr, "log: %s\n", line.c_str()); }, "bench");
  server.handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
  json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument",
         {{"uri", "file:///song.mml"}, {"version", 1}, {"text", song}, {"languageId", "mml"}}}}}};
  server.handle(open.dump());
  server.idle();

  std::vector<double> whole, parse, check;
  mml2voz::query::Song checked;  // checked into again, as the server does
  for (int i = 0; i < runs; ++i) {
    // A keystroke: one byte more at the end, then less again.
    song += i % 2 ? "" : " ";
    if (i % 2) song.pop_back();
    const std::string body =
        json({{"jsonrpc", "2.0"},
              {"method", "textDocument/didChange"},
              {"params",
               {{"textDocument", {{"uri", "file:///song.mml"}, {"version", i + 2}}},
                {"contentChanges", {{{"text", song}}}}}}})
            .dump();
    Clock::time_point t = Clock::now();
    server.handle(body);
    server.idle();
    whole.push_back(ms_since(t));

    t = Clock::now();
    const json parsed = json::parse(body);
    parse.push_back(ms_since(t));
    t = Clock::now();
    mml2voz::query::inspect(song, mml2voz::Options(), checked);
    check.push_back(ms_since(t));
  }
  std::printf(
      "%zu KiB song, %d changes: median %.1f ms, fastest %.1f ms per change "
      "(reading the message %.1f ms, the query %.1f ms); %zu messages, %zu bytes sent\n",
      kib, runs, median(whole), *std::min_element(whole.begin(), whole.end()), median(parse),
      median(check), published, sent);
  return 0;
}
