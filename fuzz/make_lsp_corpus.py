#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_lsp: a session on each golden case's song and on the example
song (initialize, open, hover on every few characters of its first lines, symbols, a change, the configuration,
shutdown, exit), once as a stream with its headers and once as the list of bodies that the
target frames itself (see fuzz_lsp.cpp), in UTF-16 and in UTF-8 positions.
Usage: make_lsp_corpus.py SOURCE_DIR OUT_DIR"""
import json
import os
import sys

src, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
songs = []
for top in (os.path.join(src, "tests", "cases"), os.path.join(src, "examples")):
    for root, dirs, files in sorted(os.walk(top)):
        dirs.sort()
        if "expected" in root.split(os.sep):
            continue
        for name in sorted(files):
            if name.endswith(".mml") or name == "stdin":
                with open(os.path.join(root, name), "rb") as f:
                    songs.append(f.read()[:1500].decode("utf-8", "replace"))


def session(song, encoding, n):
    uri = "file:///song%d.mml" % n
    msgs = [{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {
        "capabilities": {"general": {"positionEncodings": [encoding]},
                         "textDocument": {"hover": {"contentFormat": ["markdown"]},
                                          "documentSymbol": {
                                              "hierarchicalDocumentSymbolSupport": n % 2 == 0}}},
        "initializationOptions": {"reverse": n % 3 == 0, "passComments": n % 4 == 0}}},
            {"jsonrpc": "2.0", "method": "initialized", "params": {}},
            {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
                "uri": uri, "languageId": "mml", "version": 1, "text": song}}}]
    lines = song.splitlines() or [""]
    i = 2
    for line_no, line in enumerate(lines[:3]):
        for col in range(0, min(len(line), 40) + 1, 4):
            msgs.append({"jsonrpc": "2.0", "id": i, "method": "textDocument/hover", "params": {
                "textDocument": {"uri": uri}, "position": {"line": line_no, "character": col}}})
            i += 1
    msgs += [{"jsonrpc": "2.0", "id": i, "method": "textDocument/documentSymbol",
              "params": {"textDocument": {"uri": uri}}},
             {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                 "textDocument": {"uri": uri, "version": 2},
                 "contentChanges": [{"text": song[: len(song) // 2]}]}},
             {"jsonrpc": "2.0", "method": "workspace/didChangeConfiguration",
              "params": {"settings": {"mml2voz": {"passComments": True}}}},
             {"jsonrpc": "2.0", "id": i + 1, "method": "shutdown"},
             {"jsonrpc": "2.0", "method": "exit"}]
    return [json.dumps(m).encode() for m in msgs]


count = 0
for n, song in enumerate(songs):
    for encoding in ("utf-16", "utf-8"):
        bodies = session(song, encoding, n)
        stream = b"".join(b"Content-Length: %d\r\n\r\n" % len(b) + b for b in bodies)
        for name, data in (("stream", b"\x07" + stream), ("bodies", b"\x87" + b"\n".join(bodies))):
            with open(os.path.join(out, "seed-%d-%s-%s" % (n, encoding, name)), "wb") as f:
                f.write(data)
            count += 1
print("seed corpus: %d inputs in %s" % (count, out))
