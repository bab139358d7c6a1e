// The problem matchers of the VS Code extension, applied as VS Code applies them (each matcher's
// regular expression in JavaScript to every line of the task's output, the severity taken from
// its group) to what the real program prints: warnings of several kinds (-w), the same as
// errors (-W), the note behind the 100th warning of a kind, Windows file names, the reason of a
// file that cannot be read or written, and the lines that name no problem (the banner, the
// messages, the count of warnings, the command line's own warnings).
// Each warning or error line gives exactly one problem at its file, line and column, with its
// text and its kind as the problem's code; a note gives an information at the very place of the
// warning it belongs to (the note on CR LF line ends, one at its own place); a reason gives an
// error for its whole file; nothing else gives any.
// Usage: node problem_matcher_check.js PROGRAM PACKAGE_JSON
'use strict';
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [program, packageJson] = process.argv.slice(2);
// The matchers that a task runs with: $mml2voz and $mml2voz-failures. $mml2voz-closed, which
// takes the place of $mml2voz while the language server runs, is $mml2voz for the documents that
// are not open (extension_check.js holds them the same).
const matchers = JSON.parse(fs.readFileSync(packageJson, 'utf8')).contributes.problemMatchers
  .filter((m) => m.name !== 'mml2voz-closed');

// What VS Code makes of one line with one matcher: a problem, or null.
function apply(matcher, line) {
  const p = matcher.pattern;
  const m = new RegExp(p.regexp).exec(line);
  if (!m) return null;
  const group = (i) => (i === undefined ? undefined : m[i]);
  const severities = { error: 'error', warning: 'warning', warn: 'warning', info: 'info', note: 'info' };
  const file = group(p.file);
  const message = group(p.message);
  const whole = p.kind === 'file';
  if (!file || !message || (!whole && !group(p.line))) return null;
  return {
    file,
    line: whole ? 0 : Number(group(p.line)),
    column: whole ? 0 : Number(group(p.column)),
    severity: severities[(group(p.severity) || '').toLowerCase()] || matcher.severity || 'error',
    message: message.trim(),
    code: group(p.code),
  };
}

// Every problem that the lines give, checking that no line gives two.
function problems(lines) {
  const out = [];
  for (const line of lines) {
    const found = matchers.map((m) => apply(m, line)).filter((p) => p);
    assert.ok(found.length <= 1, `two matchers take the line ${JSON.stringify(line)}`);
    out.push(...found);
  }
  return out;
}

// The problems that the program's own lines name, read the plain way: "FILE:LINE:COL: SEVERITY:
// TEXT [KIND]" with SEVERITY warning, error or note (and [KIND] left out of the note on CR LF),
// and "mml2voz: FILE: REASON".
function named(lines) {
  const out = [];
  for (const line of lines) {
    const kind = [' warning: ', ' error: ', ' note: '].find((k) => line.includes(k));
    if (kind) {
      const at = line.indexOf(kind);
      const place = /^(.*):(\d+):(\d+):$/.exec(line.slice(0, at));
      if (!place) continue;
      const severity = { ' warning: ': 'warning', ' error: ': 'error', ' note: ': 'info' }[kind];
      let message = line.slice(at + kind.length);
      let code;
      const open = message.lastIndexOf(' [');
      if (open >= 0 && message.endsWith(']')) {
        code = message.slice(open + 2, -1);
        message = message.slice(0, open);
      }
      out.push({ file: place[1], line: +place[2], column: +place[3], severity, message, code });
    } else if (line.startsWith('mml2voz: ') && !line.startsWith("mml2voz: Can't ")) {
      const rest = line.slice('mml2voz: '.length);
      const at = rest.lastIndexOf(': ');
      out.push({ file: rest.slice(0, at), line: 0, column: 0, severity: 'error', message: rest.slice(at + 2), code: undefined });
    }
  }
  return out;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'mml2voz-matchers-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
const write = (name, text) => fs.writeFileSync(path.join(dir, name), text);

// The program's lines, standard output and standard error, as the task's terminal shows them.
// It runs as "mml2voz", found on the PATH as the extension's default setting finds it, or as
// the path given with `as`.
const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'mml2voz-bin-'));
process.on('exit', () => fs.rmSync(bin, { recursive: true, force: true }));
fs.symlinkSync(path.resolve(program), path.join(bin, 'mml2voz'));
const env = { ...process.env, PATH: bin + path.delimiter + process.env.PATH };
function runAs(as, ...args) {
  const r = spawnSync(as, args, { cwd: dir, encoding: 'utf8', env });
  assert.ok(r.status !== null, `${program} did not run: ${r.error}`);
  return (r.stdout + r.stderr).split('\n').filter((l) => l !== '');
}
const run = (...args) => runAs('mml2voz', ...args);

let failed = 0;
// The problems of the program's own lines are those they name; `test` checks them further.
function check(what, lines, test, fromProgram = true) {
  try {
    const got = problems(lines);
    if (fromProgram) assert.deepStrictEqual(got, named(lines), 'the problems are not those the lines name');
    test(got);
  } catch (e) {
    failed = 1;
    console.log(`FAIL ${what}: ${e.message}\n${lines.join('\n')}`);
  }
}

