// The code of the mml2voz extension: the task that converts a song. The language, its grammar
// and the problem matchers are declared in package.json.
'use strict';
const path = require('path');
const vscode = require('vscode');

const TASK_TYPE = 'mml2voz';
// The warnings, errors and notes at their places, and a failure's reason at the file it names.
const PROBLEM_MATCHERS = ['$mml2voz', '$mml2voz-failures'];
const DEFAULT_OPTIONS = ['-q', '-W'];

// The output that a song converts to: its path with .asm in place of its extension.
function outputOf(song) {
  if (song === '${file}') return '${fileDirname}${pathSeparator}${fileBasenameNoExtension}.asm';
  const extension = path.extname(song);
  return (extension ? song.slice(0, -extension.length) : song) + '.asm';
}

// The task of a definition { type: "mml2voz", song, output?, options? }: the converter run on
// the song, its lines read by the problem matchers.
function conversionTask(definition, scope) {
  const program = vscode.workspace.getConfiguration('mml2voz').get('program', 'mml2voz');
  const output = definition.output || outputOf(definition.song);
  const options = definition.options || DEFAULT_OPTIONS;
  const execution = new vscode.ProcessExecution(program, [
    definition.song,
    ...options,
    '-o',
    output,
  ]);
  const name = 'convert ' + path.basename(definition.song);
  const task = new vscode.Task(definition, scope, name, TASK_TYPE, execution, PROBLEM_MATCHERS);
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

function activate(context) {
  context.subscriptions.push(vscode.tasks.registerTaskProvider(TASK_TYPE, taskProvider));
}

function deactivate() {}

module.exports = { activate, deactivate, outputOf };
