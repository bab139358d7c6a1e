// libFuzzer target for the language server: the message reader on the bytes of the stream, and
// the server on every message it hands over, with properties checked, not only that both
// survive. A violated property aborts, which the fuzzer reports.
//
// Byte 0 chooses the run, the rest is the stream:
//   bits 0-5  the bytes one piece of the stream holds, less one (the reader is fed in pieces)
//   bit 7     the rest is a list of bodies, one per line, that the target frames itself (with
//             the right Content-Length), so that the fuzzer can change the JSON freely; without
//             it the rest is the stream as it comes, headers and all
// The reader's limit is 4 KiB here, so that dropping a body over the limit is reached.
//
// Properties: the reader hands over the same messages and faults however the stream is cut,
// and no body over its limit; a message over the limit is shown to the client (one
// window/showMessage that names its size and the limit); every message the server sends is a JSON
// object of JSON-RPC 2.0, a response (an id and a result or an error) or a notification (a method
// and params); every request with a valid id is answered exactly once, with that id, and a
// notification never; every range sent starts no later than it ends; after exit nothing more is
// sent.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp_reader.h"
#include "lsp_server.h"

namespace {

using json = nlohmann::json;
using mml2voz::lsp::Event;
using mml2voz::lsp::MessageReader;

[[noreturn]] void violated(const char* what, int line) {
  std::fprintf(stderr, "fuzz_lsp.cpp:%d: property violated: %s\n", line, what);
  std::abort();
}
#define CHECK(cond, what)                  \
  do {                                     \
    if (!(cond)) violated(what, __LINE__); \
  } while (0)

constexpr std::size_t kMaxBody = 4096;

std::vector<std::string> events_of(const std::string& stream, std::size_t piece) {
  MessageReader reader(kMaxBody);
  std::vector<Event> events;
  for (std::size_t at = 0; at < stream.size(); at += piece)
    reader.feed(stream.data() + at, std::min(piece, stream.size() - at), events);
  reader.finish(events);
  std::vector<std::string> out;
  for (const Event& e : events) {
    if (e.kind == Event::kMessage) CHECK(e.text.size() <= kMaxBody, "a body over the limit");
    out.push_back(e.kind == Event::kMessage ? "M" + e.text
                  : e.kind == Event::kFault ? "F" + e.text
                                            : "T" + std::to_string(e.size));
  }
  return out;
}

bool before(const json& a, const json& b) {
  return a["line"] < b["line"] || (a["line"] == b["line"] && a["character"] <= b["character"]);
}

// Every range in a message starts no later than it ends.
void check_ranges(const json& j) {
  if (j.is_object()) {
    const auto s = j.find("start"), e = j.find("end");
    if (s != j.end() && e != j.end() && s->is_object() && e->is_object()) {
      CHECK(s->contains("line") && s->contains("character") && e->contains("line") &&
                e->contains("character"),
            "a range of positions without line and character");
      CHECK(before(*s, *e), "a range that ends before it starts");
    }
    for (const auto& v : j) check_ranges(v);
  } else if (j.is_array()) {
    for (const auto& v : j) check_ranges(v);
  }
}

// The stream of a list of bodies, one per line, each framed with its Content-Length.
std::string framed_stream(const std::string& bodies) {
  std::string stream;
  for (std::size_t at = 0; at <= bodies.size();) {
    std::size_t end = bodies.find('\n', at);
    if (end == std::string::npos) end = bodies.size();
    const std::string body = bodies.substr(at, end - at);
    stream += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    at = end + 1;
  }
  return stream;
}

// A message the server sends: JSON-RPC 2.0, a response or a notification, its ranges in order.
json checked_sent(const std::string& body) {
  const json m = json::parse(body, nullptr, false);
  CHECK(m.is_object() && m.value("jsonrpc", "") == "2.0", "a message that is no JSON-RPC");
  const bool response = m.contains("id") && (m.contains("result") != m.contains("error"));
  const bool notification = m.contains("method") && m.contains("params") && !m.contains("id");
  CHECK(response || notification, "a message that is no response and no notification");
  check_ranges(m);
  return m;
}

// A message over the limit, of `size` bytes: shown to the client with its size and the limit.
void check_too_large(mml2voz::lsp::Server& server, const std::vector<json>& sent,
                     const std::string& size) {
  const std::size_t before_count = sent.size();
  server.message_too_large(std::stoull(size), kMaxBody);
  CHECK(sent.size() == before_count + 1 && sent.back().value("method", "") == "window/showMessage",
        "a message over the limit not shown to the client");
  const std::string shown = sent.back()["params"].value("message", "");
  CHECK(shown.find(size + " bytes") != std::string::npos &&
            shown.find(std::to_string(kMaxBody)) != std::string::npos,
        "a message over the limit shown without its size and the limit");
}

// One message handed to the server: a request is answered once with its id, a notification
// never, and exit not at all.
void check_handled(mml2voz::lsp::Server& server, const std::vector<json>& sent,
                   const std::string& body) {
  CHECK(!server.ended(), "a message handled after exit");
  const json m = json::parse(body, nullptr, false);
  const bool request = m.is_object() && m.contains("method") && m["method"].is_string() &&
                       m.contains("id") && (m["id"].is_string() || m["id"].is_number_integer());
  const bool notification = m.is_object() && m.contains("method") && !m.contains("id");
  const std::size_t before_count = sent.size();
  server.handle(body);
  std::size_t responses = 0;
  for (std::size_t i = before_count; i < sent.size(); ++i)
    if (!sent[i].contains("method")) {
      ++responses;
      if (request) CHECK(sent[i]["id"] == m["id"], "an answer with another id");
    }
  if (server.ended()) {
    CHECK(responses == 0, "an answer to exit");
    return;
  }
  if (request) CHECK(responses == 1, "a request not answered exactly once");
  if (notification) CHECK(responses == 0, "a notification answered");
  CHECK(responses <= 1, "a message answered twice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + (data[0] & 63);
  const bool framed = data[0] & 128;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string stream = framed ? framed_stream(rest) : rest;

  const std::vector<std::string> whole = events_of(stream, stream.size() + 1);
  CHECK(events_of(stream, piece) == whole, "the events depend on where the stream is cut");

  std::vector<json> sent;
  mml2voz::lsp::Server server([&](const std::string& body) { sent.push_back(checked_sent(body)); },
                              [](const std::string&) {}, "fuzz");
  for (const std::string& e : whole) {
    if (e[0] == 'T') check_too_large(server, sent, e.substr(1));
    if (e[0] != 'M') continue;
    check_handled(server, sent, e.substr(1));
    if (server.ended()) break;
    server.idle();
  }
  if (server.ended()) {
    const std::size_t n = sent.size();
    server.idle();
    CHECK(sent.size() == n, "a message sent after exit");
  }
  return 0;
}
