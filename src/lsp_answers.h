// What the language server answers about a checked document, each in a file of its own: the
// diagnostics (lsp_diagnostics.cpp), the hover (lsp_hover.cpp), the symbols (lsp_symbols.cpp)
// and the quick fixes (lsp_fixes.cpp). Each is written as the protocol's JSON; the server sends it.
#ifndef MML2VOZ_LSP_ANSWERS_H
#define MML2VOZ_LSP_ANSWERS_H

#include "lsp_document.h"
#include "lsp_json.h"
#include "lsp_server.h"
#include "lsp_text.h"
#include "mml2voz.h"

namespace mml2voz {
namespace lsp {

// What the client asked for in initialize and in its configuration.
struct ClientSettings {
  Encoding encoding = Encoding::kUtf16;
  bool markdown_hover = false;        // hover text as markdown: the client prefers it
  bool hierarchical_symbols = false;  // document symbols as a tree (else as a list of locations)
  bool versioned_edits = false;       // workspace edits as documentChanges, with the version
  Options options;                    // -r and -c
};

// The params of textDocument/publishDiagnostics: every warning of the last check at its bytes
// with its kind as the code, the notes of the cap as related information of the warning they
// follow.
json diagnostics_of(const Document& d, Encoding e);

// The result of textDocument/hover at `at`: what the command there is, what it writes, what it
// plays and its track, with the warnings at its bytes; a skipped byte says so. Null over layout
// (a blank, a tab, a line end) and where there is nothing to say. Times the song where a note is
// asked for.
json hover_at(Document& d, Position at, const ClientSettings& settings);

// The result of textDocument/documentSymbol: one symbol per track, at most kMaxSymbols (`log`
// says where more are left out), as a tree with each track's length and loop.
json symbols_of(Document& d, const ClientSettings& settings, const Server::Log& log);

// The result of textDocument/codeAction: a quick fix for each diagnostic of the request's
// context whose warning (in the last check, with the same words and kind, at the same bytes or
// else the nearest on the same line) has one
// (lsp_fixes.h), attached to that diagnostic; none where the context asks only for other kinds.
json code_actions_of(const Document& d, const json& params, const ClientSettings& settings);

}  // namespace lsp
}  // namespace mml2voz

#endif
