// The language server's handlers. Each open document keeps its text, its lines, and the last
// check: the query's commands, tracks and warnings over input offsets, which are turned into the
// protocol's positions as they are sent.
#include "lsp_server.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp_text.h"
#include "mml2voz.h"
#include "model.h"
#include "query.h"

namespace mml2voz {
namespace lsp {

namespace {

using json = nlohmann::json;

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

constexpr int kSeverityWarning = 2;
constexpr int kSymbolModule = 2;
constexpr int kMessageWarning = 2;  // window/showMessage
constexpr int kSyncFull = 1;

// A message whose params are not what its method takes.
struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const json& member(const json& j, const char* key) {
  if (!j.is_object()) throw BadParams(std::string("no object holding '") + key + "'");
  const auto it = j.find(key);
  if (it == j.end()) throw BadParams(std::string("no '") + key + "'");
  return *it;
}

const std::string& string_of(const json& j, const char* key) {
  const json& v = member(j, key);
  if (!v.is_string()) throw BadParams(std::string("'") + key + "' is no string");
  return v.get_ref<const std::string&>();
}

std::uint64_t uint_of(const json& j, const char* key) {
  const json& v = member(j, key);
  if (!v.is_number_unsigned()) throw BadParams(std::string("'") + key + "' is no position");
  return v.get<std::uint64_t>();
}

json to_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }

struct Document {
  std::string uri;
  json version;  // null where the client gave none
  std::string text;
  Lines lines;
  bool stale = true;        // changed since the last check
  bool unpublished = true;  // checked since the diagnostics were last sent
  bool too_large = false;
  // The last check: its commands, tracks and warnings (the notes of the cap behind the warning
  // they follow). Checked into again, so that its vectors keep their memory.
  query::Song song;
  // The tracks' times, made from the last check when they are first asked for.
  model::Song timing;
  bool timed = false;

  void set_text(std::string t) {
    text = std::move(t);
    lines = Lines(text);
    stale = true;
  }
};

// The bytes a warning is about, as input offsets: from its first byte up to behind its last (the
// same place for the track-end warning at the end of the input).
struct Span {
  std::uint64_t begin, end;
};

Span span_of(const Document& d, const query::Warning& w) {
  const std::uint64_t size = d.text.size();
  const std::uint64_t begin = std::min(w.offset, size);
  return {begin, begin + std::min(w.length, size - begin)};
}

}  // namespace

struct Server::Impl {
  Send send;
  Log log;
  std::string version;

  bool initialized = false;
  bool shut_down = false;
  bool ended = false;
  Encoding encoding = Encoding::kUtf16;
  bool markdown = false;      // hover text as markdown: the client prefers it
  bool hierarchical = false;  // document symbols as a tree (else as a list of locations)
  Options options;            // -r and -c
  // Documents by URI, each on the heap: its lines point into its text.
  std::map<std::string, std::unique_ptr<Document>> documents;

