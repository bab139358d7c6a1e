// The language server's parts in the process: the message reader's framing, the positions of
// the protocol, and the handlers' answers (hover texts, symbols, diagnostics, errors). The
// session over a real pipe, the real program's warnings against the diagnostics and a real
// editor are tested in lsp_client_test.py and lsp_nvim_test.lua.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lsp_fixes.h"
#include "lsp_reader.h"
#include "lsp_server.h"
#include "lsp_text.h"
#include "memory_host.h"
#include "query.h"

namespace mml2voz {
namespace lsp {
namespace {

using json = nlohmann::json;

std::string frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The events of a stream, as "M:body", "F" (a fault) and "T:size" (a message over the limit) in
// order, fed in pieces of `piece`.
std::vector<std::string> read_stream(const std::string& stream, std::size_t piece,
                                     std::size_t max_body = kMaxBody) {
  MessageReader r(max_body);
  std::vector<Event> events;
  for (std::size_t at = 0; at < stream.size(); at += piece)
    r.feed(stream.data() + at, std::min(piece, stream.size() - at), events);
  r.finish(events);
  std::vector<std::string> out;
  for (const Event& e : events)
    out.push_back(e.kind == Event::kMessage ? "M:" + e.text
                  : e.kind == Event::kFault ? "F"
                                            : "T:" + std::to_string(e.size));
  return out;
}

TEST(LspReader, FramesFaultsAndResynchronisation) {
  const std::string big(9000, 'x');
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
  } cases[] = {
      {"two messages", frame("{}") + frame("[1]"), {"M:{}", "M:[1]"}},
      {"line feeds alone, any case, other fields, blanks around the value",
       "content-length:  2 \nX-Other: 1\n\n{}",
       {"M:{}"}},
      {"UTF-8 named in either spelling",
       "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 2\r\n\r\n{}"
       "Content-Length: 1\r\nContent-Type: text/x; charset=\"UTF8\"\r\n\r\n1",
       {"M:{}", "M:1"}},
      {"another charset: skipped by its length",
       "Content-Length: 2\r\nContent-Type: text/x; charset=latin1\r\n\r\n{}" + frame("1"),
       {"F", "M:1"}},
      {"empty lines between messages",
       "\r\n\r\n" + frame("1") + "\r\n" + frame("2"),
       {"M:1", "M:2"}},
      {"an empty body", frame("") + frame("1"), {"M:", "M:1"}},
      {"no Content-Length: the bytes up to the next one are dropped",
       "Content-Type: x\r\n\r\n{\"a\":1}" + frame("2"),
       {"F", "M:2"}},
      {"a line that is no field", "hello\r\n" + frame("2"), {"F", "M:2"}},
      {"a length that is no number", "Content-Length: 1x\r\n\r\n1" + frame("2"), {"F", "M:2"}},
      {"a negative length", "Content-Length: -1\r\n\r\n" + frame("2"), {"F", "M:2"}},
      {"a length that does not fit",
       "Content-Length: 99999999999999999999\r\n\r\n" + frame("2"),
       {"F", "M:2"}},
      {"two lengths that differ",
       "Content-Length: 1\r\nContent-Length: 2\r\n\r\n12" + frame("3"),
       {"F", "M:3"}},
      {"a header of more than 8 KiB", "X: " + big + "\r\n" + frame("2"), {"F", "M:2"}},
      {"a body over the limit is dropped: the next Content-Length is read",
       frame(std::string(33, '{')) + frame("2"),
       {"T:33", "M:2"}},
      {"a length over the limit whose bytes never come: the next message is read",
       "Content-Length: 999999999999999999\r\n\r\n" + frame("2") + frame("3"),
       {"T:999999999999999999", "M:2", "M:3"}},
      {"the input ends inside a body", "Content-Length: 5\r\n\r\n12", {"F"}},
      {"the input ends inside a header", frame("1") + "Content-Len", {"M:1", "F"}},
      {"after a fault the next name is found in any case, inside a line",
       "hello\r\nxxCONTENT-LENGTH: 1\r\n\r\n2",
       {"F", "M:2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> whole = read_stream(c.stream, c.stream.size() + 1, 32);
    EXPECT_EQ(whole, c.events);
    // The same events however the stream is cut.
    for (std::size_t piece : {1, 2, 3, 7, 16})
      EXPECT_EQ(read_stream(c.stream, piece, 32), whole) << "in pieces of " << piece;
  }
}

TEST(LspReader, ALengthAloneClaimsNoMemory) {
  MessageReader r;
  std::vector<Event> events;
  const std::string head = "Content-Length: 60000000\r\n\r\nab";
  r.feed(head.data(), head.size(), events);
  r.finish(events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Event::kFault);
}

// "a\r\nb\rc\nd" with characters of 1 to 4 bytes: é (2 bytes, 1 UTF-16 unit), € (3 bytes, 1
// unit), 𝄞 (4 bytes, 2 units), and a byte that is no UTF-8 (1 unit).
TEST(LspText, PositionsInBothEncodings) {
  const std::string t = "a\r\nb\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9Ex\rc\xFFz\n";
  const Lines lines(t);
  ASSERT_EQ(lines.count(), 4u);
  EXPECT_EQ(lines.end(0), 1u);  // the CR of CR LF
  EXPECT_EQ(lines.start(1), 3u);
  const struct {
    std::uint64_t offset;
    Position utf16, utf8;
  } cases[] = {
      {0, {0, 0}, {0, 0}},  {1, {0, 1}, {0, 1}},  {2, {0, 1}, {0, 1}},  // inside CR LF
      {3, {1, 0}, {1, 0}},  {4, {1, 1}, {1, 1}},  {5, {1, 1}, {1, 1}},  // inside é
      {6, {1, 2}, {1, 3}},  {9, {1, 3}, {1, 6}},  {13, {1, 5}, {1, 10}}, {14, {1, 6}, {1, 11}},
      {15, {2, 0}, {2, 0}}, {17, {2, 2}, {2, 2}}, {19, {3, 0}, {3, 0}},  // behind the last line
                                                                         // feed
  };
  for (Encoding e : {Encoding::kUtf16, Encoding::kUtf8}) {
    // Asked for in order, in reverse and twice each: the walk from the last answer gives what
    // the walk from the line's start does.
    for (int order = 0; order < 2; ++order)
      for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[order ? std::size(cases) - 1 - i : i];
        const Position want = e == Encoding::kUtf16 ? c.utf16 : c.utf8;
        for (int twice = 0; twice < 2; ++twice) {
          const Position p = lines.position(c.offset, e);
          EXPECT_EQ(p.line, want.line) << c.offset;
          EXPECT_EQ(p.character, want.character) << c.offset;
        }
      }
  }
  // Back from positions: a character's start, a character past the line's end is its end, a
  // line past the last the end of the text; a UTF-16 position inside 𝄞 is behind it.
  const struct {
    Position p;
    Encoding e;
    std::uint64_t offset;
  } back[] = {
      {{1, 2}, Encoding::kUtf16, 6},  {{1, 3}, Encoding::kUtf8, 6},
      {{1, 5}, Encoding::kUtf16, 13}, {{1, 4}, Encoding::kUtf16, 13},
      {{0, 9}, Encoding::kUtf16, 1},  {{2, 99}, Encoding::kUtf8, 18},
      {{7, 0}, Encoding::kUtf16, 19}, {{3, 5}, Encoding::kUtf16, 19},
  };
  for (const auto& b : back)
    EXPECT_EQ(lines.offset(b.p, b.e), b.offset) << b.p.line << ":" << b.p.character;
}

// A server in the process, with its messages kept.
struct Session {
  std::vector<json> sent;
  std::vector<std::string> logged;
  Server server{[this](const std::string& body) { sent.push_back(json::parse(body)); },
                [this](const std::string& line) { logged.push_back(line); }, "0"};
  int next_id = 1;