// Several kinds, with a character outside ASCII (two bytes) before a warning on its line.
write('tune.mml', 't150 l1000 c d n\n\u00e9 x c. o\n');
check('warnings of -w', run('tune.mml', '-w', '-o', 'tune.asm'), (got) => {
  assert.ok(got.length >= 6, `${got.length} problems`);
  assert.ok(got.every((p) => p.file === 'tune.mml' && p.severity === 'warning'));
  const x = got.find((p) => p.message.startsWith("skipped letter 'x'"));
  assert.deepStrictEqual([x.line, x.column], [2, 4], "the 'x' behind the two bytes of \u00e9 is at byte 4");
  assert.strictEqual(x.message, "skipped letter 'x': not a command");
  assert.deepStrictEqual(got.map((p) => p.code),
    ['long-number', 'letter', 'character', 'letter', 'dot', 'no-number', 'track-end']);
});
check('errors of -W', run('tune.mml', '-q', '-W', '-o', 'tune.asm'), (got) => {
  assert.ok(got.length >= 6 && got.every((p) => p.severity === 'error'));
});

// 101 letters of one kind: the 100th is followed by the note, the 101st is not shown.
write('many.mml', 'n'.repeat(101) + ';\n');
check('the note of the cap', run('many.mml', '-q', '-w', '-o', 'many.asm'), (got) => {
  assert.strictEqual(got.length, 101);
  const [last, note] = got.slice(99);
  assert.strictEqual(note.severity, 'info');
  assert.strictEqual(note.code, 'letter');
  assert.deepStrictEqual([note.file, note.line, note.column], [last.file, last.line, last.column]);
});

// A song with CR LF line ends: the note at its first pair is an information of its own.
write('crlf.mml', 'c d\r\ne x;\r\n');
check('the note on CR LF', run('crlf.mml', '-q', '-w', '-o', 'crlf.asm'), (got) => {
  assert.deepStrictEqual(got.map((p) => [p.line, p.column, p.severity, p.code]),
    [[1, 4, 'info', undefined], [2, 3, 'warning', 'letter']]);
});

// File names as a Windows program gets them, taken whole (on this system they are names of
// files in the folder, backslashes and all).
const windows = 'C:\\Users\\me\\songs\\tune.mml';
write(windows, 'c n;\n');
write('songs\\tune.mml', 'c n;\n');
check('Windows names', [...run(windows, '-q', '-w', '-o', 'a.asm'), ...run('songs\\tune.mml', '-q', '-W', '-o', 'b.asm')], (got) => {
  assert.deepStrictEqual(got.map((p) => [p.file, p.line, p.column, p.severity]), [
    [windows, 1, 3, 'warning'],
    ['songs\\tune.mml', 1, 3, 'error'],
  ]);
});

// A file that cannot be written, and one that cannot be read: an error for each whole file.
fs.mkdirSync(path.join(dir, 'C:\\Users\\me\\out\\tune.asm'));
check('failures', [...run('tune.mml', '-q', '-o', 'C:\\Users\\me\\out\\tune.asm'), ...run('missing.mml', '-q')], (got) => {
  assert.deepStrictEqual(got.map((p) => [p.file, p.line, p.severity]), [
    ['C:\\Users\\me\\out\\tune.asm', 0, 'error'],
    ['missing.mml', 0, 'error'],
  ]);
});

// Lines that name no problem: the banner and a message on standard output, the counts, the
// command line's own warnings and errors, and a failure to write standard output.
check('no problems', [
  'MML to VOZ v0.3 by Orvesk',
  "mml2voz: Can't open binary image 'x.mml'",
  "mml2voz: Can't put file 'a.asm' in place; already in place from this run: b.asm.",
  'tune.mml: 3 warnings',
  'tune.mml: 1 warning, treated as an error',
  'tune.mml: 5000 warnings (4900 not shown)',
  'tune.mml: 5 warnings, treated as errors, 3 of them hand text to the assembler',
  'tune.mml: 1 warning, which hands text to the assembler',
  "mml2voz: unknown option '--outptu'; did you mean '--output'?",
  "mml2voz: warning: '-qW' is taken as '-q' (an option is its first two characters)",
  "mml2voz: error: ignored argument 'b.mml'",
  'mml2voz: standard output: No space left on device',
], (got) => assert.deepStrictEqual(got, []), false);

// The program run by its path (the setting mml2voz.program), here and as a Windows program
// gets it: the path stands before the reason.
check('the program named with its path', [
  ...runAs(path.resolve(program), 'missing.mml', '-q'),
  'C:\\tools\\mml2voz.exe: C:\\songs\\tune.mml: Permission denied',
], (got) => {
  assert.deepStrictEqual(got.map((p) => p.file), ['missing.mml', 'C:\\songs\\tune.mml']);
}, false);

process.exitCode = failed;