  void message(json m) {
    m["jsonrpc"] = "2.0";
    send(m.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void respond(const json& id, json result) {
    message({{"id", id}, {"result", std::move(result)}});
  }
  void fail(const json& id, int code, const std::string& why) {
    message({{"id", id}, {"error", {{"code", code}, {"message", why}}}});
  }
  void notify(const char* method, json params) {
    message({{"method", method}, {"params", std::move(params)}});
  }

  void dispatch(const std::string& method, const json* id, const json& params);
  void initialize(const json& id, const json& params);
  void read_options(const json& settings, const char* where);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);
  void hover(const json& id, const json& params);
  void symbols(const json& id, const json& params);
  // The tracks' times of the song as last checked; nullptr for a song too large to time.
  const model::Song* timing_of(Document& d);

  Document* find(const json& params, const json* id);
  void check(Document& d);
  void publish(Document& d);
  json range(const Document& d, std::uint64_t begin, std::uint64_t end) const;
  json position(const Document& d, std::uint64_t offset) const;
  // The positions of many offsets, worked out in the order of the text, which costs one pass
  // over each line however the offsets are asked for.
  struct Positions {
    std::vector<std::uint64_t> offsets;  // sorted
    std::vector<Position> at;
    json range(std::uint64_t begin, std::uint64_t end) const;  // of two of the offsets
  };
  Positions positions(const Document& d, std::vector<std::uint64_t> offsets) const;
};

Server::Server(Send send, Log log, std::string version) : impl_(new Impl) {
  impl_->send = std::move(send);
  impl_->log = std::move(log);
  impl_->version = std::move(version);
}

Server::~Server() = default;

bool Server::ended() const { return impl_->ended; }
int Server::exit_code() const { return impl_->shut_down ? kExitOk : kExitNoShutdown; }

void Server::handle(const std::string& body) {
  Impl& s = *impl_;
  if (s.ended) return;
  const json m = json::parse(body, nullptr, false);
  if (m.is_discarded()) {
    s.log("a message that is no JSON");
    s.fail(nullptr, kParseError, "the message is no JSON");
    return;
  }
  const json* id = nullptr;
  if (m.is_object()) {
    const auto it = m.find("id");
    if (it != m.end()) id = &*it;
  }
  const bool id_ok = id && (id->is_string() || id->is_number_integer());
  if (!m.is_object() || (id && !id_ok)) {
    s.log("a message that is no request or notification");
    s.fail(id_ok ? *id : json(nullptr), kInvalidRequest,
           "the message is no request or notification");
    return;
  }
  const auto method = m.find("method");
  if (method == m.end()) {
    // A response: the server sends no requests, so it answers none of them.
    if (!(m.contains("result") || m.contains("error"))) {
      s.log("a message without a method");
      if (id) s.fail(*id, kInvalidRequest, "the message has no method");
    }
    return;
  }
  if (!method->is_string()) {
    s.log("a message whose method is no string");
    if (id) s.fail(*id, kInvalidRequest, "the method is no string");
    return;
  }
  const std::string& name = method->get_ref<const std::string&>();
  static const json kNoParams = json::object();
  const auto p = m.find("params");
  const json& params = p == m.end() ? kNoParams : *p;
  try {
    s.dispatch(name, id, params);
  } catch (const BadParams& e) {
    s.log(name + ": " + e.what());
    if (id) s.fail(*id, kInvalidParams, name + ": " + e.what());
  } catch (const std::exception& e) {
    s.log(name + ": " + e.what());
    if (id) s.fail(*id, kInternalError, name + ": " + e.what());
  }
}

void Server::idle() {
  if (impl_->ended) return;
  for (auto& entry : impl_->documents) {
    Document& d = *entry.second;
    if (d.stale) impl_->check(d);
    if (d.unpublished) impl_->publish(d);
  }
}

void Server::message_too_large(std::uint64_t size, std::size_t limit) {
  if (impl_->ended) return;
  const std::string why = "a message of " + std::to_string(size) +
                          " bytes was dropped: it is larger than the limit of " +
                          std::to_string(limit) + " bytes";
  impl_->log(why);
  impl_->notify("window/showMessage", {{"type", kMessageWarning}, {"message", "mml2voz: " + why}});
}

void Server::Impl::dispatch(const std::string& method, const json* id, const json& params) {
  if (method == "exit") {
    ended = true;
    return;
  }
  if (!initialized && method != "initialize") {
    if (id) fail(*id, kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (shut_down) {
    if (id) fail(*id, kInvalidRequest, "the server has been shut down");
    return;
  }
  if (id) {
    if (method == "initialize") {
      if (initialized) {
        fail(*id, kInvalidRequest, "the server is initialized already");
      } else {
        initialize(*id, params);
      }
    } else if (method == "shutdown") {
      shut_down = true;
      respond(*id, nullptr);
    } else if (method == "textDocument/hover") {
      hover(*id, params);
    } else if (method == "textDocument/documentSymbol") {
      symbols(*id, params);
    } else {
      fail(*id, kMethodNotFound, "unknown method: " + method);
    }
    return;
  }
  if (method == "textDocument/didOpen") {
    did_open(params);
  } else if (method == "textDocument/didChange") {
    did_change(params);
  } else if (method == "textDocument/didClose") {
    did_close(params);
  } else if (method == "workspace/didChangeConfiguration") {
    const auto settings = params.is_object() ? params.find("settings") : params.end();
    if (params.is_object() && settings != params.end() && settings->is_object()) {
      const auto own = settings->find("mml2voz");
      read_options(own != settings->end() ? *own : *settings, "settings");
      for (auto& entry : documents) entry.second->stale = true;
    }
  }
}

void Server::Impl::initialize(const json& id, const json& params) {
  if (!params.is_object()) throw BadParams("params are no object");
  initialized = true;
  const json none;
  auto at = [&](const json& j, const char* key) -> const json& {
    if (!j.is_object()) return none;
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
  };
  const json& caps = at(params, "capabilities");
  const json& offered = at(at(caps, "general"), "positionEncodings");
  if (offered.is_array())
    for (const json& e : offered)
      if (e == "utf-8") encoding = Encoding::kUtf8;
  const json& formats = at(at(at(caps, "textDocument"), "hover"), "contentFormat");
  if (formats.is_array())
    for (const json& f : formats) {
      if (f == "markdown") markdown = true;
      if (f == "markdown" || f == "plaintext") break;  // the first one the server knows
    }
  hierarchical = at(at(at(caps, "textDocument"), "documentSymbol"),
                    "hierarchicalDocumentSymbolSupport") == true;
  const json& init = at(params, "initializationOptions");
  if (init.is_object()) read_options(init, "initializationOptions");

  respond(id, {{"capabilities",
                {{"positionEncoding", encoding == Encoding::kUtf8 ? "utf-8" : "utf-16"},
                 {"textDocumentSync", {{"openClose", true}, {"change", kSyncFull}}},
                 {"hoverProvider", true},
                 {"documentSymbolProvider", true}}},
               {"serverInfo", {{"name", "mml2voz-lsp"}, {"version", version}}}});
}

void Server::Impl::read_options(const json& settings, const char* where) {
  if (!settings.is_object()) return;
  const struct {
    const char* key;
    bool Options::*flag;
  } kFlags[] = {{"reverse", &Options::reverse}, {"passComments", &Options::pass_comments}};
  for (const auto& f : kFlags) {
    const auto it = settings.find(f.key);
    if (it == settings.end()) continue;
    if (it->is_boolean()) {
      options.*f.flag = it->get<bool>();
    } else {
      log(std::string(where) + ": '" + f.key + "' is no boolean: left as it was");
    }
  }
}

Document* Server::Impl::find(const json& params, const json* id) {
  const std::string& uri = string_of(member(params, "textDocument"), "uri");
  const auto it = documents.find(uri);
  if (it != documents.end()) return it->second.get();
  log("unknown document: " + uri);
  if (id) fail(*id, kInvalidParams, "unknown document: " + uri);
  return nullptr;
}

void Server::Impl::did_open(const json& params) {
  const json& doc = member(params, "textDocument");
  const std::string& uri = string_of(doc, "uri");
  std::unique_ptr<Document>& d = documents[uri];
  d.reset(new Document);
  d->uri = uri;
  const auto v = doc.find("version");
  if (v != doc.end() && v->is_number_integer()) d->version = *v;
  d->set_text(string_of(doc, "text"));
}

void Server::Impl::did_change(const json& params) {
  Document* d = find(params, nullptr);
  if (!d) return;
  const json& changes = member(params, "contentChanges");
  if (!changes.is_array()) throw BadParams("'contentChanges' is no array");
  for (const json& c : changes) {
    const std::string& text = string_of(c, "text");
    const auto r = c.find("range");
    if (r == c.end()) {
      d->set_text(text);
      continue;
    }
    // A client that sends ranges although it was asked for the full text.
    auto offset = [&](const char* key) {
      const json& p = member(*r, key);
      return d->lines.offset({uint_of(p, "line"), uint_of(p, "character")}, encoding);
    };
    const std::uint64_t from = offset("start"), to = std::max(from, offset("end"));
    std::string t = d->text;
    t.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    d->set_text(std::move(t));
  }
  const json& doc = member(params, "textDocument");
  const auto v = doc.find("version");
  d->version = v != doc.end() && v->is_number_integer() ? *v : json(nullptr);
}

void Server::Impl::did_close(const json& params) {
  Document* d = find(params, nullptr);
  if (!d) return;
  const std::string uri = d->uri;
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  documents.erase(uri);
}

void Server::Impl::check(Document& d) {
  d.stale = false;
  d.unpublished = true;
  const bool was_too_large = d.too_large;
  d.too_large = d.text.size() > kMaxChecked;
  if (d.too_large) {
    d.song = query::Song();  // its memory too
    if (!was_too_large) {
      const std::string why = d.uri + " is not checked: it is larger than " +
                              std::to_string(kMaxChecked >> 20) + " MiB";
      log(why);
      notify("window/showMessage", {{"type", kMessageWarning}, {"message", "mml2voz: " + why}});
    }
    return;
  }
  query::inspect(d.text, options, d.song);
  d.timed = false;
}

const model::Song* Server::Impl::timing_of(Document& d) {
  if (d.too_large || d.text.size() > kMaxTimed) return nullptr;
  if (!d.timed) {
    d.timing = model::analyse(d.text, options, kTimedSteps);
    d.timed = true;
  }
  return &d.timing;
}

json Server::Impl::position(const Document& d, std::uint64_t offset) const {
  return to_json(d.lines.position(offset, encoding));
}

json Server::Impl::range(const Document& d, std::uint64_t begin, std::uint64_t end) const {
  json b = position(d, begin);
  json e = position(d, end);
  return {{"start", std::move(b)}, {"end", std::move(e)}};
}

Server::Impl::Positions Server::Impl::positions(const Document& d,
                                                std::vector<std::uint64_t> offsets) const {
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  Positions p;
  p.at.reserve(offsets.size());
  for (std::uint64_t o : offsets) p.at.push_back(d.lines.position(o, encoding));
  p.offsets = std::move(offsets);
  return p;
}

json Server::Impl::Positions::range(std::uint64_t begin, std::uint64_t end) const {
  auto of = [&](std::uint64_t o) {
    return to_json(at[static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), o) -
                                               offsets.begin())]);
  };
  return {{"start", of(begin)}, {"end", of(end)}};
}

void Server::Impl::publish(Document& d) {
  d.unpublished = false;
  const std::vector<query::Warning>& warnings = d.song.warnings;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(2 * warnings.size());
  for (const query::Warning& w : warnings) {
    const Span b = span_of(d, w);
    offsets.push_back(b.begin);
    offsets.push_back(b.end);
  }
  const Positions at = positions(d, std::move(offsets));
  json list = json::array();
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    const query::Warning& w = warnings[i];
    if (w.note) continue;  // taken with the warning before it
    const Span b = span_of(d, w);
    json r = at.range(b.begin, b.end);
    json one = {{"range", r},
                {"severity", kSeverityWarning},
                {"source", "mml2voz"},
                {"code", w.kind},
                {"message", w.text}};
    json related = json::array();
    for (std::size_t k = i + 1; k < warnings.size() && warnings[k].note && *warnings[k].kind; ++k)
      related.push_back(
          {{"location", {{"uri", d.uri}, {"range", r}}}, {"message", warnings[k].text}});
    if (!related.empty()) one["relatedInformation"] = std::move(related);
    list.push_back(std::move(one));
  }
  json params = {{"uri", d.uri}, {"diagnostics", std::move(list)}};
  if (!d.version.is_null()) params["version"] = d.version;
  notify("textDocument/publishDiagnostics", std::move(params));
}