  explicit Session(json capabilities = json::object(), json init = nullptr) {
    json params = {{"capabilities", capabilities}};
    if (!init.is_null()) params["initializationOptions"] = init;
    request("initialize", params);
    notify("initialized", json::object());
  }
  void notify(const std::string& method, json params) {
    server.handle(json({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump());
  }
  // The answer to a request: its result, or its error.
  json request(const std::string& method, json params) {
    const int id = next_id++;
    server.handle(
        json({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}).dump());
    for (const json& m : sent)
      if (m.value("id", json()) == id) return m.contains("error") ? m["error"] : m["result"];
    ADD_FAILURE() << method << ": no answer";
    return nullptr;
  }
  void open(const std::string& text, const std::string& uri = "file:///s.mml") {
    notify(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", uri}, {"languageId", "mml"}, {"version", 1}, {"text", text}}}});
  }
  json hover(std::uint64_t line, std::uint64_t character,
             const std::string& uri = "file:///s.mml") {
    return request("textDocument/hover",
                   {{"textDocument", {{"uri", uri}}},
                    {"position", {{"line", line}, {"character", character}}}});
  }
  // The diagnostics published last for the document, and how many were published.
  json diagnostics(int* count = nullptr) {
    json last;
    int n = 0;
    for (const json& m : sent)
      if (m.value("method", "") == "textDocument/publishDiagnostics") {
        last = m["params"];
        ++n;
      }
    if (count) *count = n;
    return last;
  }
};

TEST(LspServer, HoverSaysWhatACommandWritesAndTheWarningsAtIt) {
  const struct {
    const char* song;
    std::uint64_t line, character;
    Options options;
    const char* text;  // nullptr: no hover
  } cases[] = {
      {"v40",
       0,
       1,
       {},
       "volume v40 on track 0\nwrites \"V\", 320\n"
       "warning: 'v' writes 320 (40 times 8 on track 0): a .db byte holds 0-255, "
       "the assembler stores 64"},
      {";;;;v40", 0, 4, {}, "volume v40 on track 4\nwrites \"V\", 40"},
      {"l16 c+8.",
       0,
       6,
       {},
       "note c+8. on track 0\nwrites 8 , \".C#\", 16\n"
       "plays C#4, 277.183 Hz from beat 0 (0.000 s) of the first pass"},
      {"c",
       0,
       0,
       {},
       "note c on track 0\nwrites \"C\"\nplays C4, 261.626 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      {"l16 o",
       0,
       4,
       {},
       "octave o on track 0\nwrites \"O\", 15\n"
       "warning: 'o' has no number: uses 16, the last number read"},
      {"<", 0, 0, flags(false, true), "octave down < on track 0\nwrites \">\""},
      {"c;;;;;;;;;;;c",
       0,
       12,
       {},
       "note c on track B\nwrites \"C\"\nplays C4, 261.626 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      {"$;", 0, 1, {}, "track end ; on track 0\nwrites \")\", -1"},
      {"c4..",
       0,
       3,
       {},
       "dot . on track 0\nwrites \".\"\n"
       "warning: stand-alone '.' dots the next note, not the one before it"},
      {"cnd", 0, 1, {}, "skipped on track 0\nwarning: skipped letter 'n': not a command"},
      // A run of skipped bytes, asked for at its second byte.
      {"l10000 c",
       0,
       5,
       {},
       "skipped on track 0\n"
       "warning: skipped 2 digits starting with '0': a number has at most "
       "three digits"},
      {"l10000 c",
       0,
       4,
       {},
       "skipped on track 0\n"
       "warning: skipped 2 digits starting with '0': a number has at most "
       "three digits"},
      {"c ,", 0, 2, {}, "skipped on track 0"},
      {"é c",
       0,
       2,
       {},
       "note c on track 0\nwrites \"C\"\nplays C4, 261.626 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      {"\xF0\x9D\x84\x9E c",
       0,
       3,
       {},
       "note c on track 0\nwrites \"C\"\nplays C4, 261.626 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      {"// hi\r\n;c",
       1,
       1,
       {},
       "note c on track 1\nwrites \"C\"\nplays C4, 261.626 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      // Where a note, rest or hit first plays (the player's model), and the pitch it plays.
      {"t60 l8 c d+4.",
       0,
       9,
       {},
       "note d+4. on track 0\nwrites 4 , \".D#\", 8\n"
       "plays D#4, 311.127 Hz from beat 0.5 (0.500 s) of the first pass"},
      {"c [0 d ] r", 0, 5, {}, "note d on track 0\nwrites \"D\"\nis not played on the first pass"},
      {"c [0 d ] r",
       0,
       9,
       {},
       "rest r on track 0\nwrites \"R\"\nrests from beat 1 (0.500 s) of the first pass"},
      {";;;; c",
       0,
       5,
       {},
       "note c on track 4\nwrites \"X\"\nhits from beat 0 (0.000 s) of the first pass"},
      {"> c", 0, 2, flags(false, true),
       "note c on track 0\nwrites \"C\"\nplays C3, 130.813 Hz from beat 0 (0.000 s) of the first "
       "pass"},
      {"c // hi",
       0,
       4,
       {},
       "comment on track 0\n"
       "writes the rest of the line as an assembler comment"},
      {"c // hi", 0, 4, flags(false, false, true),
       "comment on track 0\n"
       "writes the rest of the line into the output "
       "as it stands (-c)"},
      {"c / hi",
       0,
       3,
       {},
       "assembler source on track 0\n"
       "passes the rest of the line to the assembler as it stands\n"
       "warning: single '/' passes the rest of the line to the assembler: "
       "'//' makes a comment"},
      {"c\n", 1, 0, {}, "warning: track 0 is not ended by ';': it gets no -1 end marker"},
      {"c ;", 0, 1, {}, nullptr},     // a blank
      {"c\t;", 0, 1, {}, nullptr},    // a tab
      {"c\r\n;", 0, 1, {}, nullptr},  // a line end
      {"c;\n", 1, 0, {}, nullptr},    // the end, with no warning there
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    Session s(json::object(),
              {{"reverse", c.options.reverse}, {"passComments", c.options.pass_comments}});
    s.open(c.song);
    const json h = s.hover(c.line, c.character);
    if (!c.text) {
      EXPECT_TRUE(h.is_null()) << h.dump();
      continue;
    }
    ASSERT_TRUE(h.is_object()) << h.dump();
    EXPECT_EQ(h["contents"]["kind"], "plaintext");
    EXPECT_EQ(h["contents"]["value"], c.text);
  }
}

TEST(LspServer, HoverRangesAndMarkdown) {
  // A client that prefers markdown gets code spans and paragraphs; the range is the command's,
  // or the run's that the warning counts, in the client's units.
  Session s(json{{"textDocument", {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}}}}});
  s.open("\xF0\x9D\x84\x9E v40 77");
  json h = s.hover(0, 3);
  EXPECT_EQ(h["contents"]["kind"], "markdown");
  EXPECT_EQ(h["contents"]["value"],
            "volume `v40` on track 0\n\nwrites `\"V\", 320`\n\nwarning: 'v' writes 320 (40 times "
            "8 on track 0): a .db byte holds 0-255, the assembler stores 64");
  EXPECT_EQ(h["range"], json::parse(R"({"start":{"line":0,"character":3},
                                        "end":{"line":0,"character":6}})"));
  h = s.hover(0, 8);
  EXPECT_EQ(h["range"], json::parse(R"({"start":{"line":0,"character":7},
                                        "end":{"line":0,"character":9}})"));
  h = s.hover(0, 0);  // the four bytes of one character, not text
  EXPECT_EQ(h["range"], json::parse(R"({"start":{"line":0,"character":0},
                                        "end":{"line":0,"character":2}})"));
}

TEST(LspServer, DiagnosticsAtTheirBytesWithTheCapNote) {
  Session s;
  // A line of 101 mistyped letters and a note behind a character of 2 UTF-16 units and a CR LF.
  s.open("\xF0\x9D\x84\x9E\r\n" + std::string(101, 'n') + "c");
  s.server.idle();
  const json d = s.diagnostics();
  EXPECT_EQ(d["version"], 1);
  const json& list = d["diagnostics"];
  ASSERT_EQ(list.size(), 102u);  // 100 letters shown, the two-unit character, the track's end
  // The kind is the code, and no part of the message; the note on CR LF is none.
  EXPECT_EQ(list[0]["message"], "skipped character '\xF0\x9D\x84\x9E' (U+1D11E): not a command");
  EXPECT_EQ(list[0]["code"], "character");
  EXPECT_EQ(list[100]["code"], "letter");
  EXPECT_EQ(list[101]["code"], "track-end");
  EXPECT_EQ(list[0]["range"], json::parse(R"({"start":{"line":0,"character":0},
                                              "end":{"line":0,"character":2}})"));
  EXPECT_EQ(list[100]["range"]["start"], json::parse(R"({"line":1,"character":99})"));
  EXPECT_EQ(list[100]["severity"], 2);
  EXPECT_EQ(list[100]["source"], "mml2voz");
  ASSERT_EQ(list[100]["relatedInformation"].size(), 1u);
  EXPECT_EQ(list[100]["relatedInformation"][0]["message"],
            "further warnings like this one are not shown (at most 100 of each kind are)");
  EXPECT_EQ(list[100]["relatedInformation"][0]["location"]["range"], list[100]["range"]);
  EXPECT_EQ(list[101]["message"], "track 0 is not ended by ';': it gets no -1 end marker");
  EXPECT_EQ(list[101]["range"], json::parse(R"({"start":{"line":1,"character":102},
                                                "end":{"line":1,"character":102}})"));
  for (std::size_t i = 1; i < 100; ++i) EXPECT_FALSE(list[i].contains("relatedInformation"));
}

// Each diagnostic spans the bytes that its warning is about, in UTF-16 units.
TEST(LspServer, DiagnosticsSpanTheRunsTheyCount) {
  const struct {
    const char* song;
    const char* spans;  // "from-to" of each diagnostic on line 0, the track's end left out
  } cases[] = {
      {"c 123 l1000 c", "2-5 10-11"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E c", "0-4"},  // characters: 1, 1 and 2 units
      {"\xC3\xA9\x01\x02\x7F c", "0-1 1-4"},              // a character, then bytes
      {"\x01\xC3\xA9 c", "0-1 1-2"},
      {"nn\tx c", "0-1 1-2 3-4"},
      // -w counts the first line's columns from behind a byte-order mark; the protocol does not.
      {"\xEF\xBB\xBFn c", "1-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    Session s;
    s.open(c.song);
    s.server.idle();
    std::string got;
    const json published = s.diagnostics();
    for (const json& d : published["diagnostics"]) {
      if (d["range"]["start"]["line"] != 0 ||
          d["message"].get<std::string>().rfind("track", 0) == 0)
        continue;
      got += (got.empty() ? "" : " ") +
             std::to_string(d["range"]["start"]["character"].get<int>()) + "-" +
             std::to_string(d["range"]["end"]["character"].get<int>());
    }
    EXPECT_EQ(got, c.spans);
  }
}

TEST(LspServer, ChangesAreCheckedOnceAndOptionsRecheck) {
  Session s;
  s.open("c");
  s.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///s.mml"}, {"version", 2}}},
                                      {"contentChanges", {{{"text", "c / x"}}}}});
  s.notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///s.mml"}, {"version", 3}}},
                                      {"contentChanges", {{{"text", "c / x\n;"}}}}});
  s.server.idle();
  int published = 0;
  json d = s.diagnostics(&published);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(d["version"], 3);
  ASSERT_EQ(d["diagnostics"].size(), 1u);  // the single '/'
  s.server.idle();
  s.diagnostics(&published);
  EXPECT_EQ(published, 1);  // nothing changed, nothing sent

