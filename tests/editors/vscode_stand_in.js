// A stand-in for the `vscode` module, so that the extension runs in node without VS Code: the
// parts of the API that the extension and the language client use, with what they register,
// show and publish kept for the tests to look at, and the events a test fires (a song opened,
// changed or closed, a setting changed). The settings start from the defaults that package.json
// declares.
// Usage: const standIn = require('./vscode_stand_in'); const s = standIn.create(manifest);
//        standIn.provide({ vscode: s.vscode, ... }) before the extension is loaded.
'use strict';
const Module = require('module');

// Makes `require(name)` give the module `modules[name]`, for every name given; other names are
// found as usual.
function provide(modules) {
  const resolve = Module._resolveFilename;
  Module._resolveFilename = function (request, ...rest) {
    return Object.prototype.hasOwnProperty.call(modules, request)
      ? 'stand-in:' + request
      : resolve.call(this, request, ...rest);
  };
  for (const [name, exports] of Object.entries(modules)) {
    const id = 'stand-in:' + name;
    require.cache[id] = { id, filename: id, loaded: true, exports };
  }
}

class Disposable {
  constructor(dispose) {
    this._dispose = dispose;
  }
  static from(...items) {
    return new Disposable(() => items.forEach((d) => d && d.dispose && d.dispose()));
  }
  dispose() {
    if (this._dispose) this._dispose();
    this._dispose = undefined;
  }
}

class EventEmitter {
  constructor() {
    this._listeners = new Set();
    this.event = (listener, thisArg, disposables) => {
      const f = thisArg ? listener.bind(thisArg) : listener;
      this._listeners.add(f);
      const d = new Disposable(() => this._listeners.delete(f));
      if (Array.isArray(disposables)) disposables.push(d);
      return d;
    };
  }
  fire(e) {
    for (const f of [...this._listeners]) f(e);
  }
  dispose() {
    this._listeners.clear();
  }
}

class CancellationTokenSource {
  constructor() {
    const cancelled = new EventEmitter();
    this.token = { isCancellationRequested: false, onCancellationRequested: cancelled.event };
    this._cancelled = cancelled;
  }
  cancel() {
    this.token.isCancellationRequested = true;
    this._cancelled.fire();
  }
  dispose() {
    this._cancelled.dispose();
  }
}

class Uri {
  constructor(scheme, p) {
    this.scheme = scheme;
    this.path = p;
    this.authority = '';
    this.query = '';
    this.fragment = '';
  }
  static file(p) {
    return new Uri('file', p);
  }
  static parse(text) {
    const m = /^([a-z][a-z0-9+.-]*):(?:\/\/[^/]*)?(.*)$/i.exec(text);
    return m ? new Uri(m[1], decodeURIComponent(m[2])) : new Uri('file', text);
  }
  get fsPath() {
    return this.path;
  }
  toString() {
    return this.scheme === 'file' ? 'file://' + encodeURI(this.path) : this.scheme + ':' + this.path;
  }
  toJSON() {
    return this.toString();
  }
}

class Position {
  constructor(line, character) {
    this.line = line;
    this.character = character;
  }
}

class Range {
  constructor(a, b, c, d) {
    [this.start, this.end] = a instanceof Position ? [a, b] : [new Position(a, b), new Position(c, d)];
  }
}

class Diagnostic {
  constructor(range, message, severity) {
    Object.assign(this, { range, message, severity });
  }
}

class MarkdownString {
  constructor(value = '') {
    this.value = value;
  }
  appendText(text) {
    this.value += text;
    return this;
  }
  appendMarkdown(text) {
    this.value += text;
    return this;
  }
  appendCodeblock(code) {
    this.value += '\n```\n' + code + '\n```\n';
    return this;
  }
}

// A workspace edit as the client makes it of the server's: the text edits of each document.
class WorkspaceEdit {
  constructor() {
    this._edits = new Map(); // by URI: [uri, [{ range, newText }]]
  }
  replace(uri, range, newText) {
    const key = uri.toString();
    if (!this._edits.has(key)) this._edits.set(key, [uri, []]);
    this._edits.get(key)[1].push({ range, newText });
  }
  insert(uri, position, newText) {
    this.replace(uri, new Range(position, position), newText);
  }
  delete(uri, range) {
    this.replace(uri, range, '');
  }
  set(uri, edits) {
    this._edits.set(uri.toString(), [uri, [...(edits || [])]]);
  }
  get(uri) {
    const e = this._edits.get(uri.toString());
    return e ? e[1] : [];
  }
  entries() {
    return [...this._edits.values()];
  }
  get size() {
    return this._edits.size;
  }
}

// The offset of a position in a text, its character counted in UTF-16 units as VS Code does.
function offsetAt(text, position) {
  let at = 0;
  for (let line = 0; line < position.line; ++line) {
    const m = /\r\n|\r|\n/g;
    m.lastIndex = at;
    const found = m.exec(text);
    if (!found) return text.length;
    at = found.index + found[0].length;
  }
  return Math.min(at + position.character, text.length);
}