namespace {

// The command of `d` that holds the byte at `at`, or nullptr.
const query::Command* command_at(const Document& d, std::uint64_t at) {
  const std::vector<query::Command>& commands = d.song.commands;
  const auto next =
      std::upper_bound(commands.begin(), commands.end(), at,
                       [](std::uint64_t o, const query::Command& k) { return o < k.offset; });
  if (next != commands.begin() && at < std::prev(next)->offset + std::prev(next)->length)
    return &*std::prev(next);
  return nullptr;
}

// The hover's lines, and the bytes it is about.
struct HoverText {
  std::vector<std::string> parts;
  std::uint64_t begin, end;
  bool markdown;

  std::string code(std::string_view s) const {
    return markdown ? "`" + std::string(s) + "`" : std::string(s);
  }
  // The warnings of `d` that point into [from, to); at the end of the text, those there.
  void warnings_in(const Document& d, std::uint64_t from, std::uint64_t to) {
    const std::vector<query::Warning>& warnings = d.song.warnings;
    const auto first =
        std::lower_bound(warnings.begin(), warnings.end(), from,
                         [](const query::Warning& w, std::uint64_t o) { return w.offset < o; });
    for (auto w = first; w != warnings.end() && (w->offset < to || w->offset == from); ++w)
      if (*w->kind) parts.push_back((w->note ? "note: " : "warning: ") + w->text);
  }
};

// Where a note, rest or hit first plays, and the pitch it plays.
std::string played(const model::Note& n) {
  if (!n.reached) return "is not played on the first pass";
  const std::string from = " from beat " + model::decimal(n.start_beat, false) + " (" +
                           model::decimal(n.start, true) + " s) of the first pass";
  switch (n.kind) {
    case model::Effect::kPitch: return "plays " + model::pitch_text(n.pitch) + from;
    case model::Effect::kNoise: return "hits" + from;
    default: return "rests" + from;
  }
}

// A command: what it is, on which track, what it writes, what it plays, and its warnings.
void describe_command(const Document& d, const query::Command& k, const Options& options,
                      const model::Song* timing, HoverText& h) {
  const std::string_view t = d.text;
  h.begin = k.offset;
  h.end = k.offset + k.length;
  const char* name = query::command_name(static_cast<unsigned char>(t[h.begin]));
  const std::string track = "track " + query::track_number(k.track);
  if (k.kind == query::ByteClass::kCommentStart) {
    const bool single = h.end - h.begin < 2 || t[h.begin + 1] != '/';
    h.parts.push_back(std::string(single ? "assembler source" : name) + " on " + track);
    h.parts.push_back(single ? "passes the rest of the line to the assembler as it stands"
                      : options.pass_comments
                          ? "writes the rest of the line into the output as it stands (-c)"
                          : "writes the rest of the line as an assembler comment");
  } else {
    h.parts.push_back(std::string(name) + " " + h.code(t.substr(h.begin, h.end - h.begin)) +
                      " on " + track);
    const std::string items = query::items_of(t, options, k);
    if (!items.empty()) h.parts.push_back("writes " + h.code(items));
    const model::Note* n = timing && k.track < timing->tracks.size()
                               ? model::note_at(timing->tracks[k.track], k.offset)
                               : nullptr;
    if (n) h.parts.push_back(played(*n));
  }
  h.warnings_in(d, h.begin, h.end);
}

// A skipped byte: its track, and the warning of the run it is in, or its own.
void describe_skipped(const Document& d, std::uint64_t at, HoverText& h) {
  const std::vector<std::uint64_t>& ends = d.song.track_ends;
  const auto track =
      static_cast<std::uint64_t>(std::upper_bound(ends.begin(), ends.end(), at) - ends.begin());
  h.parts.push_back("skipped on track " + query::track_number(track));
  h.end = at + d.lines.char_size(at);
  const std::vector<query::Warning>& warnings = d.song.warnings;
  const auto w =
      std::upper_bound(warnings.begin(), warnings.end(), at,
                       [](std::uint64_t o, const query::Warning& x) { return o < x.offset; });
  if (w != warnings.begin()) {
    const Span b = span_of(d, *std::prev(w));
    if (at < b.end) {
      h.begin = b.begin;
      h.end = b.end;
    }
  }
  h.warnings_in(d, h.begin, h.end);
}

}  // namespace