  // -c passes every '/': no warning.
  s.notify("workspace/didChangeConfiguration",
           {{"settings", {{"mml2voz", {{"passComments", true}}}}}});
  s.server.idle();
  d = s.diagnostics(&published);
  EXPECT_EQ(published, 2);
  EXPECT_EQ(d["diagnostics"].size(), 0u);

  // A client that sends ranges: "c / x" becomes "c x" (the range in UTF-16 units).
  s.notify(
      "textDocument/didChange",
      {{"textDocument", {{"uri", "file:///s.mml"}, {"version", 4}}},
       {"contentChanges",
        {{{"range",
           {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 4}}}}},
          {"text", ""}}}}});
  EXPECT_EQ(s.hover(0, 2)["contents"]["value"],
            "skipped on track 0\n"
            "warning: skipped letter 'x': not a command");
  // Closing clears the editor's list.
  s.notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///s.mml"}}}});
  d = s.diagnostics(&published);
  EXPECT_EQ(published, 3);
  EXPECT_EQ(d["diagnostics"].size(), 0u);
  EXPECT_TRUE(s.hover(0, 0).contains("code"));  // an error: the document is gone
}

TEST(LspServer, OneSymbolPerTrack) {
  const struct {
    const char* song;
    bool hierarchical;
    const char* symbols;  // name, range and own place of each, as "name a:b-c:d @e:f"
  } cases[] = {
      {"c;\nd;\ne", true,
       "track 0 0:0-0:2 @0:0 (1 beat, 0.500 s; no loop)|track 1 0:2-1:2 @1:0 (1 beat, 0.500 s; "
       "no loop)|track 2 1:2-2:1 @2:0 (1 beat, 0.500 s; no loop)"},
      // Behind the last ';' only line ends: that track has not begun.
      {"c;\n\n", true, "track 0 0:0-0:2 @0:0 (1 beat, 0.500 s; no loop)"},
      {"c;;", true,
       "track 0 0:0-0:2 @0:0 (1 beat, 0.500 s; no loop)|track 1 0:2-0:3 @0:2 (0 beats, 0.000 s; "
       "no "
       "loop)"},
      {"c; // x", true, "track 0 0:0-0:2 @0:0 (1 beat, 0.500 s; no loop)|track 1 0:2-0:7 @0:3"},
      {"", true, "track 0 0:0-0:0 @0:0"},
      // Each track's length and loop, as the player times them.
      {"t60 c $ d8 ;\nl8 $ c d e ;", true,
       "track 0 0:0-0:12 @0:0 (1.5 beats, 1.500 s; loop from 1 beat, 1.000 s, one pass 0.5 beats, "
       "0.500 s)|track 1 0:12-1:12 @1:0 (1.5 beats, 0.750 s; loop from 0 beats, 0.000 s, one pass "
       "1.5 beats, 0.750 s)"},
      {"c;;;;;;;;;;d", false,
       "track 0 0:0-0:2|track 1 0:2-0:3|track 2 0:3-0:4|track 3 0:4-0:5|"
       "track 4 0:5-0:6|track 5 0:6-0:7|track 6 0:7-0:8|track 7 0:8-0:9|"
       "track 8 0:9-0:10|track 9 0:10-0:11|track A 0:11-0:12"},
  };
  auto pos = [](const json& p) {
    return std::to_string(p["line"].get<int>()) + ":" + std::to_string(p["character"].get<int>());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    Session s(
        json{{"textDocument",
              {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", c.hierarchical}}}}}});
    s.open(c.song);
    std::string got;
    for (const json& k :
         s.request("textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///s.mml"}}}})) {
      const json& r = c.hierarchical ? k["range"] : k["location"]["range"];
      got += (got.empty() ? "" : "|") + k["name"].get<std::string>() + " " + pos(r["start"]) + "-" +
             pos(r["end"]);
      if (c.hierarchical) got += " @" + pos(k["selectionRange"]["start"]);
      if (k.contains("detail")) got += " (" + k["detail"].get<std::string>() + ")";
    }
    EXPECT_EQ(got, c.symbols);
  }
}

