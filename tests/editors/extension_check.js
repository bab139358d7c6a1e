// The VS Code extension without VS Code: its package.json names files that exist, the settings,
// problem matchers and task type that the code uses, the project's version, and the language
// client it needs (its lock file without registry addresses, the .vsix carrying its modules);
// extension.js, loaded with stand-ins for the `vscode` module and for the language client,
// starts the server mml2voz-lsp for mml songs (the package's own copy where the setting is left
// alone, else found on the PATH or at the path of the setting,
// with --stdio, -r and -c from the settings, which it keeps in step), falls back to the task
// where the server is missing, fails to start or stops, and says so once, stops the server on
// deactivation, and provides the task that runs the converter on the song with -q -W into the
// song's .asm, read by the problem matchers that do not repeat the server's warnings; its
// commands play the song in the editor with the player of the setting, or the package's own
// where the setting is left alone (the text on standard input, -r and -c of the settings, from
// the cursor's line and byte), stop it, and show what a player that fails says.
// Usage: node extension_check.js EXTENSION_DIR VERSION
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const standIn = require('./vscode_stand_in');

const [dir, version] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
const lock = JSON.parse(fs.readFileSync(path.join(dir, 'package-lock.json'), 'utf8'));

// The stand-in of the language client: each client made, what it was made with, its starts and
// stops; `failNextStart` makes the next start fail.
const clients = [];
let failNextStart;
const State = { Stopped: 1, Running: 2, Starting: 3 };
const languageClient = {
  State,
  LanguageClient: class {
    constructor(id, name, serverOptions, clientOptions) {
      Object.assign(this, { id, name, serverOptions, clientOptions, starts: 0, stops: 0 });
      this.states = new standIn.EventEmitter();
      this.onDidChangeState = this.states.event;
      clients.push(this);
    }
    start() {
      this.starts += 1;
      this.states.fire({ oldState: State.Stopped, newState: State.Starting });
      const e = failNextStart;
      failNextStart = undefined;
      this.states.fire({ oldState: State.Starting, newState: e ? State.Stopped : State.Running });
      return e ? Promise.reject(e) : Promise.resolve();
    }
    stop() {
      this.stops += 1;
      this.states.fire({ oldState: State.Running, newState: State.Stopped });
      return Promise.resolve();
    }
  },
};

// One stand-in of `vscode` for all tests (the extension holds the module it loaded); each test
// starts from the default settings and no messages.
const s = standIn.create(manifest);
standIn.provide({ vscode: s.vscode, 'vscode-languageclient/node': languageClient });
// The code as it stands; the package holds it bundled (manifest.main).
const extension = require(path.resolve(dir, 'extension.js'));
let memory; // the extension's memory across sessions, new for each test
function fresh() {
  memory = standIn.memento();
  const defaults = standIn.create(manifest);
  for (const k of Object.keys(s.settings)) s.settings[k] = defaults.settings[k];
  s.shown.length = 0;
  s.vscode.workspace.workspaceFolders = undefined;
  clients.length = 0;
  s.providers.task = [];
  s.providers.command = [];
}
async function activate(extensionPath = undefined) {
  const context = { subscriptions: [], globalState: memory, extensionPath };
  await extension.activate(context);
  return context;
}
const taskProvider = () => s.providers.task[s.providers.task.length - 1].provider;
// Waits for the starts and stops that a change of a setting set going.
const settled = () => new Promise((r) => setTimeout(r, 10));

// Programs to be found: a server on the PATH, one elsewhere, and files that cannot be run.
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'mml2voz-extension-'));
process.on('exit', () => fs.rmSync(tmp, { recursive: true, force: true }));
const program = (p, mode = 0o755) => {
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, '#!/bin/sh\n', { mode });
  return p;
};
const bin = path.join(tmp, 'bin');
const onPath = program(path.join(bin, 'mml2voz-lsp'));
const elsewhere = program(path.join(tmp, 'opt', 'server'));
const home = path.join(tmp, 'home');
const inHome = program(path.join(home, '.local', 'bin', 'mml2voz-lsp'));
const inFolder = program(path.join(tmp, 'songs', 'tools', 'lsp'));
const notRunnable = program(path.join(tmp, 'plain', 'mml2voz-lsp'), 0o644);
process.env.PATH = ['', path.join(tmp, 'plain'), bin].join(path.delimiter);
process.env.HOME = home;