void Server::Impl::hover(const json& id, const json& params) {
  Document* found = find(params, &id);
  if (!found) return;
  Document& d = *found;
  const json& pos = member(params, "position");
  const std::uint64_t at =
      d.lines.offset({uint_of(pos, "line"), uint_of(pos, "character")}, encoding);
  if (d.stale) check(d);
  if (d.too_large) return respond(id, nullptr);

  HoverText h{{}, at, at, markdown};
  const query::Command* k = command_at(d, at);
  const std::string_view t = d.text;
  if (k && k->kind == query::ByteClass::kLineEnd) return respond(id, nullptr);
  if (k) {
    describe_command(d, *k, options, timing_of(d), h);
  } else if (at < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[at]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return respond(id, nullptr);  // layout
    describe_skipped(d, at, h);
  } else {
    h.warnings_in(d, at, at);
    if (h.parts.empty()) return respond(id, nullptr);
  }
  std::string text;
  for (const std::string& s : h.parts) text += (text.empty() ? "" : markdown ? "\n\n" : "\n") + s;
  respond(id, {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", text}}},
               {"range", range(d, h.begin, h.end)}});
}

void Server::Impl::symbols(const json& id, const json& params) {
  Document* found = find(params, &id);
  if (!found) return;
  Document& d = *found;
  if (d.stale) check(d);
  json list = json::array();
  const std::vector<std::uint64_t>& ends = d.song.track_ends;
  const std::vector<query::Command>& commands = d.song.commands;
  // A track begins behind the ';' of the one before; the last one, behind the last ';', is
  // there only where it has begun in the output (track 0 always has): where something behind
  // that ';' writes data or is a comment.
  std::size_t tracks = ends.size();
  if (ends.empty()) {
    tracks = 1;
  } else {
    for (auto k = commands.rbegin(); k != commands.rend() && k->track == ends.size(); ++k)
      if (k->kind != query::ByteClass::kLineEnd) {
        tracks = ends.size() + 1;
        break;
      }
  }
  if (d.too_large) tracks = 0;
  if (tracks > kMaxSymbols) {
    log(d.uri + ": " + std::to_string(tracks) + " tracks: the first " +
        std::to_string(kMaxSymbols) + " are listed");
    tracks = kMaxSymbols;
  }
  // Each track: its text, and its own place, the first command that is no line end.
  struct Track {
    std::uint64_t begin, end, at, at_end;
  };
  std::vector<Track> list_of;
  std::vector<std::uint64_t> offsets;
  auto first = commands.begin();
  for (std::size_t n = 0; n < tracks; ++n) {
    Track r;
    r.begin = n == 0 ? 0 : ends[n - 1] + 1;
    r.end = n < ends.size() ? ends[n] + 1 : d.text.size();
    while (first != commands.end() && first->track < n) ++first;
    r.at = r.begin;
    for (auto k = first; k != commands.end() && k->track == n; ++k)
      if (k->kind != query::ByteClass::kLineEnd) {
        r.at = k->offset;
        break;
      }
    r.at_end = r.at + d.lines.char_size(r.at);
    list_of.push_back(r);
    offsets.insert(offsets.end(), {r.begin, r.end, r.at, r.at_end});
  }
  const Positions at = positions(d, std::move(offsets));
  const model::Song* timing = hierarchical ? timing_of(d) : nullptr;
  for (std::size_t n = 0; n < list_of.size(); ++n) {
    const Track& r = list_of[n];
    const std::string name = "track " + query::track_number(n);
    if (hierarchical) {
      json symbol = {{"name", name},
                     {"kind", kSymbolModule},
                     {"range", at.range(r.begin, r.end)},
                     {"selectionRange", at.range(r.at, r.at_end)}};
      // Its length and loop.
      if (timing && n < timing->tracks.size())
        symbol["detail"] = model::timing_text(timing->tracks[n]);
      list.push_back(std::move(symbol));
    } else {
      list.push_back({{"name", name},
                      {"kind", kSymbolModule},
                      {"location", {{"uri", d.uri}, {"range", at.range(r.begin, r.end)}}}});
    }
  }
  respond(id, std::move(list));
}

}  // namespace lsp
}  // namespace mml2voz