TEST(LspServer, ErrorsAndTheLifecycle) {
  std::vector<json> sent;
  std::vector<std::string> logged;
  Server server([&](const std::string& b) { sent.push_back(json::parse(b)); },
                [&](const std::string& l) { logged.push_back(l); }, "0");
  auto code_of = [&](const std::string& body) -> json {
    const std::size_t before = sent.size();
    server.handle(body);
    if (sent.size() == before) return "none";
    const json& m = sent.back();
    return m.contains("error") ? m["error"]["code"] : json("result");
  };
  const struct {
    const char* body;
    json answer;  // an error code, "result", or "none"
  } steps[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"textDocument/hover","params":{}})", -32002},
      {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{}})", "none"},
      {R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{}}})", "result"},
      {R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{"capabilities":{}}})", -32600},
      {"{not json", -32700},
      {"[1,2]", -32600},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", -32600},
      {R"({"jsonrpc":"2.0","id":4,"method":7})", -32600},
      {R"({"jsonrpc":"2.0","id":5})", -32600},
      {R"({"jsonrpc":"2.0","id":6,"result":null})", "none"},  // a response: nothing to answer
      {R"({"jsonrpc":"2.0","id":7,"method":"textDocument/formatting","params":{}})", -32601},
      {R"({"jsonrpc":"2.0","id":8,"method":"$/unknown"})", -32601},
      {R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})", "none"},
      {R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":7}})", "none"},
      {R"({"jsonrpc":"2.0","method":"textDocument/didChange",
           "params":{"textDocument":{"uri":"file:///gone"},"contentChanges":[]}})",
       "none"},
      {R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover",
           "params":{"textDocument":{"uri":"file:///gone"},"position":{"line":0,"character":0}}})",
       -32602},
      {R"({"jsonrpc":"2.0","method":"textDocument/didOpen",
           "params":{"textDocument":{"uri":"u","version":1,"text":"c"}}})",
       "none"},
      {R"({"jsonrpc":"2.0","id":10,"method":"textDocument/hover",
           "params":{"textDocument":{"uri":"u"},"position":{"line":-1,"character":0}}})",
       -32602},
      {R"({"jsonrpc":"2.0","id":11,"method":"textDocument/hover",
           "params":{"textDocument":{"uri":"u"}}})",
       -32602},
      {R"({"jsonrpc":"2.0","id":"s","method":"textDocument/hover",
           "params":{"textDocument":{"uri":"u"},"position":{"line":0,"character":0}}})",
       "result"},
      {R"({"jsonrpc":"2.0","id":12,"method":"shutdown"})", "result"},
      {R"({"jsonrpc":"2.0","id":13,"method":"textDocument/hover","params":{}})", -32600},
  };
  for (const auto& step : steps) EXPECT_EQ(code_of(step.body), step.answer) << step.body;
  EXPECT_EQ(sent[sent.size() - 3]["id"], "s");
  // Each notification that could not be handled, and each message that is no request, left a
  // line in the log.
  EXPECT_GE(logged.size(), 8u);
  EXPECT_FALSE(server.ended());
  server.handle(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_TRUE(server.ended());
  EXPECT_EQ(server.exit_code(), 0);
}

