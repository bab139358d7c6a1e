// The language server's lifecycle and documents: the messages taken apart, initialize, shutdown
// and exit, the settings, the documents opened, changed and closed and when they are checked.
// What it answers about a document is written in lsp_diagnostics.cpp, lsp_hover.cpp and
// lsp_symbols.cpp.
#include "lsp_server.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "lsp_answers.h"
#include "lsp_document.h"
#include "lsp_json.h"
#include "mml2voz.h"

namespace mml2voz {
namespace lsp {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
// The answer to a request other than initialize that comes before it.
constexpr int kServerNotInitialized = -32002;

constexpr int kMessageWarning = 2;   // window/showMessage
constexpr int kSyncIncremental = 2;  // changes as ranges of the text

// The member `key` of `j`, or null where `j` is no object or has none.
const json& member_or_null(const json& j, const char* key) {
  // Static, so that the reference outlives the call. As null is no object, calls can be nested: a
  // member missing at any depth gives null at the end.
  static const json kNull;
  if (!j.is_object()) return kNull;
  const auto it = j.find(key);
  return it == j.end() ? kNull : *it;
}

}  // namespace

// All the state of the server. A message goes from handle() through take_message() and dispatch()
// to a handler, which answers through respond() or fail(), or throws. Checking is put off:
// documents marked stale are checked when a request needs them or in idle(), which also publishes.
struct Server::Impl {
  Send send;
  Log log;
  std::string version;

  // These three flags go from false to true and never back. dispatch() decides by the first two
  // what a message may do; ended makes the entry points ignore what follows.
  bool initialized = false;
  bool shut_down = false;
  bool ended = false;
  // Filled in by initialize(); a later change of configuration touches the options in it and
  // nothing else.
  ClientSettings settings;
  // Documents by URI, each on the heap: its lines point into its text.
  std::map<std::string, std::unique_ptr<Document>> documents;

