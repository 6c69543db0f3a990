// `make perf`: the native figures (morvaltine-perf, passed through), then the page's
// module frame and render, measured in headless Chromium on the static page, against
// the native frame and render of the same run:
//   node bench/perf/web_perf.mjs PERF_PROGRAM PAGE [perf arguments...]
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
/* playwright-core is the browser tests' package; the system Chromium drives the page */
const require = createRequire(path.join(here, "../../tests/browser/package.json"));
const { chromium } = require("playwright-core");

const [perf, page_file, ...perf_args] = process.argv.slice(2);
if (!perf || !page_file) {
  console.error("usage: node bench/perf/web_perf.mjs PERF_PROGRAM PAGE [perf arguments...]");
  process.exit(2);
}

function runNative() {
  return new Promise((resolve, reject) => {
    const child = spawn(perf, perf_args, { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (c) => {
      out += c;
      process.stdout.write(c);
    });
    child.on("error", reject);
    child.on("exit", (code) => resolve({ code, out }));
  });
}

/* The fastest of many short repetitions, in nanoseconds a frame: a busy machine slows
   some repetitions, seldom all of them. */
async function measureWeb() {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
  const browser = await chromium.launch({ executablePath, headless: true, args });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.resolve(page_file)).href);
    await page.waitForFunction(() => window.morvaltine?.ready && window.morvaltine.backend?.kind === "wasm",
                               null, { timeout: 30000 });
    return await page.evaluate(async () => {
      const b = window.morvaltine.backend;
      await b.pause(); /* the page's own frames would share the clock */
      b.timeFramesAndRenders(500); /* warm: glyphs looked up, the engine's tiers up */
      let count = 50;
      while (b.timeFramesAndRenders(count) < 20) count *= 2;
      let best = Infinity;
      for (let i = 0; i < 30; i++) best = Math.min(best, b.timeFramesAndRenders(count) / count);
      return best * 1e6;
    });
  } finally {
    await browser.close();
  }
}

const native = await runNative();
const m = /^frame and render: (\d+) ns$/m.exec(native.out);
if (!m) {
  console.error("web_perf: morvaltine-perf printed no frame and render figure");
  process.exit(1);
}
const web_ns = await measureWeb();
console.log(`web frame and render: ${(web_ns / Number(m[1])).toFixed(2)}x native`);
process.exit(native.code ?? 1);