// The warning of the check of `song` whose first byte is at `offset` (not a note of the cap).
std::size_t warning_at(const query::Song& song, std::uint64_t offset) {
  for (std::size_t i = 0; i < song.warnings.size(); ++i)
    if (!song.warnings[i].note && song.warnings[i].offset == offset) return i;
  ADD_FAILURE() << "no warning at " << offset;
  return 0;
}

TEST(LspFixes, EachFixAndWhereNoneIsOffered) {
  const struct {
    const char* song;
    std::uint64_t at;   // the warning's first byte
    const char* fixed;  // nullptr: no fix offered
  } cases[] = {
      {"c / hi", 2, "c // hi"},
      {"c d/e", 3, "c d//e"},
      {"[ab]2", 4, "[2ab]"},
      {"[ ab]12 c", 5, "[12 ab] c"},
      {"[a[b]3]2", 5, "[a[3b]]2"},  // the inner loop's count
      {"[a[b]3]2", 7, nullptr},     // '[' without digits behind it: uses the last number
      {"[a[3b]]2", 7, "[2a[3b]]"},  // the outer one's, past the inner loop
      {"[ab]2 c8 o", 4, "[2ab] c8 o"},
      {"[ab]2 o", 4, nullptr},    // o would read 2, not 0
      {"[ab]2;\nv", 4, nullptr},  // the last number goes on into the next track
      {"[ab]2 l", 4, nullptr},    // so would l, and the notes behind it
      {"[2ab]4", 5, nullptr},     // a count of its own: which one is meant?
      {"[ab]1234", 4, nullptr},   // more digits than '[' reads
      {"[ab]300", 4, nullptr},    // more than a .db byte holds
      {"[a;b]2", 5, nullptr},     // the loop's start in another track
      {"ab]2", 3, nullptr},       // no start at all
      {"\x81[ab]2", 5, nullptr},  // '[' as the second byte of a Shift-JIS character
      {"c. d", 1, "c4. d"},
      {"l8 c+. e", 5, "l8 c+8. e"},
      {"r.", 1, "r4."},
      {"l16 c. c. o", 5, "l16 c16. c. o"},  // o reads 16 either way
      {"l16 v8 c. o", 8, nullptr},          // o would read 16, not 8
      {"l2 [ab]2 o", 7, "l2 [2ab] o"},      // 2 is the last number already
      {"[ab]0", 4, nullptr},                // a body repeated 0 times: skipped
      {"l16 c. c.", 5, "l16 c16. c."},
      {";;;;c.", 5, ";;;;c4."},  // a noise note as well
      {"c4..", 3, nullptr},      // a length of its own, dotted already
      {"c .", 2, nullptr},       // not right behind the note
      {"o .", 2, nullptr},       // behind no note
      {"l300 c.", 6, nullptr},   // a length that a .db byte cannot hold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    const query::Song song = query::inspect(c.song, Options());
    const std::optional<Fix> fix = fix_of(c.song, song, warning_at(song, c.at));
    if (!c.fixed) {
      EXPECT_FALSE(fix) << with_fix(c.song, *fix);
      continue;
    }
    ASSERT_TRUE(fix);
    EXPECT_EQ(with_fix(c.song, *fix), c.fixed);
  }
}

