// The playground page in headless Chromium, against the program: random songs given through the
// page's address, with the options switched on the page, must give the very files and warning
// lines that `mml2voz -w` gives, and with the player the very samples and track times that
// `mml2voz-play` gives, muted and soloed as on the page; the page must be usable from the keyboard
// alone; and it must stay one file of at most 1 MiB.
// Usage: node page_check.js PAGE MML2VOZ MODULES_DIR [MML2VOZ_PLAY]
"use strict";
const assert = require("assert");
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [page, program, modules, player] = process.argv.slice(2).map((a) => path.resolve(a));
const { chromium } = require(path.join(modules, "node_modules", "playwright-core"));

let failures = 0;
function check(what, fn) {
  return fn().then(
    () => console.log(`ok   ${what}`),
    (e) => { failures++; console.log(`FAIL ${what}\n${e.stack || e}`); });
}

// A browser found on the PATH, or named by MML2VOZ_CHROMIUM.
function findChromium() {
  if (process.env.MML2VOZ_CHROMIUM) return process.env.MML2VOZ_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    const r = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (r.status === 0) return r.stdout.trim();
  }
  return null;
}

// Random songs from a small generator of its own, so that every run draws the same: every byte
// that gives a command, digits and blanks more often, line ends of both kinds, and bytes that are
// skipped (letters, a control byte, the halves of a UTF-8 character, a whole one).
function* songs(count) {
  let seed = 20261231;
  const below = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
  const alphabet = ["a", "b", "c", "d", "e", "f", "g", "r", "R", "C", "l", "o", "q", "t", "v",
    "V", "O", "[", "]", "^", "$", ";", "+", "-", ".", "<", ">", "/", "//", "0", "1", "2", "3",
    "4", "8", "9", " ", " ", " ", "\n", "\n", "\r\n", "\t", ",", "n", "x", "H", "\x01", "\xc3",
    "é", "♪"];
  for (let i = 0; i < count; i++) {
    const length = 1 + below(i < count / 2 ? 60 : 600);
    let song = "";
    for (let k = 0; k < length; k++) song += alphabet[below(alphabet.length)];
    // "\xc3" alone is a byte, not a character: the song's bytes are built from the pieces.
    const bytes = [];
    for (const ch of song) {
      if (ch === "\xc3") bytes.push(0xc3);
      else bytes.push(...Buffer.from(ch, "utf8"));
    }
    yield Buffer.from(bytes);
  }
}

