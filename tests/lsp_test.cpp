// The language server's parts in the process: the message reader's framing, the positions of
// the protocol, and the handlers' answers (hover texts, symbols, diagnostics, errors). The
// session over a real pipe, the real program's warnings against the diagnostics and a real
// editor are tested in lsp_client_test.py and lsp_nvim_test.lua.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp_reader.h"
#include "lsp_server.h"
#include "lsp_text.h"
#include "memory_host.h"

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
       "track 0 0:0-0:2 @0:0 (1 beats, 0.500 s; no loop)|track 1 0:2-1:2 @1:0 (1 beats, 0.500 s; "
       "no loop)|track 2 1:2-2:1 @2:0 (1 beats, 0.500 s; no loop)"},
      // Behind the last ';' only line ends: that track has not begun.
      {"c;\n\n", true, "track 0 0:0-0:2 @0:0 (1 beats, 0.500 s; no loop)"},
      {"c;;", true,
       "track 0 0:0-0:2 @0:0 (1 beats, 0.500 s; no loop)|track 1 0:2-0:3 @0:2 (0 beats, 0.000 s; "
       "no "
       "loop)"},
      {"c; // x", true, "track 0 0:0-0:2 @0:0 (1 beats, 0.500 s; no loop)|track 1 0:2-0:7 @0:3"},
      {"", true, "track 0 0:0-0:0 @0:0"},
      // Each track's length and loop, as the player times them.
      {"t60 c $ d8 ;\nl8 $ c d e ;", true,
       "track 0 0:0-0:12 @0:0 (1.5 beats, 1.500 s; loop from 1 beats, 1.000 s, one pass 0.5 beats, "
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

}  // namespace
}  // namespace lsp
}  // namespace mml2voz