// The position of an offset in a text.
function positionAt(text, offset) {
  const before = text.slice(0, offset).split(/\r\n|\r|\n/);
  return new Position(before.length - 1, before[before.length - 1].length);
}

// A song in an editor: a document of the language mml.
function textDocument(uri, text, version = 1) {
  return {
    uri,
    fileName: uri.fsPath,
    languageId: 'mml',
    version,
    isClosed: false,
    isDirty: false,
    isUntitled: uri.scheme === 'untitled',
    text,
    getText() {
      return this.text;
    },
    get lineCount() {
      return this.text.split(/\r\n|\r|\n/).length;
    },
  };
}

// What an extension keeps across sessions (its context's globalState).
function memento() {
  const values = new Map();
  return {
    get: (key, fallback) => (values.has(key) ? values.get(key) : fallback),
    update(key, value) {
      if (value === undefined) values.delete(key);
      else values.set(key, value);
      return Promise.resolve();
    },
    keys: () => [...values.keys()],
  };
}

// The parts of the API that are plain classes and constants.
const kinds = (names) => Object.fromEntries(names.map((n) => [n, { value: n.toLowerCase() }]));
const plainParts = {
  version: '1.82.0',
  Disposable,
  EventEmitter,
  CancellationTokenSource,
  Uri,
  Position,
  Range,
  Location: class {
    constructor(uri, range) {
      Object.assign(this, { uri, range });
    }
  },
  Diagnostic,
  DiagnosticSeverity: { Error: 0, Warning: 1, Information: 2, Hint: 3 },
  DiagnosticRelatedInformation: class {
    constructor(location, message) {
      Object.assign(this, { location, message });
    }
  },
  DiagnosticTag: { Unnecessary: 1, Deprecated: 2 },
  Hover: class {
    constructor(contents, range) {
      this.contents = Array.isArray(contents) ? contents : [contents];
      this.range = range;
    }
  },
  MarkdownString,
  TextEdit: class {
    constructor(range, newText) {
      Object.assign(this, { range, newText });
    }
  },
  WorkspaceEdit,
  SymbolKind: {},
  // Classes the client extends when it is loaded.
  CallHierarchyItem: class {},
  CodeAction: class {
    constructor(title, kind) {
      Object.assign(this, { title, kind });
    }
  },
  CodeLens: class {},
  CompletionItem: class {},
  DocumentLink: class {},
  InlayHint: class {},
  SymbolInformation: class {},
  TypeHierarchyItem: class {},
  CancellationError: class extends Error {},
  CodeActionTriggerKind: { Invoke: 1, Automatic: 2 },
  CodeActionKind: kinds(['Empty', 'QuickFix', 'Refactor', 'RefactorExtract', 'RefactorInline',
    'RefactorRewrite', 'Source', 'SourceOrganizeImports']),
  env: { appName: 'stand-in', language: 'en' },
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
};

// vscode.window: the messages shown and the lines of each output channel kept in `shown` and
// `output`.
function windowPart(shown, output) {
  const message = (kind) => (text) => {
    shown.push([kind, text]);
    return Promise.resolve(undefined);
  };
  return {
    activeTextEditor: undefined,
    createOutputChannel(name) {
      const lines = (output[name] = output[name] || []);
      let partial = '';
      return {
        name,
        append(text) {
          partial += text;
          const parts = partial.split('\n');
          partial = parts.pop();
          lines.push(...parts);
        },
        appendLine(text) {
          this.append(text + '\n');
        },
        clear() {},
        show() {},
        hide() {},
        dispose() {},
      };
    },
    showInformationMessage: message('information'),
    showWarningMessage: message('warning'),
    showErrorMessage: message('error'),
  };
}

// vscode.workspace: the settings as `value` reads them, the events a test fires.
function workspacePart(manifest, value, events) {
  return {
    textDocuments: [],
    workspaceFolders: undefined,
    getConfiguration(section) {
      return {
        get(key, fallback) {
          const v = value(section ? section + '.' + key : key);
          return v === undefined ? fallback : v;
        },
        has(key) {
          return value(section ? section + '.' + key : key) !== undefined;
        },
        // A setting that differs from its default is taken as the user's.
        inspect(key) {
          const k = section ? section + '.' + key : key;
          const p = manifest.contributes.configuration.properties[k];
          const v = value(k);
          return {
            key: k,
            defaultValue: p && p.default,
            globalValue: p && v === p.default ? undefined : v,
          };
        },
      };
    },
    getWorkspaceFolder: () => undefined,
    onDidOpenTextDocument: events.open.event,
    onDidChangeTextDocument: events.change.event,
    onDidCloseTextDocument: events.close.event,
    onDidSaveTextDocument: events.save.event,
    onWillSaveTextDocument: events.willSave.event,
    onDidChangeConfiguration: events.configuration.event,
    onDidChangeWorkspaceFolders: events.folders.event,
  };
}

