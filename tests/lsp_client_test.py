#!/usr/bin/env python3
"""A client of mml2voz-lsp over a pipe, as an editor runs it.

Session: a session from initialize to exit (open, change, hover, symbols, shutdown) in UTF-16
and in UTF-8 positions, malformed input of every kind with the server still answering behind
it, a song too large to check, a client that has gone, and the exit codes.

Warnings: on random songs, the server's diagnostics are exactly the lines that `mml2voz -w`
writes for the same text, with -r and -c set through the configuration.

Usage: lsp_client_test.py SERVER MML2VOZ [Session|Warnings]   (standard library only)

With EMULATOR set (Wine, for the Windows programs), both programs run behind it, and the random
songs have line feeds alone, which text mode reads as they stand; with POSIX_PROGRAM set too,
songs with CR LF pairs, lone CRs and Ctrl-Z bytes are compared with what that program (a build
for the machine that runs the test, reading the song as it stands) writes: the server checks the
text as the editor holds it.
"""
import json
import os
import random
import re
import selectors
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = MML2VOZ = None
EMULATOR = os.environ.get("EMULATOR", "").split()  # in front of SERVER and MML2VOZ
POSIX_PROGRAM = os.environ.get("POSIX_PROGRAM")
TIMEOUT = 20  # seconds for one answer: the sanitizer build is slow