const ALONE = ['$mml2voz', '$mml2voz-failures'];
const WITH_SERVER = ['$mml2voz-closed', '$mml2voz-failures'];

const tests = {
  'package.json': () => {
    assert.strictEqual(manifest.version, version.split('.').length < 3 ? version + '.0' : version);
    const shipped = manifest.files.filter((f) => !f.includes('*'));
    // The package's code is extension.js bundled with the language client.
    assert.strictEqual(manifest.main, './dist/extension.js');
    assert.match(manifest.scripts.bundle,
      /^esbuild extension\.js --bundle --platform=node .*--external:vscode --outfile=dist\/extension\.js$/);
    assert.strictEqual(manifest.scripts['vscode:prepublish'], 'npm run bundle');
    for (const f of [...shipped.filter((f) => f !== 'dist/extension.js'),
      ...manifest.contributes.grammars.map((g) => g.path),
      ...manifest.contributes.languages.map((l) => l.configuration)])
      assert.ok(fs.existsSync(path.join(dir, f)), `${f} is missing`);
    assert.deepStrictEqual(manifest.contributes.taskDefinitions.map((t) => t.type), ['mml2voz']);
    assert.ok(manifest.activationEvents.includes('onTaskType:mml2voz'));
    assert.ok(manifest.activationEvents.includes('onLanguage:mml'));
    const settings = Object.fromEntries(Object.entries(manifest.contributes.configuration.properties)
      .map(([k, p]) => [k, [p.type, p.default]]));
    assert.deepStrictEqual(settings, {
      'mml2voz.program': ['string', 'mml2voz'],
      'mml2voz.server.path': ['string', 'mml2voz-lsp'],
      'mml2voz.reverse': ['boolean', false],
      'mml2voz.passComments': ['boolean', false],
      'mml2voz.player.path': ['string', 'mml2voz-play'],
    });
    // A workspace that is not trusted names no program to run.
    assert.deepStrictEqual(manifest.capabilities.untrustedWorkspaces.restrictedConfigurations.sort(),
      ['mml2voz.player.path', 'mml2voz.program', 'mml2voz.server.path']);
    assert.deepStrictEqual(manifest.contributes.commands.map((c) => [c.command, c.title]), [
      ['mml2voz.play', 'Play song'],
      ['mml2voz.playFromCursor', 'Play from cursor'],
      ['mml2voz.stop', 'Stop'],
    ]);
    // $mml2voz-closed is $mml2voz for the songs that are not open.
    const [plain, closed] = ['mml2voz', 'mml2voz-closed']
      .map((n) => manifest.contributes.problemMatchers.find((m) => m.name === n));
    const { name, label, applyTo, ...rest } = closed;
    assert.strictEqual(applyTo, 'closedDocuments');
    assert.deepStrictEqual(rest, (({ name, label, ...r }) => r)(plain));
  },

  'the language client it ships': () => {
    assert.deepStrictEqual(Object.keys(manifest.dependencies), ['vscode-languageclient']);
    // The lock file is that of the manifest, and names no registry.
    assert.deepStrictEqual(lock.packages[''].dependencies, manifest.dependencies);
    for (const [name, p] of Object.entries(lock.packages))
      assert.ok(!p.resolved, `${name} in package-lock.json: ${JSON.stringify(p)}`);
    // What the extension needs at run time is the client's tree alone; the rest is vsce's.
    const needs = (name, seen = new Set()) => {
      if (seen.has(name)) return seen;
      seen.add(name);
      for (const d of Object.keys(lock.packages[`node_modules/${name}`].dependencies || {}))
        needs(d, seen);
      return seen;
    };
    const runtime = [...needs('vscode-languageclient')].map((n) => `node_modules/${n}`).sort();
    assert.deepStrictEqual(
      Object.keys(lock.packages).filter((k) => k && !lock.packages[k].dev).sort(), runtime);
    // The client refuses a VS Code older than its own engine.
    assert.strictEqual(manifest.engines.vscode,
      lock.packages['node_modules/vscode-languageclient'].engines.vscode);
    // vsce packs only what `files` names: the bundle and the platform's programs, no modules.
    assert.ok(manifest.files.includes('dist/extension.js') && manifest.files.includes('bin/**'));
    assert.ok(!manifest.files.some((f) => f.startsWith('node_modules')), 'modules in the .vsix');
  },

  'the packaging tools: pinned, and run on node 18': () => {
    // Exact versions, the lock's, so that every .vsix is made by the same vsce and esbuild.
    assert.deepStrictEqual(Object.keys(manifest.devDependencies), ['@vscode/vsce', 'esbuild']);
    assert.deepStrictEqual(lock.packages[''].devDependencies, manifest.devDependencies);
    for (const [tool, v] of Object.entries(manifest.devDependencies)) {
      assert.match(v, /^\d+\.\d+\.\d+$/);
      assert.strictEqual(lock.packages[`node_modules/${tool}`].version, v);
    }
    // Debian 12's node is 18: no package of the lock asks for a newer one.
    for (const [name, p] of Object.entries(lock.packages)) {
      const wanted = (p.engines && p.engines.node) || '*';
      const lowest = [...wanted.matchAll(/(?:>=|\^|~)\s*(\d+)/g)].map((m) => Number(m[1]));
      assert.ok(lowest.every((major) => major <= 18) && !/^\s*\d/.test(wanted),
        `${name} wants node ${wanted}`);
    }
    assert.strictEqual(manifest.scripts.package,
      'vsce package --no-dependencies --skip-license --allow-missing-repository');
  },

  'activation starts the server for mml songs': async () => {
    s.settings['mml2voz.reverse'] = true;
    const context = await activate();
    assert.strictEqual(clients.length, 1);
    const [c] = clients;
    assert.deepStrictEqual(c.serverOptions, { command: onPath, args: ['--stdio'] });
    const o = c.clientOptions;
    assert.deepStrictEqual(o.documentSelector.map((f) => [f.language, f.scheme]).sort(),
      [['mml', 'file'], ['mml', 'untitled']]);
    assert.deepStrictEqual(o.initializationOptions(), { reverse: true, passComments: false });
    assert.deepStrictEqual(o.synchronize, { configurationSection: 'mml2voz' });
    // The task clears the markers of its matchers' owners: the diagnostics are not theirs.
    const owners = manifest.contributes.problemMatchers.map((m) => m.owner);
    assert.ok(o.diagnosticCollectionName && !owners.includes(o.diagnosticCollectionName));
    assert.strictEqual(c.starts, 1);
    assert.deepStrictEqual(s.shown, []);
    assert.ok(context.subscriptions.length >= 2);

    // The options change in the server through the configuration; a restart takes them anew.
    s.user.set('mml2voz.reverse', false);
    s.user.set('mml2voz.passComments', true);
    await settled();
    assert.strictEqual(clients.length, 1);
    assert.strictEqual(c.stops, 0);
    assert.deepStrictEqual(o.initializationOptions(), { reverse: false, passComments: true });

    // Another server: the old one stops, the new one starts.
    s.user.set('mml2voz.server.path', elsewhere);
    await settled();
    assert.strictEqual(c.stops, 1);
    assert.strictEqual(clients.length, 2);
    assert.strictEqual(clients[1].serverOptions.command, elsewhere);
    assert.strictEqual(clients[1].starts, 1);

    const stopped = extension.deactivate();
    assert.ok(stopped && typeof stopped.then === 'function', 'deactivate waits for the stop');
    await stopped;
    assert.deepStrictEqual(clients.map((k) => k.stops), [1, 1]);
    assert.deepStrictEqual(s.shown, []);
  },

  "the package's own server, unless the setting names one": async () => {
    const folder = path.join(tmp, 'extension');
    const server = program(path.join(folder, 'bin', 'mml2voz-lsp'));
    await activate(folder);
    assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [server]);
    await extension.deactivate();
    // The setting wins.
    clients.length = 0;
    s.user.set('mml2voz.server.path', elsewhere);
    await activate(folder);
    assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [elsewhere]);
    await extension.deactivate();
    fresh();
    // Unpacked without its execute bits, it is made runnable.
    fs.chmodSync(server, 0o644);
    await activate(folder);
    assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [server]);
    assert.ok(fs.statSync(server).mode & 0o100);
    await extension.deactivate();
    // On Windows the programs are .exe files.
    const platform = Object.getOwnPropertyDescriptor(process, 'platform');
    Object.defineProperty(process, 'platform', { value: 'win32' });
    try {
      clients.length = 0;
      const exe = program(path.join(folder, 'bin', 'mml2voz-lsp.exe'));
      await activate(folder);
      assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [exe]);
      await extension.deactivate();
    } finally {
      Object.defineProperty(process, 'platform', platform);
    }
    // A package without a server of its own: the one on the PATH.
    clients.length = 0;
    await activate(path.join(tmp, 'songs'));
    assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [onPath]);
    await extension.deactivate();
    assert.deepStrictEqual(s.shown, []);
  },

  'where the setting finds the server': async () => {
    s.vscode.workspace.workspaceFolders = [{ uri: s.vscode.Uri.file(path.join(tmp, 'songs')) }];
    for (const [setting, found] of [
      ['mml2voz-lsp', onPath], // the first runnable one on the PATH
      [elsewhere, elsewhere],
      ['~/.local/bin/mml2voz-lsp', inHome],
      ['tools/lsp', inFolder], // from the workspace folder
      [`${bin}${path.sep}..${path.sep}bin${path.sep}mml2voz-lsp`, onPath],
    ]) {
      clients.length = 0;
      s.settings['mml2voz.server.path'] = setting;
      await activate();
      assert.deepStrictEqual(clients.map((c) => c.serverOptions.command), [found], setting);
      await extension.deactivate();
    }
    assert.deepStrictEqual(s.shown, []);
  },

  'a missing server: the task reports the warnings, said once': async () => {
    const definition = { type: 'mml2voz', song: 'a.mml' };
    for (const setting of ['mml2voz-lsp-missing', path.join(tmp, 'none', 'mml2voz-lsp'),
      notRunnable, bin]) {
      fresh();
      s.settings['mml2voz.server.path'] = setting;
      await activate();
      assert.strictEqual(clients.length, 0, setting);
      assert.strictEqual(s.shown.length, 1, setting);
      const [kind, text] = s.shown[0];
      assert.strictEqual(kind, 'information');
      assert.ok(text.includes(`'${setting}' is not installed`) && text.includes('convert SONG'), text);
      assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, ALONE);
      // Nothing else said: not on another setting, not on the next task, not in the next session.
      s.user.set('mml2voz.reverse', true);
      await settled();
      taskProvider().resolveTask({ definition });
      await extension.deactivate();
      await activate();
      assert.strictEqual(s.shown.length, 1);
      await extension.deactivate();
    }
    // Another server named: said where it is missing too; where it is found, the server takes
    // over from the task, and should it go missing again, that is said again.
    fresh();
    s.settings['mml2voz.server.path'] = 'missing';
    await activate();
    s.user.set('mml2voz.server.path', 'another-missing');
    await settled();
    assert.deepStrictEqual(s.shown.map(([, t]) => /'(.*?)'/.exec(t)[1]), ['missing', 'another-missing']);
    s.user.set('mml2voz.server.path', onPath);
    await settled();
    assert.strictEqual(clients.length, 1);
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, WITH_SERVER);
    s.user.set('mml2voz.server.path', 'missing');
    await settled();
    assert.strictEqual(s.shown.length, 3);
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, ALONE);
    await extension.deactivate();

    // An empty setting: no server wanted, nothing said.
    fresh();
    s.settings['mml2voz.server.path'] = '';
    await activate();
    assert.deepStrictEqual([clients.length, s.shown.length], [0, 0]);
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, ALONE);
    await extension.deactivate();
  },

  'a server that does not start, or stops': async () => {
    const definition = { type: 'mml2voz', song: 'a.mml' };
    failNextStart = new Error('spawn EACCES');
    await activate();
    assert.strictEqual(s.shown.length, 1);
    assert.ok(s.shown[0][1].includes('did not start (spawn EACCES)'), s.shown[0][1]);
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, ALONE);
    await extension.deactivate();
    assert.strictEqual(clients[0].stops, 0);

    fresh();
    await activate();
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, WITH_SERVER);
    clients[0].states.fire({ oldState: State.Running, newState: State.Stopped }); // it crashed
    assert.strictEqual(s.shown.length, 1);
    assert.ok(s.shown[0][1].includes('has stopped'), s.shown[0][1]);
    assert.deepStrictEqual(taskProvider().resolveTask({ definition }).problemMatchers, ALONE);
    await extension.deactivate();
    assert.strictEqual(s.shown.length, 1);
  },

  'the task of the song in the editor': async () => {
    s.settings['mml2voz.server.path'] = 'mml2voz-lsp-missing';
    await activate();
    const provider = taskProvider();
    const song = path.join(path.sep, 'songs', 'my tune.mml');
    const editor = (languageId, scheme, fsPath) => {
      s.vscode.window.activeTextEditor = { document: { languageId, uri: { scheme, fsPath } } };
    };
    editor('mml', 'file', song);
    const [task, ...more] = provider.provideTasks();
    assert.deepStrictEqual(more, []);
    assert.strictEqual(task.execution.process, 'mml2voz');
    assert.deepStrictEqual(task.execution.args,
      [song, '-q', '-W', '-o', path.join(path.sep, 'songs', 'my tune.asm')]);
    assert.deepStrictEqual(task.problemMatchers, ALONE);
    assert.strictEqual(task.group, 'build');
    assert.deepStrictEqual(task.definition, { type: 'mml2voz', song });
    // -r and -c of the settings join the default options, as the server reads the song.
    s.user.set('mml2voz.reverse', true);
    s.user.set('mml2voz.passComments', true);
    assert.deepStrictEqual(provider.provideTasks()[0].execution.args.slice(1, 5),
      ['-q', '-W', '-r', '-c']);

    editor('plaintext', 'file', '/a.txt');
    assert.deepStrictEqual(provider.provideTasks(), []);
    editor('mml', 'untitled', 'Untitled-1');
    assert.deepStrictEqual(provider.provideTasks(), []);
    await extension.deactivate();
  },

  'a task of tasks.json': async () => {
    s.settings['mml2voz.server.path'] = 'mml2voz-lsp-missing';
    await activate();
    const resolve = (definition) => taskProvider().resolveTask({ definition, scope: 'folder' });
    let task = resolve({ type: 'mml2voz', song: '${file}' });
    assert.deepStrictEqual(task.execution.args, ['${file}', '-q', '-W', '-o',
      '${fileDirname}${pathSeparator}${fileBasenameNoExtension}.asm']);
    assert.strictEqual(task.scope, 'folder');
    s.settings['mml2voz.program'] = '/opt/mml2voz/bin/mml2voz';
    s.settings['mml2voz.reverse'] = true; // the task's own options stand as they are
    task = resolve({ type: 'mml2voz', song: 'songs/intro', output: 'out/intro.asm', options: ['-w'] });
    assert.strictEqual(task.execution.process, '/opt/mml2voz/bin/mml2voz');
    assert.deepStrictEqual(task.execution.args, ['songs/intro', '-w', '-o', 'out/intro.asm']);
    assert.strictEqual(resolve({ type: 'mml2voz', song: 'a.b/c' }).execution.args.pop(), 'a.b/c.asm');
    assert.strictEqual(resolve({ type: 'shell', command: 'make' }), undefined);
    await extension.deactivate();
  },

  'the commands that play the song': async () => {
    s.settings['mml2voz.server.path'] = '';
    const played = path.join(tmp, 'played');
    // A stand-in player: its arguments and the song it reads; MML_PLAYER_FAILS makes it fail
    // as one without a sound device does, MML_PLAYER_WAITS makes it play until it is stopped.
    const player = path.join(tmp, 'player', 'mml2voz-play');
    fs.mkdirSync(path.dirname(player), { recursive: true });
    // (The tests' PATH holds the programs to be found alone.)
    fs.writeFileSync(player, '#!/bin/sh\nPATH=/usr/bin:/bin\n{ echo "$*"; cat; } >"$MML_PLAYED"\n' +
      '[ -n "$MML_PLAYER_WAITS" ] && exec sleep 30\n' +
      '[ -n "$MML_PLAYER_FAILS" ] && { echo "mml2voz-play: no sound device (none)" >&2; exit 6; }\n' +
      'exit 0\n', { mode: 0o755 });
    process.env.MML_PLAYED = played;
    s.settings['mml2voz.player.path'] = player;
    await activate();
    const command = (id) => s.providers.command.find((c) => c.selector === id).provider;
    const ended = (p) => new Promise((r) => p.on('close', (code, signal) => r([code, signal])));
    const song = 't150 c d\n\u00e9 e f ;\n';
    s.vscode.window.activeTextEditor = {
      document: s.textDocument(s.vscode.Uri.file(path.join(tmp, 'a.mml')), song),
      selection: { active: new s.vscode.Position(1, 2) },
    };
    assert.deepStrictEqual(await ended(command('mml2voz.play')()), [0, null]);
    assert.strictEqual(fs.readFileSync(played, 'utf8'), '-\n' + song);
    // From the cursor: its line and byte (\u00e9 is two bytes), with -r of the settings.
    s.user.set('mml2voz.reverse', true);
    assert.deepStrictEqual(await ended(command('mml2voz.playFromCursor')()), [0, null]);
    assert.strictEqual(fs.readFileSync(played, 'utf8'), '- -r --from 2:4\n' + song);
    assert.deepStrictEqual(s.shown, []);
    // Stop ends the song that plays.
    process.env.MML_PLAYER_WAITS = '1';
    const waiting = command('mml2voz.play')();
    await new Promise((r) => setTimeout(r, 100));
    command('mml2voz.stop')();
    assert.deepStrictEqual(await ended(waiting), [null, 'SIGTERM']);
    delete process.env.MML_PLAYER_WAITS;
    // A player that fails: what it says is shown.
    process.env.MML_PLAYER_FAILS = '1';
    await ended(command('mml2voz.play')());
    await settled();
    delete process.env.MML_PLAYER_FAILS;
    assert.deepStrictEqual(s.shown, [['warning', 'mml2voz-play: no sound device (none)']]);
    await extension.deactivate();
    // The package's own player where the setting is left alone; the setting, once set, wins.
    const folder = path.join(tmp, 'packed');
    const held = path.join(folder, 'bin', 'mml2voz-play');
    fs.mkdirSync(path.dirname(held), { recursive: true });
    fs.copyFileSync(player, held);
    s.settings['mml2voz.player.path'] = 'mml2voz-play';
    s.providers.command = [];
    await activate(folder);
    const spawned = [];
    const spawn = childProcess.spawn;
    childProcess.spawn = (program, ...rest) => {
      spawned.push(program);
      return spawn(program, ...rest);
    };
    try {
      assert.deepStrictEqual(await ended(command('mml2voz.play')()), [0, null]);
      s.user.set('mml2voz.player.path', player);
      assert.deepStrictEqual(await ended(command('mml2voz.play')()), [0, null]);
    } finally {
      childProcess.spawn = spawn;
    }
    assert.deepStrictEqual(spawned, [held, player]);
    // No player, no song.
    s.shown.length = 0;
    s.user.set('mml2voz.player.path', path.join(tmp, 'none', 'mml2voz-play'));
    assert.strictEqual(command('mml2voz.play')(), undefined);
    s.vscode.window.activeTextEditor = undefined;
    assert.strictEqual(command('mml2voz.play')(), undefined);
    assert.deepStrictEqual(s.shown.map(([kind, text]) => [kind, text.slice(0, 30)]), [
      ['warning', "mml2voz: the player '" + tmp.slice(0, 9)],
      ['information', 'mml2voz: no song in the editor'],
    ]);
    await extension.deactivate();
  },
};

(async () => {
  let failed = 0;
  for (const [name, test] of Object.entries(tests)) {
    fresh();
    try {
      await test();
    } catch (e) {
      failed = 1;
      console.log(`FAIL ${name}: ${e.stack}`);
      await extension.deactivate();
    }
  }
  if (!failed) console.log('vscode-extension: the extension does what it says');
  process.exitCode = failed;
})();
