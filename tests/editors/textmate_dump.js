// Writes the innermost TextMate scope of every character of a song, as the engine of VS Code
// (vscode-textmate, with the Oniguruma of vscode-oniguruma) tokenizes it with a grammar:
// "LINE:COL SCOPE" per character, COL in UTF-16 units as VS Code counts them, "source.mml" where
// no rule names the character. Lines end at a CR LF, a line feed or a lone CR, as in VS Code.
// Usage: node textmate_dump.js NODE_MODULES GRAMMAR SONG
'use strict';
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

async function main([modules, grammarPath, songPath]) {
  const load = createRequire(path.join(path.resolve(modules), 'noop.js'));
  const textmate = load('vscode-textmate');
  const oniguruma = load('vscode-oniguruma');
  const wasm = fs.readFileSync(load.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources) => new oniguruma.OnigScanner(sources),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () =>
      textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  const grammar = await registry.loadGrammar('source.mml');
  const out = [];
  let stack = textmate.INITIAL;
  fs.readFileSync(songPath, 'utf8')
    .replace(/(\r\n|\r|\n)$/, '')
    .split(/\r\n|\r|\n/)
    .forEach((line, i) => {
      const { tokens, ruleStack } = grammar.tokenizeLine(line, stack);
      stack = ruleStack;
      for (const t of tokens) {
        const scope = t.scopes[t.scopes.length - 1];
        for (let k = t.startIndex; k < Math.min(t.endIndex, line.length); ++k) {
          const unit = line.charCodeAt(k);
          if (unit >= 0xdc00 && unit <= 0xdfff) continue; // the second half of a character
          out.push(`${i + 1}:${k + 1} ${scope}`);
        }
      }
    });
  process.stdout.write(out.map((l) => l + '\n').join(''));
}

main(process.argv.slice(2)).catch((e) => {
  console.error(e);
  process.exit(1);
});