// A song in a message: its bytes, those outside printable ASCII as escapes.
std::string shown(const std::string& song) {
  std::string t;
  for (unsigned char c : song) {
    if (c >= ' ' && c < 127 && c != '\\') {
      t += static_cast<char>(c);
    } else {
      const char* hex = "0123456789ABCDEF";
      t += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
  }
  return t;
}

// The song's output lines as the converter writes them in one file.
std::vector<std::string> output_lines(const std::string& song, const Options& options) {
  const Result r = run_song(song, options);
  std::vector<std::string> lines(1);
  for (const auto& file : r.host.files)
    for (char ch : file.second) {
      lines.back() += ch;
      if (ch == '\n' || ch == '\r') lines.emplace_back();
    }
  return lines;
}

std::size_t line_ends(const std::vector<std::string>& lines) { return lines.size() - 1; }

// Every fix offered on random songs removes its warning and changes nothing but the command it
// fixes: every other command is read in the same state and writes the same items, the other
// warnings stay, and the output differs on the line of the fixed command alone.
TEST(LspFixes, AFixChangesOnlyTheCommandItFixes) {
  // The bytes that the fixes are about, more often.
  const std::string alphabet = song_alphabet() + "//..]]][[[ccc12";
  Random random(31);
  std::map<std::string, int> offered;  // by the warning's kind
  for (int n = 0; n < 3000; ++n) {
    const std::string a = random.text(alphabet, 8 + random.below(60));
    Options options = random.options();
    options.separate = false;
    const query::Song song_a = query::inspect(a, options);
    for (std::size_t i = 0; i < song_a.warnings.size(); ++i) {
      const std::optional<Fix> fix = fix_of(a, song_a, i);
      if (!fix) continue;
      const query::Warning& fixed = song_a.warnings[i];
      const std::string kind = fixed.kind;
      ++offered[kind];
      const std::string b = with_fix(a, *fix);
      SCOPED_TRACE(testing::Message() << "song " << shown(a) << ", fixed " << shown(b));
      // Where a byte of the song went.
      auto moved = [&](std::uint64_t o) {
        std::int64_t shift = 0;
        for (const Edit& e : fix->edits)
          if (e.end <= o)
            shift += static_cast<std::int64_t>(e.text.size()) -
                     static_cast<std::int64_t>(e.end - e.begin);
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(o) + shift);
      };
      // What the fix changes: the bytes it is about, a command that an edit goes into or behind
      // (the '/', the loop's start, the dotted note), and the command at the warning (its dot).
      struct Range {
        std::uint64_t begin, end;
      };
      std::vector<Range> changed = {{fixed.offset, fixed.offset + fixed.length}};
      std::uint64_t first_changed = fixed.offset;
      for (const query::Command& c : song_a.commands) {
        bool touched = c.offset == fixed.offset;
        for (const Edit& e : fix->edits)
          touched |= e.begin == e.end && c.offset < e.begin && e.begin <= c.offset + c.length;
        if (!touched) continue;
        changed.push_back({c.offset, c.offset + std::max<std::uint64_t>(c.length, 1)});
        first_changed = std::min(first_changed, c.offset);
      }
      auto inside = [](const std::vector<Range>& ranges, std::uint64_t o) {
        for (const Range& r : ranges)
          if (o >= r.begin && o < r.end) return true;
        return false;
      };
      std::vector<Range> changed_b;
      for (const Range& r : changed) changed_b.push_back({moved(r.begin), moved(r.end)});

      // Every other command read in the same state: the same bytes, writing the same items.
      const query::Song song_b = query::inspect(b, options);
      std::vector<std::string> commands_a, commands_b;
      for (const query::Command& c : song_a.commands)
        if (!inside(changed, c.offset))
          commands_a.push_back(std::to_string(moved(c.offset)) + "+" + std::to_string(c.length) +
                               " " + query::items_of(a, options, c));
      for (const query::Command& c : song_b.commands)
        if (!inside(changed_b, c.offset))
          commands_b.push_back(std::to_string(c.offset) + "+" + std::to_string(c.length) + " " +
                               query::items_of(b, options, c));
      EXPECT_EQ(commands_a, commands_b);
      // The warning is gone with those about the changed commands, the others stay, and no
      // warning comes.
      std::vector<std::string> warnings_a, warnings_b;
      for (const query::Warning& w : song_a.warnings)
        if (!inside(changed, w.offset))
          warnings_a.push_back(std::to_string(moved(w.offset)) + " " + w.text);
      for (const query::Warning& w : song_b.warnings)
        warnings_b.push_back(std::to_string(w.offset) + " " + w.text);
      // Assembler text is data of the track, a comment is none: where the '/' passed the only
      // data of the last track, that track is left without data to end.
      const query::Warning& last = song_a.warnings.back();
      if (kind == "slash" && warnings_b.size() + 1 == warnings_a.size() &&
          last.offset == a.size() && last.length == 0)
        warnings_a.pop_back();
      EXPECT_EQ(warnings_a, warnings_b);

      // The output is the same but for the lines that the changed command's line writes.
      const std::vector<std::string> out_a = output_lines(a, options);
      const std::vector<std::string> out_b = output_lines(b, options);
      ASSERT_EQ(out_a.size(), out_b.size());
      const std::size_t line_begin = a.find_last_of("\r\n", first_changed) + 1;  // npos + 1: 0
      const std::size_t line_end = a.find_first_of("\r\n", first_changed);
      const std::size_t before = line_ends(output_lines(a.substr(0, line_begin), options));
      const std::size_t through = line_end == std::string::npos
                                      ? out_a.size()
                                      : line_ends(output_lines(a.substr(0, line_end + 1), options));
      for (std::size_t l = 0; l < out_a.size(); ++l)
        if (l < before || l >= through) {
          EXPECT_EQ(out_a[l], out_b[l]) << "output line " << l;
        }
    }
  }
  // The songs meet every fix often.
  EXPECT_EQ(offered.size(), 3u);
  EXPECT_GT(offered["slash"], 100);
  EXPECT_GT(offered["dot"], 100);
  EXPECT_GT(offered["loop-count"], 50);
}