  void message(json m) {
    m["jsonrpc"] = "2.0";
    // Text from the client can come back in a message. With the replace handler invalid UTF-8
    // becomes U+FFFD, where the default handler would throw.
    send(m.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void respond(const json& id, json result) {
    message({{"id", id}, {"result", std::move(result)}});
  }
  // The id is null where the request's own could not be read.
  void fail(const json& id, int code, const std::string& why) {
    message({{"id", id}, {"error", {{"code", code}, {"message", why}}}});
  }
  void notify(const char* method, json params) {
    message({{"method", method}, {"params", std::move(params)}});
  }

  // A message that is JSON: a request, a notification or a response.
  void take_message(const json& m);
  // A null id marks a notification, which must get no answer, not even an error.
  void dispatch(const std::string& method, const json* id, const json& params);
  void answer_request(const std::string& method, const json& id, const json& params);
  void take_notification(const std::string& method, const json& params);
  void initialize(const json& id, const json& params);
  void read_options(const json& settings, const char* where);
  void configure(const json& params);
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);

  // Null when the document is not open; the error has then been sent already if an id was given,
  // so the caller just returns.
  Document* find(const json& params, const json* id);
  // A request needs the document as it stands now.
  Document& checked(Document& d) {
    // Checks without publishing; the diagnostics are left to idle().
    if (d.stale) check(d);
    return d;
  }
  void check(Document& d);
  void publish(Document& d);
};

Server::Server(Send send, Log log, std::string version) : impl_(new Impl) {
  impl_->send = std::move(send);
  impl_->log = std::move(log);
  impl_->version = std::move(version);
}

Server::~Server() = default;

bool Server::ended() const { return impl_->ended; }
// Depends on shutdown alone, so it also holds when the input ends without an exit message.
int Server::exit_code() const { return impl_->shut_down ? kExitOk : kExitNoShutdown; }

void Server::handle(const std::string& body) {
  if (impl_->ended) return;
  // With exceptions turned off, bad JSON gives a discarded value to test for instead of a throw.
  const json m = json::parse(body, nullptr, false);
  if (m.is_discarded()) {
    impl_->log("a message that is no JSON");
    impl_->fail(nullptr, kParseError, "the message is no JSON");
    return;
  }
  impl_->take_message(m);
}

// Meant for when the input pauses, so that a burst of changes costs one check. The two flags are
// tested apart because a request may have had a document checked without its diagnostics being
// sent.
void Server::idle() {
  if (impl_->ended) return;
  for (auto& entry : impl_->documents) {
    Document& d = *entry.second;
    if (d.stale) impl_->check(d);
    if (d.unpublished) impl_->publish(d);
  }
}

// The body was dropped and its id with it, so no error response can be addressed; the user is told
// by a notification instead.
void Server::message_too_large(std::uint64_t size, std::size_t limit) {
  if (impl_->ended) return;
  const std::string why = "a message of " + std::to_string(size) +
                          " bytes was dropped: it is larger than the limit of " +
                          std::to_string(limit) + " bytes";
  impl_->log(why);
  impl_->notify("window/showMessage", {{"type", kMessageWarning}, {"message", "mml2voz: " + why}});
}

void Server::Impl::take_message(const json& m) {
  const json* id = nullptr;
  if (m.is_object()) {
    const auto it = m.find("id");
    if (it != m.end()) id = &*it;
  }
  // An id of null, a fraction or another type is refused, as is a message that is an array. The
  // error then carries a null id.
  const bool id_ok = id && (id->is_string() || id->is_number_integer());
  if (!m.is_object() || (id && !id_ok)) {
    log("a message that is no request or notification");
    fail(id_ok ? *id : json(nullptr), kInvalidRequest, "the message is no request or notification");
    return;
  }
  const auto method = m.find("method");
  if (method == m.end()) {
    // A response: the server sends no requests, so it answers none of them.
    if (!(m.contains("result") || m.contains("error"))) {
      log("a message without a method");
      // Without an id there is nobody to answer, and the log line is all.
      if (id) fail(*id, kInvalidRequest, "the message has no method");
    }
    return;
  }
  if (!method->is_string()) {
    log("a message whose method is no string");
    if (id) fail(*id, kInvalidRequest, "the method is no string");
    return;
  }
  const std::string& name = method->get_ref<const std::string&>();
  // Stands in for absent params, so that a handler that needs a member fails in member() with
  // BadParams like any other. Static, because dispatch() takes a reference.
  static const json kNoParams = json::object();
  const auto p = m.find("params");
  // Handlers report bad params by throwing, and the throw becomes one error response here, or just
  // a log line for a notification. They must therefore throw before they respond, or the client
  // gets two answers. BadParams is a std::exception too, so its handler has to come first.
  try {
    dispatch(name, id, p == m.end() ? kNoParams : *p);
  } catch (const BadParams& e) {
    log(name + ": " + e.what());
    if (id) fail(*id, kInvalidParams, name + ": " + e.what());
  } catch (const std::exception& e) {
    log(name + ": " + e.what());
    if (id) fail(*id, kInternalError, name + ": " + e.what());
  }
}

// The order of the tests is the lifecycle: exit is obeyed in any state, then nothing but
// initialize passes until that has succeeded in starting, and after shutdown each request is
// refused. Notifications that come at the wrong time are dropped silently.
void Server::Impl::dispatch(const std::string& method, const json* id, const json& params) {
  if (method == "exit") {
    ended = true;
  } else if (!initialized && method != "initialize") {
    if (id) fail(*id, kServerNotInitialized, "the server is not initialized");
  } else if (shut_down) {
    if (id) fail(*id, kInvalidRequest, "the server has been shut down");
  } else if (id) {
    answer_request(method, *id, params);
  } else {
    take_notification(method, params);
  }
}

void Server::Impl::answer_request(const std::string& method, const json& id, const json& params) {
  if (method == "initialize") {
    // A second initialize could change the position encoding while documents are open, so it is
    // refused.
    if (initialized) return fail(id, kInvalidRequest, "the server is initialized already");
    initialize(id, params);
  } else if (method == "shutdown") {
    // From here on dispatch() refuses further requests and exit_code() reports success.
    shut_down = true;
    respond(id, nullptr);
  } else if (method == "textDocument/hover") {
    Document* d = find(params, &id);
    if (!d) return;
    // Read before checked(), so that a bad position fails without the cost of a check.
    const Position at = position_of(member(params, "position"));
    respond(id, hover_at(checked(*d), at, settings));
  } else if (method == "textDocument/documentSymbol") {
    if (Document* d = find(params, &id)) respond(id, symbols_of(checked(*d), settings, log));
  } else if (method == "textDocument/codeAction") {
    if (Document* d = find(params, &id))
      respond(id, code_actions_of(checked(*d), params, settings));
  } else {
    // Unlike an unknown notification, an unknown request has a client waiting for its answer.
    fail(id, kMethodNotFound, "unknown method: " + method);
  }
}

// Notifications it does not know are dropped.
void Server::Impl::take_notification(const std::string& method, const json& params) {
  if (method == "textDocument/didOpen") {
    did_open(params);
  } else if (method == "textDocument/didChange") {
    did_change(params);
  } else if (method == "textDocument/didClose") {
    did_close(params);
  } else if (method == "workspace/didChangeConfiguration") {
    configure(params);
  }
}

void Server::Impl::initialize(const json& id, const json& params) {
  if (!params.is_object()) throw BadParams("params are no object");
  // Set after the test of params, so that a client whose params were refused can try again.
  initialized = true;
  const json& caps = member_or_null(params, "capabilities");
  const json& text_document = member_or_null(caps, "textDocument");
  const json& offered = member_or_null(member_or_null(caps, "general"), "positionEncodings");
  // UTF-8 is taken wherever it stands in the list; the client's order of preference does not count
  // here.
  if (offered.is_array())
    for (const json& e : offered)
      if (e == "utf-8") settings.encoding = Encoding::kUtf8;
  // Here the order does count: ["plaintext", "markdown"] leaves markdown off, while an unknown
  // format in front of "markdown" is passed over.
  const json& formats = member_or_null(member_or_null(text_document, "hover"), "contentFormat");
  if (formats.is_array())
    for (const json& f : formats) {
      if (f == "markdown") settings.markdown_hover = true;
      if (f == "markdown" || f == "plaintext") break;  // the first one the server knows
    }
  // A json compared with true is equal just for the boolean true, so an absent member (null) or
  // one of another type counts as not supported.
  settings.hierarchical_symbols = member_or_null(member_or_null(text_document, "documentSymbol"),
                                                 "hierarchicalDocumentSymbolSupport") == true;
  settings.versioned_edits =
      member_or_null(member_or_null(member_or_null(caps, "workspace"), "workspaceEdit"),
                     "documentChanges") == true;
  const json& init = member_or_null(params, "initializationOptions");
  if (init.is_object()) read_options(init, "initializationOptions");

  const bool utf8 = settings.encoding == Encoding::kUtf8;
  // The encoding announced must be the one in settings: did_change() reads the client's columns by
  // it and publish() passes it on for the diagnostics.
  respond(id, {{"capabilities",
                {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
                 {"textDocumentSync", {{"openClose", true}, {"change", kSyncIncremental}}},
                 {"hoverProvider", true},
                 {"documentSymbolProvider", true},
                 {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
               {"serverInfo", {{"name", "mml2voz-lsp"}, {"version", version}}}});
}

void Server::Impl::read_options(const json& given, const char* where) {
  if (!given.is_object()) return;
  // Each JSON key with the member of Options it sets; a further boolean option needs a row here
  // and nothing in the loop.
  const struct {
    const char* key;
    bool Options::*flag;
  } kFlags[] = {{"reverse", &Options::reverse}, {"passComments", &Options::pass_comments}};
  for (const auto& f : kFlags) {
    const auto it = given.find(f.key);
    // An absent key keeps its value, so settings that give "reverse" alone do not reset
    // "passComments".
    if (it == given.end()) continue;
    if (it->is_boolean()) {
      settings.options.*f.flag = it->get<bool>();
    } else {
      log(std::string(where) + ": '" + f.key + "' is no boolean: left as it was");
    }
  }
}

// workspace/didChangeConfiguration: settings.mml2voz (or the settings themselves), and every
// document checked again.
void Server::Impl::configure(const json& params) {
  const json& given = member_or_null(params, "settings");
  if (!given.is_object()) return;
  const auto own = given.find("mml2voz");
  // Both {"mml2voz": {"reverse": true}} and {"reverse": true} are understood; where "mml2voz" is
  // present, keys beside it are ignored.
  read_options(own != given.end() ? *own : given, "settings");
  // The text is unchanged but the options may not be. The check itself is left to idle() or to the
  // next request for the document.
  for (auto& entry : documents) entry.second->stale = true;
}

// Throws BadParams when params name no document at all. The pointer holds until the document is
// closed or opened again, as either destroys it.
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
  // Opening a URI that is open already replaces the old document whole, so nothing of its earlier
  // state is carried over.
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
  // The order matters: each range refers to the text as the changes before it have left it.
  for (const json& c : changes) {
    const std::string& text = string_of(c, "text");
    const auto r = c.find("range");
    // A change without a range carries the whole new text.
    if (r == c.end()) {
      d->set_text(text);
      continue;
    }
    // Looks the position up in the lines as they are at the call, so both ends must be found
    // before replace() changes the text.
    auto offset = [&](const char* key) {
      return d->lines.offset(position_of(member(*r, key)), settings.encoding);
    };
    const std::uint64_t from = offset("start");
    // An end before the start is raised to it: offsets 5 and 2 become 5 and 5, which inserts the
    // text at 5 and removes nothing.
    d->replace(from, std::max(from, offset("end")), text);
  }
  const json& doc = member(params, "textDocument");
  const auto v = doc.find("version");
  // A change without an integer version sets null, since the number held before would name an
  // older text.
  d->version = v != doc.end() && v->is_number_integer() ? *v : json(nullptr);
}

void Server::Impl::did_close(const json& params) {
  Document* d = find(params, nullptr);
  if (!d) return;
  // A copy, because erase() destroys the document that holds the original.
  const std::string uri = d->uri;
  // An empty list makes the client remove the warnings it still shows for this document.
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
  documents.erase(uri);
}

void Server::Impl::check(Document& d) {
  // Taken before the check, which may change it. The user is warned when a document passes the
  // limit, not again at each check while it stays above, but once more if it shrinks and grows
  // back.
  const bool was_too_large = d.too_large;
  d.check(settings.options);
  if (!d.too_large || was_too_large) return;
  const std::string why =
      d.uri + " is not checked: it is larger than " + std::to_string(kMaxChecked >> 20) + " MiB";
  log(why);
  notify("window/showMessage", {{"type", kMessageWarning}, {"message", "mml2voz: " + why}});
}

// Expects a document that has been checked: idle() calls check() first on a stale one.
void Server::Impl::publish(Document& d) {
  d.unpublished = false;
  notify("textDocument/publishDiagnostics", diagnostics_of(d, settings.encoding));
}

}  // namespace lsp
}  // namespace mml2voz
