// The VS Code extension as the client of the real language server, in node without VS Code: the
// extension.js of an installed copy (its node_modules installed: the real language client, which
// the .vsix holds bundled) with a stand-in for the `vscode` module, its setting mml2voz.server.path naming
// mml2voz-lsp (through a script that keeps its arguments and its exit code). Activation starts
// the server with --stdio and -r from the settings as an initialization option; a song opened
// gets the server's warnings as diagnostics, and hover says what a command writes; a change of
// mml2voz.reverse reaches the server through the configuration, typing a fix clears the
// warnings (sent as ranges), a quick fix applied clears its warning, the task leaves the open songs' warnings to the server, and deactivation ends the
// server with shutdown and exit (exit code 0).
// Exits 77 (skipped) where the extension's node modules are not installed (under CI=true it
// fails).
// Usage: node client_check.js EXTENSION_DIR SERVER
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const standIn = require('./vscode_stand_in');

const [dir, server] = process.argv.slice(2).map((p) => path.resolve(p));
if (!fs.existsSync(path.join(dir, 'node_modules', 'vscode-languageclient'))) {
  const why = `the extension's node modules are not installed in ${dir} (npm_setup.sh)`;
  if (process.env.CI === 'true') {
    console.log(`FAIL ${why} (under CI=true nothing is skipped)`);
    process.exit(1);
  }
  console.log(`${why}: skipped`);
  process.exit(77);
}
const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mml2voz-client-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));
const wrapper = path.join(tmp, 'mml2voz-lsp');
fs.writeFileSync(wrapper, `#!/bin/sh
printf '%s\\n' "$@" >'${tmp}/args'
'${server}' "$@"
code=$?
echo $code >'${tmp}/exit'
exit $code
`, { mode: 0o755 });

const s = standIn.create(manifest);
standIn.provide({ vscode: s.vscode });
s.settings['mml2voz.server.path'] = wrapper;
s.settings['mml2voz.reverse'] = true;
// The code as it stands, with the client's modules installed beside it.
const extension = require(path.join(dir, 'extension.js'));

// Waits until `done` gives something other than undefined, and gives that.
async function until(what, done, seconds = 20) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const v = await done();
    if (v !== undefined) return v;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

const token = { isCancellationRequested: false, onCancellationRequested: () => ({ dispose() {} }) };
async function hover(document, line, character) {
  const [{ provider }] = s.providers.hover;
  const h = await provider.provideHover(document, new s.vscode.Position(line, character), token);
  return h ? h.contents.map((c) => (typeof c === 'string' ? c : c.value)).join('\n') : null;
}

function spans(diagnostics) {
  return diagnostics.map((d) => [d.range.start.line, d.range.start.character, d.range.end.line,
    d.range.end.character, d.severity, d.source, d.message]);
}

async function main() {
  const context = { subscriptions: [], globalState: standIn.memento() };
  await extension.activate(context);
  assert.deepStrictEqual(s.shown, [], 'no message: the server runs');
  assert.strictEqual(fs.readFileSync(path.join(tmp, 'args'), 'utf8'), '--stdio\n');

  const uri = s.vscode.Uri.file(path.join(tmp, 'tune.mml'));
  const song = s.user.open(uri, 'c<\r\nn é');
  const published = (want) => until(`the diagnostics of ${want}`, () => {
    const d = s.collections['mml2voz-lsp'] && s.collections['mml2voz-lsp'].get(uri.toString());
    return d && d.length === want ? d : undefined;
  });
  const W = s.vscode.DiagnosticSeverity.Warning;
  assert.deepStrictEqual(spans(await published(3)), [
    [1, 0, 1, 1, W, 'mml2voz', "skipped letter 'n': not a command"],
    [1, 2, 1, 3, W, 'mml2voz', "skipped character 'é' (U+00E9): not a command"],
    [1, 3, 1, 3, W, 'mml2voz', "track 0 is not ended by ';': it gets no -1 end marker"],
  ]);

  // -r from the initialization options, off again through the configuration.
  assert.strictEqual(await hover(song, 0, 1), 'octave down `<` on track 0\n\nwrites `">"`');
  s.user.set('mml2voz.reverse', false);
  await until('-r off in the server', async () => {
    const h = await hover(song, 0, 1);
    return h.endsWith('writes `"<"`') ? h : undefined;
  });

  s.user.type(song, 'c<;');
  await published(0);

  // A dot typed behind the note, and its quick fix applied as VS Code applies it.
  s.user.edit(song, '.', new s.vscode.Range(0, 1, 0, 1));
  const [dot] = await published(1);
  const [{ provider: fixes }] = s.providers.codeAction;
  const asked = { diagnostics: [dot], only: undefined, triggerKind: 1 };
  const actions = await fixes.provideCodeActions(song, dot.range, asked, token);
  assert.deepStrictEqual(actions.map((a) => [a.title, a.kind.value, a.isPreferred, a.diagnostics.length]),
    [['Dot the note: c4.', 'quickfix', true, 1]]);
  for (const [u, edits] of actions[0].edit.entries()) {
    assert.strictEqual(u.toString(), uri.toString());
    for (const e of [...edits].reverse()) s.user.edit(song, e.newText, e.range);
  }
  assert.strictEqual(song.text, 'c4.<;');
  await published(0);

  // The task leaves the warnings of open songs to the server.
  s.vscode.window.activeTextEditor = { document: song };
  const [{ provider: tasks }] = s.providers.task;
  const [task] = tasks.provideTasks();
  assert.deepStrictEqual(task.problemMatchers, ['$mml2voz-closed', '$mml2voz-failures']);

  await extension.deactivate();
  const code = await until('the server to exit', () => {
    const f = path.join(tmp, 'exit');
    return fs.existsSync(f) ? fs.readFileSync(f, 'utf8').trim() : undefined;
  });
  assert.strictEqual(code, '0', 'the server asked to shut down and exit');
  assert.deepStrictEqual(s.shown, []);
  // Nothing in the log (the server's standard error is there) but the client's own line on
  // the end of the process.
  const log = (s.output.mml2voz || []).filter((l) => !/Server process exited with code 0\.$/.test(l));
  assert.deepStrictEqual(log, [], 'nothing in the log');
}

const timer = setTimeout(() => {
  console.log('FAIL the session did not end within 60 s');
  process.exit(1);
}, 60000);
main().then(
  () => {
    clearTimeout(timer);
    console.log('vscode-client: the extension is the server\'s client');
  },
  (e) => {
    clearTimeout(timer);
    console.log(`FAIL ${e.stack}`);
    process.exit(1);
  },
);