TEST(LspServer, QuickFixesAttachedToTheirDiagnostics) {
  for (bool versioned : {false, true}) {
    SCOPED_TRACE(versioned);
    Session s(json{{"workspace", {{"workspaceEdit", {{"documentChanges", versioned}}}}}});
    // A character of two UTF-16 units before the slash: the edits' ranges count in them.
    s.open("\xF0\x9D\x84\x9E c /x\n[ab]2 v4 o");
    s.server.idle();
    const json diagnostics = s.diagnostics()["diagnostics"];
    auto actions = [&](json context) {
      return s.request(
          "textDocument/codeAction",
          {{"textDocument", {{"uri", "file:///s.mml"}}},
           {"range",
            {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 1}, {"character", 0}}}}},
           {"context", context}});
    };
    const json all = actions({{"diagnostics", diagnostics}});
    ASSERT_EQ(all.size(), 2u) << all.dump();  // the character and o's own number have none
    EXPECT_EQ(all[0]["title"], "Write '//': the rest of the line becomes a comment");
    EXPECT_EQ(all[0]["kind"], "quickfix");
    EXPECT_EQ(all[0]["diagnostics"], json::array({diagnostics[1]}));
    EXPECT_EQ(all[1]["title"], "Move the count behind its '[' ([2 ...])");
    const json edits = versioned ? all[1]["edit"]["documentChanges"][0]["edits"]
                                 : all[1]["edit"]["changes"]["file:///s.mml"];
    EXPECT_EQ(edits, json::parse(R"([
      {"range":{"start":{"line":1,"character":1},"end":{"line":1,"character":1}},"newText":"2"},
      {"range":{"start":{"line":1,"character":4},"end":{"line":1,"character":5}},"newText":""}])"));
    if (versioned) {
      EXPECT_EQ(all[0]["edit"]["documentChanges"][0]["textDocument"],
                json::parse(R"({"uri":"file:///s.mml","version":1})"));
      EXPECT_EQ(all[0]["edit"]["documentChanges"][0]["edits"][0]["range"]["start"]["character"], 6);
    } else {
      EXPECT_EQ(all[0]["edit"]["changes"]["file:///s.mml"][0]["range"]["start"]["character"], 6);
    }
    // Only other kinds asked for; a quick fix's own kind; another source's diagnostic.
    EXPECT_EQ(actions({{"diagnostics", diagnostics}, {"only", {"refactor"}}}), json::array());
    EXPECT_EQ(actions({{"diagnostics", diagnostics}, {"only", {"quickfix"}}}).size(), 2u);
    json other = diagnostics[1];
    other["source"] = "spelling";
    EXPECT_EQ(actions({{"diagnostics", {other}}}), json::array());
    // A client that gives the columns back in bytes (the character before the '/' is four):
    // the warning of that message on that line.
    json in_bytes = diagnostics[1];
    in_bytes["range"]["start"]["character"] = 7;
    in_bytes["range"]["end"]["character"] = 8;
    const json near = actions({{"diagnostics", {in_bytes}}});
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]["title"], all[0]["title"]);
    EXPECT_EQ(near[0]["diagnostics"], json::array({in_bytes}));
    // Once the count has changed, its old diagnostic finds no warning to fix.
    s.notify("textDocument/didChange",
             {{"textDocument", {{"uri", "file:///s.mml"}, {"version", 2}}},
              {"contentChanges",
               {{{"range",
                  {{"start", {{"line", 1}, {"character", 4}}},
                   {"end", {{"line", 1}, {"character", 5}}}}},
                 {"text", "3"}}}}});
    const json after = actions({{"diagnostics", diagnostics}});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["title"], all[0]["title"]);
  }
}

