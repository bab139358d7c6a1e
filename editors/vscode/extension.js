// The code of the mml2voz extension: the language server mml2voz-lsp as the client of the songs
// in the editor, the task that converts a song, and the commands that play it with
// mml2voz-play. The language, its grammar, the problem matchers, the commands and the settings
// are declared in package.json.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vscode = require('vscode');

const TASK_TYPE = 'mml2voz';
const SECTION = 'mml2voz';
const DEFAULT_SERVER = 'mml2voz-lsp';
const DEFAULT_OPTIONS = ['-q', '-W'];
const DEFAULT_PLAYER = 'mml2voz-play';
// The folder of a platform's package that holds its programs (the language server, ...): the
// extension starts its own copy of a program where the program's setting is left alone.
const HELD_PROGRAMS = 'bin';
// Where the extension remembers the servers it has said are not installed.
const TOLD_MISSING = 'toldMissingServers';
// The task's problem matchers. Without the server the task reports every warning of the song it
// converts. With it, the warnings of the songs open in an editor are the server's, of the text
// as it stands in the editor, so the task reports only those of the songs that are not open
// ($mml2voz-closed is $mml2voz for closed documents alone); a file that cannot be read or
// written is the task's to report either way.
const MATCHERS_ALONE = ['$mml2voz', '$mml2voz-failures'];
const MATCHERS_WITH_SERVER = ['$mml2voz-closed', '$mml2voz-failures'];
// The songs the server checks: those of the language mml, saved or not yet.
const DOCUMENT_SELECTOR = [
  { scheme: 'file', language: 'mml' },
  { scheme: 'untitled', language: 'mml' },
];

// What the extension holds while it is active: its folder, its output channel, its memory across
// sessions, the language client while the server runs, whether a failure of the server has been
// told, and the chain of starts and stops, which run one after another.
let active;

function settings() {
  return vscode.workspace.getConfiguration(SECTION);
}

// -r and -c as the settings have them, named as the server's initialization options.
function serverOptions() {
  const s = settings();
  return {
    reverse: s.get('reverse', false) === true,
    passComments: s.get('passComments', false) === true,
  };
}

// The program that a setting names, found as the system would start it: a bare name on the PATH
// (with the extensions of PATHEXT on Windows), a path as it stands (`~` for the home folder, a
// relative one from the first workspace folder). Its path, or undefined where there is none that
// can be run.
function findProgram(name) {
  if (typeof name !== 'string' || name === '') return undefined;
  const windows = process.platform === 'win32';
  const extensions = windows
    ? ['', ...(process.env.PATHEXT || '.COM;.EXE;.BAT;.CMD').split(';').filter((e) => e)]
    : [''];
  const runnable = (file) => {
    try {
      if (!fs.statSync(file).isFile()) return false;
      if (!windows) fs.accessSync(file, fs.constants.X_OK);
      return true;
    } catch (e) {
      return false;
    }
  };
  const first = (file) => extensions.map((e) => file + e).find(runnable);
  if (name.includes('/') || (windows && name.includes('\\'))) {
    let file = name;
    if (/^~(?:[\\/]|$)/.test(file)) file = path.join(os.homedir(), file.slice(1));
    const folders = vscode.workspace.workspaceFolders;
    if (!path.isAbsolute(file) && folders && folders.length > 0)
      file = path.join(folders[0].uri.fsPath, file);
    return first(path.resolve(file));
  }
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    if (!folder) continue;
    const found = first(path.join(folder, name));
    if (found) return found;
  }
  return undefined;
}

// The program of a setting: what the user or the workspace set it to; where it is left alone,
// the package's own copy where the package holds one (bin/NAME, NAME.exe on Windows), else the
// default name, found on the PATH. Gives the name as the setting has it and the program found.
function programOf(a, key, defaultName) {
  const s = settings();
  const given = s.inspect(key);
  // A workspace that is not trusted names no program (package.json restricts the setting there).
  const trusted = vscode.workspace.isTrusted !== false;
  const values = given === undefined ? [] : trusted
    ? [given.globalValue, given.workspaceValue, given.workspaceFolderValue]
    : [given.globalValue];
  const set = values.some((v) => v !== undefined);
  if (!set && a.folder) {
    const exe = process.platform === 'win32' ? '.exe' : '';
    const held = path.join(a.folder, HELD_PROGRAMS, defaultName + exe);
    if (fs.existsSync(held)) {
      // An unpacker that drops the modes leaves it without its execute bits.
      if (!findProgram(held)) {
        try {
          fs.chmodSync(held, 0o755);
        } catch (e) {
          // Found not to run, and told so, below.
        }
      }
      return { name: held, program: findProgram(held) };
    }
  }
  const name = s.get(key, defaultName);
  return { name, program: findProgram(name) };
}

