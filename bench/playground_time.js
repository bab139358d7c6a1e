// How long the playground page takes from a keystroke to the converted output and warnings of a
// song of SIZE KiB (default 100), in headless Chromium: the median and the slowest of RUNS
// keystrokes (default 21). Not a test: a figure to read.
// Usage: node bench/playground_time.js PAGE TOOLS_DIR [SIZE_KIB] [RUNS]
//   (TOOLS_DIR holds node_modules/playwright-core: the tests' build/tests/web-tools)
"use strict";
const path = require("path");
const { spawnSync } = require("child_process");
const [page, tools, sizeKib = "100", runs = "21"] = process.argv.slice(2);
const { chromium } = require(path.resolve(tools, "node_modules", "playwright-core"));

function findChromium() {
  if (process.env.MML2VOZ_CHROMIUM) return process.env.MML2VOZ_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    const r = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" });
    if (r.status === 0) return r.stdout.trim();
  }
  throw new Error("no chromium on the PATH (set MML2VOZ_CHROMIUM)");
}

(async () => {
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
  const tab = await browser.newPage();
  await tab.goto("file://" + path.resolve(page));
  await tab.waitForSelector("body[data-ready=true]");
  // A song of typical commands, with a few mistakes that the warnings name.
  const line = "t150 l8 o4 v12 $c d+ e4. r16 f-2 <g>a ^8 [2 ab ] c8 d e n // verse\n";
  const song = line.repeat(Math.ceil((Number(sizeKib) * 1024) / line.length)) + ";\n";
  await tab.fill("#song", song);
  await tab.waitForFunction(() => playground.errors().length > 0);
  await tab.focus("#song");
  await tab.keyboard.press("Control+End");
  const times = [];
  for (let i = 0; i < Number(runs); i++) {
    // In the page: from the keystroke's event to the frame behind the one that took the new output.
    await tab.evaluate(() => {
      window.__from = playground.version();
      document.getElementById("song").addEventListener("keydown", () => {
        window.__start = performance.now();
        const wait = () => {
          if (playground.version() === window.__from) return requestAnimationFrame(wait);
          requestAnimationFrame(() => { window.__took = performance.now() - window.__start; });
        };
        requestAnimationFrame(wait);
      }, { once: true });
      window.__took = undefined;
    });
    await tab.keyboard.press(i % 2 ? "Backspace" : "c");
    await tab.waitForFunction(() => window.__took !== undefined);
    times.push(await tab.evaluate(() => window.__took));
    await tab.waitForTimeout(400);  // the tracks are timed in the pause, as when typing stops
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log(`${sizeKib} KiB song, keystroke to output and warnings: median ` +
              `${times[times.length >> 1].toFixed(1)} ms, slowest ${times[times.length - 1].toFixed(1)} ms ` +
              `(${runs} keystrokes)`);
})();