// vscode.languages: the diagnostics published, by collection, and the providers registered.
function languagesPart(collections, register) {
  return {
    createDiagnosticCollection(name) {
      const byUri = (collections[name] = collections[name] || new Map());
      return {
        name,
        set(uri, diagnostics) {
          if (Array.isArray(uri)) {
            for (const [u, d] of uri) byUri.set(u.toString(), d || []);
          } else {
            byUri.set(uri.toString(), diagnostics || []);
          }
        },
        get: (uri) => byUri.get(uri.toString()),
        has: (uri) => byUri.has(uri.toString()),
        delete: (uri) => byUri.delete(uri.toString()),
        clear: () => byUri.clear(),
        forEach: (f) => byUri.forEach((d, u) => f(Uri.parse(u), d)),
        dispose: () => byUri.clear(),
      };
    },
    // A selector as VS Code matches it, by language and scheme (10 where it takes the document).
    match(selector, document) {
      const filters = Array.isArray(selector) ? selector : [selector];
      return filters.some((f) =>
        typeof f === 'string'
          ? f === document.languageId
          : (!f.language || f.language === document.languageId) &&
            (!f.scheme || f.scheme === document.uri.scheme))
        ? 10
        : 0;
    },
    registerHoverProvider: register('hover'),
    registerDocumentSymbolProvider: register('documentSymbol'),
    registerCodeActionsProvider: register('codeAction'),
  };
}

// What a test does as the user would, through the events of `vscode`'s workspace.
function userOf(vscode, events, settings) {
  return {
    open(uri, text) {
      const d = textDocument(uri, text);
      vscode.workspace.textDocuments.push(d);
      events.open.fire(d);
      return d;
    },
    // Replaces the bytes of `range` (the whole text without one), as VS Code tells of it.
    edit(d, text, range = new Range(new Position(0, 0), positionAt(d.text, d.text.length))) {
      const from = offsetAt(d.text, range.start);
      const to = offsetAt(d.text, range.end);
      d.text = d.text.slice(0, from) + text + d.text.slice(to);
      d.version += 1;
      const change = { range, rangeOffset: from, rangeLength: to - from, text };
      events.change.fire({ document: d, contentChanges: [change], reason: undefined });
    },
    type(d, text) {
      this.edit(d, text);
    },
    close(d) {
      d.isClosed = true;
      vscode.workspace.textDocuments = vscode.workspace.textDocuments.filter((x) => x !== d);
      events.close.fire(d);
    },
    set(key, v) {
      settings[key] = v;
      events.configuration.fire({
        affectsConfiguration: (section) => key === section || key.startsWith(section + '.'),
      });
    },
  };
}

// A fresh stand-in, its settings the defaults of the manifest's configuration.
function create(manifest) {
  const settings = {};
  for (const [key, p] of Object.entries(manifest.contributes.configuration.properties))
    settings[key] = p.default;
  const events = {
    open: new EventEmitter(),
    change: new EventEmitter(),
    close: new EventEmitter(),
    save: new EventEmitter(),
    willSave: new EventEmitter(),
    configuration: new EventEmitter(),
    folders: new EventEmitter(),
  };
  const shown = []; // [kind, message] of every message shown
  const output = {}; // the lines of each output channel, by its name
  const collections = {}; // the diagnostics published, by collection name, then by URI
  const providers = {}; // what was registered, by kind: [{ selector, provider }]
  const register = (kind) => (selector, provider) => {
    (providers[kind] = providers[kind] || []).push({ selector, provider });
    return new Disposable(() => {
      providers[kind] = providers[kind].filter((p) => p.provider !== provider);
    });
  };
  // The value of a setting, or of a section as an object of its settings.
  const value = (key) => {
    if (key in settings) return settings[key];
    const object = {};
    let found = false;
    for (const [k, v] of Object.entries(settings)) {
      if (!k.startsWith(key + '.')) continue;
      found = true;
      const parts = k.slice(key.length + 1).split('.');
      let o = object;
      for (const p of parts.slice(0, -1)) o = o[p] = o[p] || {};
      o[parts[parts.length - 1]] = v;
    }
    return found ? object : undefined;
  };
  const vscode = {
    ...plainParts,
    window: windowPart(shown, output),
    workspace: workspacePart(manifest, value, events),
    languages: languagesPart(collections, register),
    tasks: {
      registerTaskProvider: (type, provider) => register('task')(type, provider),
    },
    commands: {
      registerCommand: (id, callback) => register('command')(id, callback),
    },
  };
  const user = userOf(vscode, events, settings);
  return { vscode, user, settings, shown, output, collections, providers, textDocument };
}

module.exports = { create, provide, textDocument, memento, EventEmitter };