// The server does not run: the task reports the warnings. Said in the output channel each time,
// and as a message once: once for each server that is not installed (also in later sessions),
// once in a session for one that failed.
function fallBack(a, why, missing) {
  const text =
    `mml2voz: ${why}, so songs are not checked as they are typed: the task "convert SONG" ` +
    '(Terminal > Run Task) shows their warnings. Install mml2voz-lsp, or name it in the setting ' +
    'mml2voz.server.path.';
  a.output.appendLine(text);
  if (missing !== undefined) {
    const told = a.memory.get(TOLD_MISSING, []);
    if (told.includes(missing)) return;
    void a.memory.update(TOLD_MISSING, [...told, missing]);
  } else {
    if (a.toldFailure) return;
    a.toldFailure = true;
  }
  void vscode.window.showInformationMessage(text);
}

async function startServer(a) {
  const { name, program } = programOf(a, 'server.path', DEFAULT_SERVER);
  if (name === '') {
    // No server wanted: nothing to tell.
    a.output.appendLine('mml2voz: mml2voz.server.path is empty: no language server is started.');
    return;
  }
  if (!program) {
    const where = /[\\/]/.test(String(name)) ? 'at that path' : 'on the PATH';
    return fallBack(a, `the language server '${name}' is not installed (not found ${where})`, name);
  }
  let client;
  let started = false;
  try {
    const languageClient = require('vscode-languageclient/node');
    client = new languageClient.LanguageClient(
      'mml2voz',
      'mml2voz language server',
      { command: program, args: ['--stdio'] },
      {
        documentSelector: DOCUMENT_SELECTOR,
        // As the settings stand when the server starts (also when the client starts it again);
        // a later change reaches it through the configuration section.
        initializationOptions: serverOptions,
        synchronize: { configurationSection: SECTION },
        // Not the problem matchers' owner, whose markers a task clears.
        diagnosticCollectionName: 'mml2voz-lsp',
        outputChannel: a.output,
      },
    );
    // A server that stops on its own once it ran (one that crashes too often is not started
    // again) leaves the warnings to the task.
    client.onDidChangeState((e) => {
      if (e.newState === languageClient.State.Stopped && started && a.client === client) {
        a.client = undefined;
        fallBack(a, `the language server '${program}' has stopped`);
      }
    });
  } catch (e) {
    return fallBack(a, `the language client cannot be loaded (${e.message})`);
  }
  a.client = client;
  try {
    await client.start();
  } catch (e) {
    if (a.client === client) {
      a.client = undefined;
      fallBack(a, `the language server '${program}' did not start (${e.message})`);
    }
    return;
  }
  started = true;
  // Should it go missing again, that is told again.
  if (a.memory.get(TOLD_MISSING, []).length > 0) void a.memory.update(TOLD_MISSING, undefined);
}

async function stopServer(a) {
  const client = a.client;
  a.client = undefined;
  if (!client) return;
  try {
    await client.stop();
  } catch (e) {
    a.output.appendLine(`mml2voz: the language server did not stop cleanly: ${e.message}`);
  }
}

// Runs step after the starts and stops before it.
function then(a, step) {
  a.queue = a.queue.then(step, step);
  return a.queue;
}

// The output that a song converts to: its path with .asm in place of its extension.
function outputOf(song) {
  if (song === '${file}') return '${fileDirname}${pathSeparator}${fileBasenameNoExtension}.asm';
  const extension = path.extname(song);
  return (extension ? song.slice(0, -extension.length) : song) + '.asm';
}

// The task of a definition { type: "mml2voz", song, output?, options? }: the converter run on
// the song, its lines read by the problem matchers.
function conversionTask(definition, scope) {
  const program = settings().get('program', 'mml2voz');
  const output = definition.output || outputOf(definition.song);
  let options = definition.options;
  if (!options) {
    // The song as the server reads it.
    const flags = serverOptions();
    options = [...DEFAULT_OPTIONS];
    if (flags.reverse) options.push('-r');
    if (flags.passComments) options.push('-c');
  }
  const execution = new vscode.ProcessExecution(program, [
    definition.song,
    ...options,
    '-o',
    output,
  ]);
  const name = 'convert ' + path.basename(definition.song);
  const matchers = active && active.client ? MATCHERS_WITH_SERVER : MATCHERS_ALONE;
  const task = new vscode.Task(definition, scope, name, TASK_TYPE, execution, matchers);
  task.group = vscode.TaskGroup.Build;
  return task;
}