function base64url(bytes) {
  return bytes.toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// What the program writes for the song with the options: its files and its standard error.
function run(song, options) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mml2voz-page-"));
  try {
    fs.writeFileSync(path.join(dir, "song.mml"), song);
    const r = spawnSync(program, ["song.mml", "-w", ...options], { cwd: dir });
    const files = fs.readdirSync(dir).filter((f) => f !== "song.mml").sort((a, b) => {
      const n = (f) => parseInt(f.replace(/^VOZMML-|\.asm$/g, ""), 16);
      return n(a) - n(b);
    });
    return {
      files: files.map((f) => ({ name: f, base64: base64url(fs.readFileSync(path.join(dir, f))) })),
      errors: r.stderr.toString("utf8").split("\n").filter((l) => l !== ""),
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function open(browser, song) {
  const tab = await browser.newPage();
  await tab.goto("file://" + path.resolve(page) + (song ? "#song=" + base64url(song) : ""));
  await tab.waitForSelector("body[data-ready=true]");
  return tab;
}

async function setOptions(tab, options) {
  for (const [flag, id] of [["-s", "#opt-s"], ["-r", "#opt-r"], ["-c", "#opt-c"]])
    await tab.setChecked(id, options.includes(flag));
}

// What the player renders of the song: the samples of its WAV file, and its --timing lines.
function play(song, options) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mml2voz-page-"));
  try {
    fs.writeFileSync(path.join(dir, "song.mml"), song);
    const r = spawnSync(player, ["song.mml", "-o", "song.wav", ...options], { cwd: dir });
    assert.strictEqual(r.status, 0, r.stderr.toString());
    const wav = fs.readFileSync(path.join(dir, "song.wav"));
    const timing = spawnSync(player, ["song.mml", "--timing"], { cwd: dir, encoding: "utf8" });
    return { samples: base64url(wav.subarray(44)), timing: timing.stdout.split("\n").filter((l) => l) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Songs that last seconds, not hours: no tempo and no repeat.
function* shortSongs(count) {
  let seed = 7;
  const below = (n) => { seed = (seed * 1103515245 + 12345) >>> 0; return (seed >>> 8) % n; };
  const alphabet = ["c", "d", "e", "f", "g", "a", "b", "r", "R", "x", "8", "16", "4", "2", " ",
    "l8", "l16", "o3", "o5", "v8", "v15", "q4", "^8", "$", ";", "+", "-", ".", "<", ">", "\n",
    "// c d e\n"];
  for (let i = 0; i < count; i++) {
    let song = "";
    for (let k = 1 + below(50); k > 0; k--) song += alphabet[below(alphabet.length)];
    yield Buffer.from(song);
  }
}

async function main() {
  const executablePath = findChromium();
  if (!executablePath) {
    console.log("FAIL no chromium found on the PATH (set MML2VOZ_CHROMIUM)");
    process.exit(1);
  }
  const browser = await chromium.launch({
    executablePath,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });

  await check("the page is one file of at most 1 MiB", async () => {
    const size = fs.statSync(page).size;
    assert(size <= 1024 * 1024, `${size} bytes`);
    const text = fs.readFileSync(page, "utf8");
    assert(!/\b(src|href)=["']?(https?:)?\/\//.test(text), "the page loads nothing from elsewhere");
  });

  await check("random songs through #song= give the program's files and warnings", async () => {
    const optionSets = [[], ["-s"], ["-r"], ["-c"], ["-s", "-r", "-c"]];
    // One page, the song changed through its address as a link opened in it would change it.
    const tab = await open(browser, null);
    let i = 0;
    for (const song of songs(60)) {
      const options = optionSets[i++ % optionSets.length];
      const want = run(song, options);
      const before = await tab.evaluate(() => playground.version());
      await tab.evaluate((hash) => { location.hash = hash; }, "#song=" + base64url(song) + "&n=" + i);
      await tab.waitForFunction((v) => playground.version() > v, before);
      await setOptions(tab, options);
      const got = await tab.evaluate(() => ({ files: playground.files(), errors: playground.errors() }));
      const where = `song ${base64url(song)} with [${options.join(" ")}]`;
      assert.deepStrictEqual(got.files, want.files, `files of ${where}`);
      assert.deepStrictEqual(got.errors, want.errors, `warnings of ${where}`);
      // What the elements show: every warning line but the count, one item each, and the file.
      const items = await tab.$$eval("#warnings li", (li) => li.map((e) => e.textContent));
      assert.deepStrictEqual(items, want.errors.slice(0, -1), `#warnings of ${where}`);
      const shown = await tab.$eval("#output", (e) => e.textContent);
      const first = want.files.length ? Buffer.from(want.files[0].base64, "base64").toString("utf8") : "";
      assert.strictEqual(shown, first, `#output of ${where}`);
    }
    // A link opened anew shows its song.
    const song = [...songs(1)][0];
    const fresh = await open(browser, song);
    assert.deepStrictEqual(await fresh.evaluate(() => playground.files()), run(song, []).files);
    await fresh.close();
    await tab.close();
  });

  await check("a song typed in the page converts as the program converts it", async () => {
    const tab = await open(browser, Buffer.from(""));
    await tab.click("#song");
    await tab.keyboard.type("t150 l8 $c d+ e4. n r;\nc");
    await tab.waitForFunction(() => playground.version() > 1);
    const want = run(Buffer.from("t150 l8 $c d+ e4. n r;\nc"), []);
    const got = await tab.evaluate(() => ({ files: playground.files(), errors: playground.errors() }));
    assert.deepStrictEqual(got, want);
    const address = await tab.evaluate(() => new Promise((r) => setTimeout(() => r(location.hash), 500)));
    assert.strictEqual(address, "#song=" + base64url(Buffer.from("t150 l8 $c d+ e4. n r;\nc")));
    await tab.close();
  });

  await check("the page is usable from the keyboard alone", async () => {
    const tab = await open(browser, Buffer.from("c d n e;\nf g\n"));
    const focused = () => tab.evaluate(() => document.activeElement.id || document.activeElement.textContent);
    // Tab reaches the switches first: Space turns on -s, which writes a file per track.
    await tab.keyboard.press("Tab");
    assert.strictEqual(await focused(), "opt-s");
    await tab.keyboard.press("Space");
    let names = await tab.evaluate(() => playground.files().map((f) => f.name));
    assert.deepStrictEqual(names, ["VOZMML-0.asm", "VOZMML-1.asm"]);
    // On to the song, where the arrow keys move the cursor and the command under it is told.
    for (let i = 0; i < 3; i++) await tab.keyboard.press("Tab");
    assert.strictEqual(await focused(), "song");
    await tab.keyboard.press("Control+Home");
    assert.match(await tab.textContent("#at-cursor"), /^note on track 0\nwrites "C"/);
    // Out of the song to a warning: Enter takes the cursor to its byte.
    let steps = 0;
    while (!(await tab.evaluate(() => document.activeElement.closest("#warnings"))) && steps++ < 20)
      await tab.keyboard.press("Tab");
    await tab.keyboard.press("Enter");
    const at = await tab.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart,
                                         document.activeElement.selectionEnd]);
    assert.deepStrictEqual(at, ["song", 4, 5]);
    // The output's files are tabs: the arrow keys go from one to the next.
    steps = 0;
    while (!(await tab.evaluate(() => document.activeElement.getAttribute("role") === "tab")) && steps++ < 20)
      await tab.keyboard.press("Tab");
    await tab.keyboard.press("ArrowRight");
    assert.strictEqual(await focused(), "VOZMML-1.asm");
    assert.match(await tab.textContent("#output"), /;track 1 \n \.db "FG"\n/);
    await tab.close();
  });

  if (player) {
    await check("the page plays the samples that mml2voz-play renders, muted and soloed as it is told", async () => {
      const tab = await open(browser, null);
      for (const song of [Buffer.from("t150 l8 $c d+ e4. r;\nl4 c d [2 e f] o0 c;\nx8 r8 x;\nv40 c;\n"),
                          ...shortSongs(12)]) {
        const before = await tab.evaluate(() => playground.version());
        await tab.evaluate((hash) => { location.hash = hash; }, "#song=" + base64url(song));
        await tab.waitForFunction((v) => playground.version() > v, before);
        const want = play(song, []);
        const where = `song ${base64url(song)}`;
        assert.deepStrictEqual(await tab.evaluate(() => playground.tracks()), want.timing, `tracks of ${where}`);
        assert.strictEqual(await tab.evaluate(() => playground.samples()), want.samples, `samples of ${where}`);
        const tracks = want.timing.length;
        if (tracks < 2) continue;
        // Track 1 muted, then track 0 soloed as well.
        await tab.check("#tracks tbody tr:nth-child(2) input.mute");
        assert.strictEqual(await tab.evaluate(() => playground.samples()), play(song, ["--mute", "1"]).samples,
                           `samples of ${where} with track 1 muted`);
        await tab.check("#tracks tbody tr:nth-child(1) input.solo");
        assert.strictEqual(await tab.evaluate(() => playground.samples()),
                           play(song, ["--mute", "1", "--tracks", "0"]).samples, `samples of ${where} soloed`);
        await tab.uncheck("#tracks tbody tr:nth-child(2) input.mute");
        await tab.uncheck("#tracks tbody tr:nth-child(1) input.solo");
      }
      // Play and Stop through Web Audio, as a click starts them.
      await tab.click("#play");
      assert.match(await tab.textContent("#play-state"), /^Playing \d+\.\d s\.$/);
      await tab.click("#stop");
      assert.strictEqual(await tab.textContent("#play-state"), "");
      await tab.close();
    });
  }

  await browser.close();
  if (failures) process.exit(1);
}

main().catch((e) => { console.log(`FAIL ${e.stack || e}`); process.exit(1); });
