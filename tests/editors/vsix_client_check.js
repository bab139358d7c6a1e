// The extension as a platform's .vsix holds it (taken out into EXTENSION_DIR), with the stand-in
// `vscode` and no setting: activation starts the server of its bin/ (the only one there is: the
// PATH holds none), which checks a song and answers hover, and deactivation stops it. With PLAYER
// set in the environment (the player of its bin/), "Play song" plays the song with that player:
// on Linux through SDL's disk driver, into a file; on Windows on the sound device, or, where
// there is none (as under Wine), with the player's one message shown. For the win32 targets the
// process is taken for a Windows one and the programs run behind EMULATOR.
// Usage: node vsix_client_check.js EXTENSION_DIR TARGET [EMULATOR]
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const standIn = require('./vscode_stand_in');

const [dir, target, emulator] = process.argv.slice(2);
const extensionDir = path.resolve(dir);
const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
const windows = target.startsWith('win32');
const held = path.join(extensionDir, 'bin', windows ? 'mml2voz-lsp.exe' : 'mml2voz-lsp');
const player = process.env.PLAYER;

// The programs started, as the extension names them; a Windows one behind the emulator.
const started = [];
const spawn = childProcess.spawn;
childProcess.spawn = (command, args, options) => {
  started.push(command);
  return windows && emulator ? spawn(emulator, [command, ...args], options)
    : spawn(command, args, options);
};
if (windows) Object.defineProperty(process, 'platform', { value: 'win32' });
process.env.PATH = fs.mkdtempSync(path.join(os.tmpdir(), 'mml2voz-no-server-'));

const s = standIn.create(manifest);
standIn.provide({ vscode: s.vscode });
const extension = require(path.join(extensionDir, manifest.main));

async function until(what, done, seconds = 30) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const v = await done();
    if (v !== undefined) return v;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function main() {
  await extension.activate({ subscriptions: [], globalState: standIn.memento(),
    extensionPath: extensionDir });
  assert.deepStrictEqual(s.shown, [], 'no message: the server runs');
  assert.deepStrictEqual(started, [held]);

  const uri = s.vscode.Uri.file(path.join(process.env.PATH, 'tune.mml'));
  const song = s.user.open(uri, 'c n;');
  const diagnostics = await until('the diagnostics', () => {
    const c = s.collections['mml2voz-lsp'];
    const d = c && c.get(uri.toString());
    return d && d.length > 0 ? d : undefined;
  });
  assert.deepStrictEqual(diagnostics.map((d) => [d.range.start.character, d.message]),
    [[2, "skipped letter 'n': not a command"]]);
  const [{ provider }] = s.providers.hover;
  const token = { isCancellationRequested: false, onCancellationRequested: () => ({ dispose() {} }) };
  const h = await provider.provideHover(song, new s.vscode.Position(0, 0), token);
  assert.match(h.contents.map((c) => c.value || c).join('\n'), /^note `c` on track 0/);
  if (player) await playWithHeldPlayer(song);
  await extension.deactivate();
}

async function playWithHeldPlayer(song) {
  assert.deepStrictEqual(s.shown, []);
  const disk = path.join(process.env.PATH, 'disk.raw');
  Object.assign(process.env, { SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: disk,
    SDL_DISKAUDIODELAY: '0' });
  s.vscode.window.activeTextEditor = { document: song, selection: { active: new s.vscode.Position(0, 0) } };
  const [{ provider: play }] = s.providers.command.filter((c) => c.selector === 'mml2voz.play');
  const playing = play();
  assert.ok(playing, 'the player is started');
  const [code] = await new Promise((r) => playing.on('close', (...ended) => r(ended)));
  assert.deepStrictEqual(started, [held, player]);
  if (!windows) {
    assert.deepStrictEqual([code, s.shown], [0, []]);
    assert.ok(fs.statSync(disk).size > 0, 'no samples reached the sound device');
  } else if (code !== 0) {
    // The player's message, shown once it has ended (under Wine behind what Wine's own sound
    // driver says).
    await until('the message', () => (s.shown.length > 0 ? true : undefined));
    assert.strictEqual(code, 6);
    assert.deepStrictEqual(s.shown.map(([kind]) => kind), ['warning']);
    assert.match(s.shown[0][1], /^mml2voz-play: no sound device \(/m);
    s.shown.length = 0;
  }
  assert.deepStrictEqual(s.shown, []);
}

const timer = setTimeout(() => {
  console.log('FAIL the session did not end within 90 s');
  process.exit(1);
}, 90000);
main().then(
  () => {
    clearTimeout(timer);
    console.log(`vsix-client: the ${target} package starts the server${player ? ' and the player' : ''} it holds`);
  },
  (e) => {
    clearTimeout(timer);
    console.log(`FAIL ${e.stack}`);
    process.exit(1);
  },
);