// Offers the conversion of the song in the active editor; tasks.json may name any song.
const taskProvider = {
  provideTasks() {
    const editor = vscode.window.activeTextEditor;
    const document = editor && editor.document;
    if (!document || document.languageId !== 'mml' || document.uri.scheme !== 'file') return [];
    const scope = vscode.workspace.getWorkspaceFolder(document.uri) || vscode.TaskScope.Workspace;
    return [conversionTask({ type: TASK_TYPE, song: document.uri.fsPath }, scope)];
  },
  resolveTask(task) {
    const definition = task.definition;
    if (definition.type !== TASK_TYPE || typeof definition.song !== 'string') return undefined;
    return conversionTask(definition, task.scope || vscode.TaskScope.Workspace);
  },
};

// The player's arguments for a song: its text comes on standard input, read with -r and -c as
// the settings have them; from a position (the cursor's), its line and byte, counted from 1.
function playerArguments(document, from) {
  const args = ['-'];
  const flags = serverOptions();
  if (flags.reverse) args.push('-r');
  if (flags.passComments) args.push('-c');
  if (from) {
    const line = document.getText().split(/\r\n|\r|\n/)[from.line] || '';
    const byte = Buffer.byteLength(line.slice(0, from.character), 'utf8') + 1;
    args.push('--from', `${from.line + 1}:${byte}`);
  }
  return args;
}

// Stops the song that plays, if one does.
function stopPlaying(a) {
  const player = a.player;
  a.player = undefined;
  if (player && player.exitCode === null) player.kill();
}

// Plays the song in the active editor as it stands, unsaved changes included; one at a time.
// Where the player fails (no sound device, say), what it says is shown. Returns the player's
// process, or undefined where there is nothing to play or no player.
function play(a, fromCursor) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'mml') {
    void vscode.window.showInformationMessage('mml2voz: no song in the editor to play.');
    return undefined;
  }
  stopPlaying(a);
  const { name, program } = programOf(a, 'player.path', DEFAULT_PLAYER);
  if (!program) {
    void vscode.window.showWarningMessage(
      `mml2voz: the player '${name}' is not installed: install mml2voz-play, or name it in the ` +
        'setting mml2voz.player.path.');
    return undefined;
  }
  const args = playerArguments(editor.document, fromCursor ? editor.selection.active : undefined);
  const player = childProcess.spawn(program, args, { stdio: ['pipe', 'ignore', 'pipe'] });
  a.player = player;
  let said = '';
  player.stderr.on('data', (d) => {
    said += d;
  });
  player.on('error', (e) => {
    said += e.message;
  });
  player.on('close', (code, signal) => {
    if (a.player === player) a.player = undefined;
    if (code === 0 || signal !== null) return;
    const text = said.trim() || `mml2voz: ${name} ended with ${code}`;
    a.output.appendLine(text);
    void vscode.window.showWarningMessage(text);
  });
  // A player that ends before it has read the song leaves nothing to be said of the pipe.
  player.stdin.on('error', () => {});
  player.stdin.end(editor.document.getText());
  return player;
}

// Registers the task and starts the server; resolves when the server runs or the task has
// taken over.
function activate(context) {
  const a = {
    folder: context.extensionPath,
    output: vscode.window.createOutputChannel('mml2voz'),
    memory: context.globalState,
    client: undefined,
    toldFailure: false,
  };
  a.queue = Promise.resolve();
  active = a;
  context.subscriptions.push(
    a.output,
    vscode.tasks.registerTaskProvider(TASK_TYPE, taskProvider),
    vscode.commands.registerCommand('mml2voz.play', () => play(a, false)),
    vscode.commands.registerCommand('mml2voz.playFromCursor', () => play(a, true)),
    vscode.commands.registerCommand('mml2voz.stop', () => stopPlaying(a)),
    { dispose: () => stopPlaying(a) },
    vscode.workspace.onDidChangeConfiguration((e) => {
      // Another server: the old one stops and the new one starts (or the task takes over).
      if (!e.affectsConfiguration(SECTION + '.server.path') || active !== a) return;
      then(a, async () => {
        await stopServer(a);
        await startServer(a);
      });
    }),
  );
  return then(a, () => startServer(a));
}

// Stops the song that plays and the server, if it runs; resolves when it has stopped.
function deactivate() {
  const a = active;
  active = undefined;
  if (a) stopPlaying(a);
  return a ? then(a, () => stopServer(a)) : undefined;
}

module.exports = { activate, deactivate, outputOf };