def frame(obj):
    body = json.dumps(obj).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    """One server process; its standard error goes to a file, read at the end."""

    def __init__(self, args=()):
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([*EMULATOR, SERVER, *args], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.err)
        self.buf = b""
        self.notes = []  # notifications from the server, in order
        self.next_id = 1
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def notify(self, method, params=None):
        msg = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            msg["params"] = params
        self.send_raw(frame(msg))

    def send_request(self, method, params=None):
        i = self.next_id
        self.next_id += 1
        msg = {"jsonrpc": "2.0", "id": i, "method": method}
        if params is not None:
            msg["params"] = params
        self.send_raw(frame(msg))
        return i

    def read_message(self):
        deadline = time.monotonic() + TIMEOUT
        while True:
            head_end = self.buf.find(b"\r\n\r\n")
            if head_end >= 0:
                head = self.buf[:head_end].decode("ascii")
                m = re.fullmatch(r"Content-Length: (\d+)", head)
                assert m, "a header from the server: %r" % head
                n = int(m.group(1))
                if len(self.buf) >= head_end + 4 + n:
                    body = self.buf[head_end + 4:head_end + 4 + n]
                    self.buf = self.buf[head_end + 4 + n:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0 or not self.sel.select(left):
                raise AssertionError("no message from the server within %d s" % TIMEOUT)
            chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
            if not chunk:
                raise AssertionError("the server closed its output")
            self.buf += chunk

    def answer(self, i):
        """The response to request i; notifications met on the way are kept."""
        while True:
            m = self.read_message()
            if "id" in m and "method" not in m:
                assert m["id"] == i, "an answer to %r, not %r" % (m["id"], i)
                return m
            self.notes.append(m)

    def request(self, method, params=None):
        return self.answer(self.send_request(method, params))

    def notification(self, method, want=lambda params: True):
        """The next notification of `method` whose params `want` takes, kept ones first."""
        while True:
            for k, m in enumerate(self.notes):
                if m.get("method") == method and want(m["params"]):
                    del self.notes[k]
                    return m["params"]
            m = self.read_message()
            assert "method" in m, "an answer that was not asked for: %r" % m
            self.notes.append(m)

    def initialize(self, capabilities=None, options=None):
        params = {"processId": None, "rootUri": None, "capabilities": capabilities or {}}
        if options is not None:
            params["initializationOptions"] = options
        result = self.request("initialize", params)["result"]
        self.notify("initialized", {})
        return result

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "mml", "version": version, "text": text}})

    def change(self, uri, text, version):
        self.notify("textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"text": text}]})

    def diagnostics(self, uri, version):
        return self.notification(
            "textDocument/publishDiagnostics",
            lambda p: p["uri"] == uri and p.get("version") == version)["diagnostics"]

    def hover(self, uri, line, character):
        return self.request("textDocument/hover", {
            "textDocument": {"uri": uri}, "position": {"line": line, "character": character}})

    def finish(self, stdin_open=False):
        """Closes standard input and waits: the exit code and standard error."""
        if not stdin_open:
            try:
                self.proc.stdin.close()
            except BrokenPipeError:
                pass
        code = self.proc.wait(TIMEOUT)
        self.err.seek(0)
        return code, self.err.read().decode("utf-8", "replace")

    def close(self):
        """Ends the process if it still runs, and closes what is open."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.sel.close()
        for f in (self.proc.stdin, self.proc.stdout, self.err):
            try:
                f.close()
            except BrokenPipeError:
                pass


class ClientTest(unittest.TestCase):
    def client(self, *args):
        c = Client(args)
        self.addCleanup(c.close)
        return c


def span(r):
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


URI = "file:///tmp/song.mml"
# A character of two UTF-16 units (four bytes) and one of one unit (two bytes) in front of the
# commands, a comment, CR LF line ends, and a second track not ended.
SONG = "t150 l1000 \u00e9 v40\r\n// \U0001d11e comment\r\n\U0001d11e c n;\r\nd"
# Its warnings: at the byte columns 10, 12 and 15, 1 and 8, and behind the last byte.
WARNINGS_UTF16 = [
    ((0, 9, 0, 10), "skipped digit '0': a number has at most three digits"),
    ((0, 11, 0, 12), "skipped character '\u00e9' (U+00E9): not a command"),
    ((0, 13, 0, 14), "'v' writes 320 (40 times 8 on track 0): a .db byte holds 0-255, "
                     "the assembler stores 64"),
    ((2, 0, 2, 2), "skipped character '\U0001d11e' (U+1D11E): not a command"),
    ((2, 5, 2, 6), "skipped letter 'n': not a command"),
    ((3, 1, 3, 1), "track 1 is not ended by ';': it gets no -1 end marker"),
]


class Session(ClientTest):
    def test_session_in_utf16(self):
        c = self.client()
        caps = c.initialize()["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-16")
        self.assertEqual(caps["textDocumentSync"], {"openClose": True, "change": 2})
        self.assertEqual(caps["codeActionProvider"], {"codeActionKinds": ["quickfix"]})
        self.assertTrue(caps["hoverProvider"])
        self.assertTrue(caps["documentSymbolProvider"])

        c.open(URI, SONG)
        got = [(span(d["range"]), d["message"]) for d in c.diagnostics(URI, 1)]
        self.assertEqual(got, WARNINGS_UTF16)

        h = c.hover(URI, 0, 14)["result"]
        self.assertEqual(h["contents"], {"kind": "plaintext", "value":
                                         "volume v40 on track 0\nwrites \"V\", 320\n"
                                         "warning: " + WARNINGS_UTF16[2][1]})
        self.assertEqual(span(h["range"]), (0, 13, 0, 16))
        h = c.hover(URI, 2, 3)["result"]
        self.assertEqual(h["contents"]["value"],
                         "note c on track 0\nwrites \"C\"\n"
                         "plays C4, 261.626 Hz from beat 0 (0.000 s) of the first pass")
        self.assertEqual(span(h["range"]), (2, 3, 2, 4))
        h = c.hover(URI, 2, 5)["result"]
        self.assertEqual(h["contents"]["value"],
                         "skipped on track 0\nwarning: skipped letter 'n': not a command")
        self.assertIsNone(c.hover(URI, 0, 4)["result"])  # a blank

        symbols = c.request("textDocument/documentSymbol",
                            {"textDocument": {"uri": URI}})["result"]
        self.assertEqual([(s["name"], span(s["location"]["range"])) for s in symbols],
                         [("track 0", (0, 0, 2, 7)), ("track 1", (2, 7, 3, 1))])

        # Fixed: no warning left.
        c.change(URI, "t150 l100 v31\r\n// \U0001d11e comment\r\nc;\r\nd;", 2)
        self.assertEqual(c.diagnostics(URI, 2), [])
        self.assertEqual(c.hover(URI, 2, 0)["result"]["contents"]["value"],
                         "note c on track 0\nwrites \"C\"\n"
                         "plays C4, 261.626 Hz from beat 0 (0.000 s) of the first pass")
        self.assertEqual(c.hover(URI, 3, 0)["result"]["contents"]["value"],
                         "note d on track 1\nwrites \"D\"\n"
                         "plays D4, 293.665 Hz from beat 0 (0.000 s) of the first pass")

        # A dot typed as a range, and its quick fix applied as an editor applies it: the edits
        # sent back as ranges, the last one first.
        c.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 3},
            "contentChanges": [{"range": {"start": {"line": 2, "character": 1},
                                          "end": {"line": 2, "character": 1}}, "text": "."}]})
        diagnostics = c.diagnostics(URI, 3)
        self.assertEqual([span(d["range"]) for d in diagnostics], [(2, 1, 2, 2)])
        actions = c.request("textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": diagnostics[0]["range"],
            "context": {"diagnostics": diagnostics}})["result"]
        self.assertEqual([(a["title"], a["kind"], a["diagnostics"]) for a in actions],
                         [("Dot the note: c100.", "quickfix", diagnostics)])
        edits = actions[0]["edit"]["changes"][URI]
        c.notify("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 4},
            "contentChanges": [{"range": e["range"], "text": e["newText"]}
                               for e in reversed(edits)]})
        self.assertEqual(c.diagnostics(URI, 4), [])
        self.assertEqual(c.hover(URI, 2, 0)["result"]["contents"]["value"].split("\n")[:2],
                         ["note c100. on track 0", "writes 100 , \".C\", 100"])

        c.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
        self.assertEqual(c.notification("textDocument/publishDiagnostics")["diagnostics"], [])
        self.assertIsNone(c.request("shutdown")["result"])
        self.assertEqual(c.request("textDocument/hover", {})["error"]["code"], -32600)
        c.notify("exit")
        code, err = c.finish(stdin_open=True)
        self.assertEqual(code, 0)
        self.assertEqual(err, "")

    def test_session_in_utf8(self):
        c = self.client()
        caps = c.initialize({"general": {"positionEncodings": ["utf-8", "utf-16"]}},
                            {"reverse": True})["capabilities"]
        self.assertEqual(caps["positionEncoding"], "utf-8")
        c.open(URI, SONG)
        got = [span(d["range"]) for d in c.diagnostics(URI, 1)]
        # Byte columns: those of the program, less one.
        self.assertEqual(got, [(0, 9, 0, 10), (0, 11, 0, 13), (0, 14, 0, 15), (2, 0, 2, 4),
                               (2, 7, 2, 8), (3, 1, 3, 1)])
        self.assertEqual(c.hover(URI, 0, 14)["result"]["contents"]["value"].split("\n")[0],
                         "volume v40 on track 0")
        self.assertEqual(span(c.hover(URI, 2, 5)["result"]["range"]), (2, 5, 2, 6))
        # -r from the initialization options, off again through the configuration.
        c.change(URI, "<", 2)
        c.diagnostics(URI, 2)
        self.assertEqual(c.hover(URI, 0, 0)["result"]["contents"]["value"],
                         "octave down < on track 0\nwrites \">\"")
        c.notify("workspace/didChangeConfiguration", {"settings": {"mml2voz": {"reverse": False}}})
        self.assertEqual(c.hover(URI, 0, 0)["result"]["contents"]["value"],
                         "octave down < on track 0\nwrites \"<\"")
        c.request("shutdown")
        c.notify("exit")
        self.assertEqual(c.finish(stdin_open=True)[0], 0)

    def test_malformed_input_is_answered_or_logged(self):
        c = self.client()
        # Before initialize: requests are refused, notifications dropped.
        self.assertEqual(c.request("textDocument/hover", {})["error"]["code"], -32002)
        c.initialize()
        c.open(URI, "c")
        c.diagnostics(URI, 1)
        probes = [
            (b"Content-Length: 9\r\n\r\n{not json", -32700),
            (b"Content-Length: 4\r\n\r\n\"\xff\xfe\"", -32700),  # no UTF-8
            (b"Content-Length: 5\r\n\r\n[1,2]", -32600),
            (frame([1] * 3), -32600),
            (frame({"jsonrpc": "2.0", "id": [1], "method": "shutdown"}), -32600),
            (frame({"jsonrpc": "2.0", "id": 90, "method": "textDocument/hover"}), -32602),
            (frame({"jsonrpc": "2.0", "id": 91, "method": "textDocument/hover", "params": {
                "textDocument": {"uri": "file:///none.mml"},
                "position": {"line": 0, "character": 0}}}), -32602),
            (frame({"jsonrpc": "2.0", "id": 92, "method": "textDocument/hover", "params": {
                "textDocument": {"uri": URI}, "position": {"line": "0", "character": 0}}}),
             -32602),
            (frame({"jsonrpc": "2.0", "id": 93, "method": "textDocument/completion"}), -32601),
            # Deeply nested, valid JSON that is no request.
            (b"Content-Length: 200000\r\n\r\n" + b"[" * 100000 + b"]" * 100000, -32600),
        ]
        for data, code in probes:
            with self.subTest(data=data[:60]):
                c.send_raw(data)
                m = c.read_message()
                self.assertEqual(m["error"]["code"], code, m)
        # Faults of the framing and notifications that cannot be handled get no answer: the
        # server goes on, and a request behind each is answered.
        for data in [b"\x00\x01garbage\xff\r\n\r\n",
                     b"Content-Type: x\r\n\r\n{}",
                     b"Content-Length: 12x\r\n\r\n",
                     b"Content-Length: 2\r\nContent-Type: a; charset=latin1\r\n\r\n{}",
                     frame({"jsonrpc": "2.0", "method": "textDocument/didChange",
                            "params": {"textDocument": {"uri": "file:///none.mml"},
                                       "contentChanges": [{"text": "c"}]}}),
                     frame({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": 7}),
                     frame({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": 1}}),
                     frame({"jsonrpc": "2.0", "method": "an/unknown/notification"})]:
            with self.subTest(data=data[:60]):
                c.send_raw(data)
                self.assertEqual(c.request("mml2voz/probe")["error"]["code"], -32601)
        self.assertEqual(c.hover(URI, 0, 0)["result"]["contents"]["value"],
                         "note c on track 0\nwrites \"C\"\n"
                         "plays C4, 261.626 Hz from beat 0 (0.000 s) of the first pass")
        c.request("shutdown")
        c.notify("exit")
        code, err = c.finish(stdin_open=True)
        self.assertEqual(code, 0)
        lines = err.splitlines()
        self.assertTrue(all(line.startswith("mml2voz-lsp: ") for line in lines), err)
        for want in ["no JSON", "without a Content-Length", "no length", "no field",
                     "charset", "unknown document: file:///none.mml"]:
            self.assertIn(want, err)

    def test_a_song_too_large_to_check(self):
        c = self.client()
        c.initialize()
        c.open(URI, "n" * (5 << 20))
        shown = c.notification("window/showMessage")
        self.assertIn("not checked", shown["message"])
        self.assertEqual(c.diagnostics(URI, 1), [])
        self.assertIsNone(c.hover(URI, 0, 0)["result"])
        c.change(URI, "n", 2)
        self.assertEqual([d["message"] for d in c.diagnostics(URI, 2)],
                         ["skipped letter 'n': not a command"])
        c.request("shutdown")
        c.notify("exit")
        code, err = c.finish(stdin_open=True)
        self.assertEqual(code, 0)
        self.assertIn("is not checked: it is larger than 4 MiB", err)

    def test_a_message_over_the_limit(self):
        # A length past the limit whose bytes never come: the server does not wait for them,
        # reads the next message and tells the client the size and the limit.
        c = self.client()
        c.initialize()
        c.send_raw(b"Content-Length: 999999999999999999\r\n\r\n")
        self.assertEqual(c.request("mml2voz/probe")["error"]["code"], -32601)
        shown = c.notification("window/showMessage")
        self.assertIn("999999999999999999 bytes", shown["message"])
        self.assertIn("limit of %d bytes" % (64 << 20), shown["message"])
        c.request("shutdown")
        c.notify("exit")
        code, err = c.finish(stdin_open=True)
        self.assertEqual(code, 0)
        self.assertIn("999999999999999999 bytes was dropped", err)

    def test_a_client_that_has_gone(self):
        c = self.client()
        c.initialize()
        c.proc.stdout.close()
        c.send_request("shutdown")
        code, err = c.finish(stdin_open=True)
        self.assertEqual(code, 4)
        self.assertIn("standard output: ", err)

    def test_exit_codes(self):
        cases = [
            ("exit after shutdown", True, "exit", 0),
            ("exit without shutdown", False, "exit", 1),
            ("the end of the input after shutdown", True, "eof", 0),
            ("the end of the input without shutdown", False, "eof", 1),
            ("the end inside a message", False, "cut", 1),
        ]
        for name, shutdown, end, code in cases:
            with self.subTest(name):
                c = self.client()
                c.initialize()
                if shutdown:
                    c.request("shutdown")
                if end == "exit":
                    c.notify("exit")
                elif end == "cut":
                    c.send_raw(b"Content-Length: 10\r\n\r\n{")
                got, err = c.finish(stdin_open=end == "exit")
                self.assertEqual(got, code, err)
        for args, code, out in [(["--version"], 0, "mml2voz-lsp "), (["--help"], 0, "Usage: "),
                                (["--stdio", "--bogus"], 1, "")]:
            with self.subTest(args=args):
                p = subprocess.run([*EMULATOR, SERVER, *args], capture_output=True, text=True,
                                   timeout=TIMEOUT)
                self.assertEqual(p.returncode, code, p.stderr)
                self.assertTrue(p.stdout.startswith(out), p.stdout)


# The alphabet of the random songs: commands, digits, layout, mistyped letters, line ends of
# every kind, bytes that are not text, and characters of one to four bytes.
ALPHABET = (list("cdefgabrCRr     lLoOqQtTvV[^$<>];+-.+-./0123456789\t xnH,") +
            ["\r\n", "\n", "\r", "//", "\x00", "\x01", "\x7f", "\u00e9", "\u20ac",
             "\U0001d11e", "\ufeff"])


def random_song(rnd, alphabet=ALPHABET):
    song = "".join(rnd.choice(alphabet) for _ in range(rnd.randrange(1, 300)))
    if rnd.random() < 0.1:  # a byte-order mark in front, which is skipped without a word
        song = "\ufeff" + song
    if rnd.random() < 0.05:  # past the cap of 100 of a kind
        song += "n" * rnd.randrange(95, 130)
    return song


def byte_column(text, line, character, encoding):
    """The byte column of a position as -w counts it, worked out here from the text: in bytes,
    and on the first line from behind a byte-order mark."""
    lines = re.split(r"\r\n|\r|\n", text)
    mark = 3 if line == 0 and text.startswith("\ufeff") else 0
    if encoding == "utf-8":
        return character - mark
    units = 0
    for i, ch in enumerate(lines[line]):
        if units >= character:
            return len(lines[line][:i].encode()) - mark
        units += 2 if ord(ch) > 0xFFFF else 1
    return len(lines[line].encode()) - mark


class Warnings(ClientTest):
    def assert_warnings_of(self, program, songs):
        """The server's diagnostics of each song, in both encodings, are the lines that
        `program -w` writes for it, with -r and -c chosen at random."""
        rnd = random.Random(7)
        clients = {}
        for encoding in ["utf-16", "utf-8"]:
            c = self.client()
            got = c.initialize({"general": {"positionEncodings": [encoding]}})
            self.assertEqual(got["capabilities"]["positionEncoding"], encoding)
            c.open(URI, "")
            c.diagnostics(URI, 1)
            clients[encoding] = c
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "song.mml")
            for n, song in enumerate(songs):
                reverse, comments = rnd.random() < 0.3, rnd.random() < 0.3
                with open(path, "wb") as f:
                    f.write(song.encode())
                args = [*program, "song.mml", "-w", "-q", "-o", "-"] + \
                       (["-r"] if reverse else []) + (["-c"] if comments else [])
                p = subprocess.run(args, cwd=tmp, capture_output=True, timeout=TIMEOUT)
                if EMULATOR and p.returncode == 1 and not p.stdout:
                    # Under load the emulator now and then fails to start the program.
                    print("ran again: the first run ended with 1 and printed nothing (%r)" %
                          p.stderr[:200], file=sys.stderr)
                    p = subprocess.run(args, cwd=tmp, capture_output=True, timeout=TIMEOUT)
                self.assertEqual(p.returncode, 0, p.stderr[:400])
                # The count and the note on CR LF line ends are no diagnostics.
                want = [line for line in p.stderr.decode().splitlines()
                        if not re.fullmatch(r"song\.mml: \d+ warnings?( \(\d+ not shown\))?"
                                            r"(, .* text to the assembler)?", line)
                        and ": note: this line ends with CR LF" not in line]
                for encoding, c in clients.items():
                    c.notify("workspace/didChangeConfiguration", {"settings": {"mml2voz": {
                        "reverse": reverse, "passComments": comments}}})
                    c.change(URI, song, n + 2)
                    lines = []
                    for d in c.diagnostics(URI, n + 2):
                        self.assertEqual((d["severity"], d["source"]), (2, "mml2voz"))
                        found = [(d["range"]["start"], "warning", d["message"])]
                        found += [(r["location"]["range"]["start"], "note", r["message"])
                                  for r in d.get("relatedInformation", [])]
                        for start, kind, text in found:
                            col = byte_column(song, start["line"], start["character"], encoding)
                            # The kind is the code, left out of the message.
                            lines.append("song.mml:%d:%d: %s: %s [%s]" %
                                         (start["line"] + 1, col + 1, kind, text, d["code"]))
                    self.assertEqual(lines, want, "%s, %r, -r %s -c %s" %
                                     (encoding, song, reverse, comments))
        for c in clients.values():
            c.request("shutdown")
            c.notify("exit")
            self.assertEqual(c.finish(stdin_open=True), (0, ""))

    def test_diagnostics_are_the_warnings_of_the_program(self):
        # Behind an emulator the program reads in text mode, which leaves songs of line feeds
        # as they are.
        alphabet = [a for a in ALPHABET if "\r" not in a] if EMULATOR else ALPHABET
        rnd = random.Random(24)
        self.assert_warnings_of([*EMULATOR, MML2VOZ],
                                [random_song(rnd, alphabet) for _ in range(300)])

    @unittest.skipUnless(EMULATOR and POSIX_PROGRAM, "for the Windows server: EMULATOR and "
                         "POSIX_PROGRAM")
    def test_the_text_as_the_editor_holds_it(self):
        # CR LF pairs, lone CRs and Ctrl-Z bytes are checked as they stand, as the program reads
        # them where no text mode translates them, not as the Windows program reads a file.
        rnd = random.Random(25)
        alphabet = ALPHABET + ["\r\n"] * 4 + ["\x1a"]
        self.assert_warnings_of([POSIX_PROGRAM], [random_song(rnd, alphabet) for _ in range(100)])


if __name__ == "__main__":
    SERVER, MML2VOZ = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:])
