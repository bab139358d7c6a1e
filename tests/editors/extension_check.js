// The VS Code extension without VS Code: its package.json names files that exist, problem
// matchers and a task type that the code uses, and the project's version; extension.js, loaded
// with a stand-in for the `vscode` module, registers a task provider whose tasks run the
// converter on the song with -q -W into the song's .asm, read by both problem matchers.
// Usage: node extension_check.js EXTENSION_DIR VERSION
'use strict';
const assert = require('assert');
const fs = require('fs');
const Module = require('module');
const path = require('path');

const [dir, version] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));

// The stand-in: records what the extension registers and builds.
const settings = {};
let editor;
let provider;
const vscode = {
  ProcessExecution: class {
    constructor(process, args) {
      Object.assign(this, { process, args });
    }
  },
  Task: class {
    constructor(definition, scope, name, source, execution, problemMatchers) {
      Object.assign(this, { definition, scope, name, source, execution, problemMatchers });
    }
  },
  TaskGroup: { Build: 'build' },
  TaskScope: { Workspace: 'workspace' },
  window: {
    get activeTextEditor() {
      return editor;
    },
  },
  workspace: {
    getConfiguration: (section) => ({
      get: (key, fallback) => (section + '.' + key in settings ? settings[section + '.' + key] : fallback),
    }),
    getWorkspaceFolder: () => undefined,
  },
  tasks: {
    registerTaskProvider: (type, p) => {
      provider = { type, ...p };
      return { dispose() {} };
    },
  },
};
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return request === 'vscode' ? 'vscode' : resolve.call(this, request, ...rest);
};
require.cache.vscode = { id: 'vscode', filename: 'vscode', loaded: true, exports: vscode };

const tests = {
  'package.json': () => {
    assert.strictEqual(manifest.version, version.split('.').length < 3 ? version + '.0' : version);
    for (const f of [manifest.main, ...manifest.files, ...manifest.contributes.grammars.map((g) => g.path),
      ...manifest.contributes.languages.map((l) => l.configuration)])
      assert.ok(fs.existsSync(path.join(dir, f)), `${f} is missing`);
    assert.deepStrictEqual(manifest.contributes.taskDefinitions.map((t) => t.type), ['mml2voz']);
    assert.ok(manifest.activationEvents.includes('onTaskType:mml2voz'));
    assert.ok(manifest.activationEvents.includes('onLanguage:mml'));
  },

  'the task of the song in the editor': () => {
    const context = { subscriptions: [] };
    require(path.resolve(dir, manifest.main)).activate(context);
    assert.strictEqual(provider.type, 'mml2voz');
    assert.strictEqual(context.subscriptions.length, 1);
    const song = path.join(path.sep, 'songs', 'my tune.mml');
    editor = { document: { languageId: 'mml', uri: { scheme: 'file', fsPath: song } } };
    const [task, ...more] = provider.provideTasks();
    assert.deepStrictEqual(more, []);
    assert.strictEqual(task.execution.process, 'mml2voz');
    assert.deepStrictEqual(task.execution.args,
      [song, '-q', '-W', '-o', path.join(path.sep, 'songs', 'my tune.asm')]);
    const names = manifest.contributes.problemMatchers.map((m) => '$' + m.name);
    assert.deepStrictEqual(task.problemMatchers, names);
    assert.strictEqual(task.group, 'build');
    assert.deepStrictEqual(task.definition, { type: 'mml2voz', song });

    editor = { document: { languageId: 'plaintext', uri: { scheme: 'file', fsPath: '/a.txt' } } };
    assert.deepStrictEqual(provider.provideTasks(), []);
    editor = { document: { languageId: 'mml', uri: { scheme: 'untitled', fsPath: 'Untitled-1' } } };
    assert.deepStrictEqual(provider.provideTasks(), []);
  },

  'a task of tasks.json': () => {
    const resolve = (definition) => provider.resolveTask({ definition, scope: 'folder' });
    let task = resolve({ type: 'mml2voz', song: '${file}' });
    assert.deepStrictEqual(task.execution.args, ['${file}', '-q', '-W', '-o',
      '${fileDirname}${pathSeparator}${fileBasenameNoExtension}.asm']);
    assert.strictEqual(task.scope, 'folder');
    settings['mml2voz.program'] = '/opt/mml2voz/bin/mml2voz';
    task = resolve({ type: 'mml2voz', song: 'songs/intro', output: 'out/intro.asm', options: ['-w'] });
    assert.strictEqual(task.execution.process, '/opt/mml2voz/bin/mml2voz');
    assert.deepStrictEqual(task.execution.args, ['songs/intro', '-w', '-o', 'out/intro.asm']);
    assert.strictEqual(resolve({ type: 'mml2voz', song: 'a.b/c' }).execution.args[4], 'a.b/c.asm');
    assert.strictEqual(resolve({ type: 'shell', command: 'make' }), undefined);
  },
};

let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  try {
    test();
  } catch (e) {
    failed = 1;
    console.log(`FAIL ${name}: ${e.message}`);
  }
}
process.exitCode = failed;