// The server asks for changes as ranges, and the text it checks is the one the client holds:
// random edits of random songs in UTF-16 units, several in one notification, give the
// diagnostics of the same text opened at once.
TEST(LspServer, IncrementalChangesGiveTheClientsText) {
  Session s;
  EXPECT_EQ(s.sent.front()["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  EXPECT_EQ(s.sent.front()["result"]["capabilities"]["codeActionProvider"],
            json::parse(R"({"codeActionKinds":["quickfix"]})"));
  Random random(7);
  // What is typed: ASCII from the songs' alphabet (the protocol's text is Unicode), characters
  // of 2 to 4 bytes (1 or 2 UTF-16 units), a CR LF pair.
  std::string ascii;
  for (char c : song_alphabet())
    if (static_cast<unsigned char>(c) < 0x80) ascii += c;
  auto piece = [&]() {
    const std::string cs[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "\r\n"};
    return random.below(4) == 0 ? cs[random.below(4)] : random.text(ascii, 1 + random.below(4));
  };
  std::string held;
  for (int k = 0; k < 6; ++k) held += piece();
  s.open(held);
  for (int version = 2; version < 200; ++version) {
    json changes = json::array();
    for (std::uint32_t n = 1 + random.below(3); n; --n) {
      // A range between two character boundaries of the text as it stands after the changes
      // before it, given in UTF-16 units.
      std::vector<std::size_t> bounds;
      for (std::size_t i = 0; i <= held.size(); ++i) {
        const bool in_character =
            i < held.size() && (static_cast<unsigned char>(held[i]) & 0xC0) == 0x80;
        const bool in_pair = i > 0 && i < held.size() && held[i - 1] == '\r' && held[i] == '\n';
        if (!in_character && !in_pair) bounds.push_back(i);
      }
      std::size_t from = bounds[random.below(static_cast<std::uint32_t>(bounds.size()))];
      std::size_t to = bounds[random.below(static_cast<std::uint32_t>(bounds.size()))];
      if (from > to) std::swap(from, to);
      const Lines lines(held);
      const std::string text = random.below(3) ? piece() : "";
      const Position p = lines.position(from, Encoding::kUtf16);
      const Position q = lines.position(to, Encoding::kUtf16);
      changes.push_back({{"range",
                          {{"start", {{"line", p.line}, {"character", p.character}}},
                           {"end", {{"line", q.line}, {"character", q.character}}}}},
                         {"text", text}});
      held.replace(from, to - from, text);
    }
    s.notify("textDocument/didChange",
             {{"textDocument", {{"uri", "file:///s.mml"}, {"version", version}}},
              {"contentChanges", changes}});
    if (version % 10) continue;
    s.server.idle();
    json got = s.diagnostics();
    Session fresh;
    fresh.open(held, "file:///s.mml");
    fresh.server.idle();
    ASSERT_EQ(got["diagnostics"], fresh.diagnostics()["diagnostics"]) << json(held).dump();
  }
}

}  // namespace
}  // namespace lsp
}  // namespace mml2voz
