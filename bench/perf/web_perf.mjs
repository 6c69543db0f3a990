// `make perf`: the native figures (morvaltine-perf, passed through), then the page's
// module frame and render, measured in headless Chromium on the static page, against
// the native frame and render of the same run; then, for each back end (the static
// page and the page served by the morvaltine-bench beside PERF_PROGRAM), the memory
// the browser gains over 600 pictures and over 1200 clicks through the page's own
// press path, its CPU while nothing happens, and a few seconds after a burst of
// clicks and typing against a blank page in the same browser; and how long the page
// takes to replay a 6,000-line scenario; and how many frames a second the page's
// screen view draws of an aircraft-style panel with the gauge live in it:
//   node bench/perf/web_perf.mjs PERF_PROGRAM PAGE [perf arguments...]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
/* playwright-core is the browser tests' package; the system Chromium drives the page */
const require = createRequire(path.join(here, "../../tests/browser/package.json"));
const { chromium } = require("playwright-core");
const { bmp } = await import("../../tests/browser/support.mjs");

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
function launch() {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const executablePath = process.env.CHROMIUM ?? "/usr/bin/chromium";
  return chromium.launch({ executablePath, headless: true, args });
}

async function measureWeb() {
  const browser = await launch();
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

/* A 24-bit bitmap of w x h, a gradient of `tint`. */
const gradient = (w, h, [r, g, b]) => bmp(w, h, (x, y) => [r, (g * y) / h, (b * x) / w]);

/* An aircraft's folder as a panel builder drops it: five windows with their
   bitmaps, 40 other gauges from eight gauge folders (their XML and bitmaps), and
   Morvaltine in the main panel and the radio stack: { path: bytes }. */
function aircraftPanel() {
  const files = {}, cfg = ["[Window Titles]"];
  const windows = [["Main panel", "size_mm=1024,400\r\nwindow_pos=0.0,0.48\r\nwindow_size=1.0,0.52", 1024, 400],
                   ["Radios", "size_mm=418,366\r\nwindow_size_ratio=0.6\r\nposition=2", 418, 366],
                   ["Overhead", "size_mm=600,200\r\nposition=1", 600, 200],
                   ["Throttle", "size_mm=200,300\r\nposition=6", 200, 300],
                   ["GPS", "size_mm=300,240\r\nposition=0", 300, 240]];
  windows.forEach(([title], i) => cfg.push(`Window0${i}=${title}`));
  for (let f = 0; f < 8; f++) {
    files[`Plane/panel/Dials${f}/Dial.xml`] = `<Gauge Name="Dial"><Image Name="dial${f}.bmp"/></Gauge>`;
    files[`Plane/panel/Dials${f}/dial${f}.bmp`] = gradient(64, 64, [40 + f * 25, 200, 120]);
  }
  let gauge = 0;
  windows.forEach(([, keys, w, h], i) => {
    files[`Plane/panel/window${i}.bmp`] = gradient(w, h, [60, 90 + i * 30, 140]);
    cfg.push(`[Window0${i}]`, keys, `file=window${i}.bmp`);
    const others = i === 0 ? 24 : i === 1 ? 0 : 6 - (i === 4 ? 2 : 0);
    for (let n = 0; n < others; n++, gauge++)
      cfg.push(`gauge${String(n).padStart(2, "0")}=Dials${gauge % 8}!Dial, ${(n * 70) % (w - 64)}, ${Math.floor(n / 12) * 70}`);
    if (i <= 1) cfg.push(`gauge${String(others).padStart(2, "0")}=Morvaltine!Morvaltine, ${i ? 0 : 600}, ${i ? 0 : 20}` +
                         (i ? "" : ", 209, 183"));
  });
  files["Plane/panel/panel.cfg"] = cfg.join("\r\n") + "\r\n";
  files["Plane/aircraft.cfg"] = "[fltsim.0]\r\ntitle=Plane\r\npanel=\r\n";
  return files;
}

const SCREEN_SECONDS = 10;
/* The screen view's drawings a second over SCREEN_SECONDS with the gauge running at
   its own rate, the aircraft's panel on a 1024 x 768 screen. */
async function measureScreenView() {
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(pathToFileURL(path.resolve(page_file)).href);
    await page.waitForFunction(() => window.morvaltine?.ready && window.morvaltine.backend?.kind === "wasm",
                               null, { timeout: 30000 });
    const list = Object.entries(aircraftPanel()).map(([p, body]) => [p, Buffer.from(body).toString("base64")]);
    await page.evaluate((list) => window.morvaltinePanel.load(list.map(([p, b64]) =>
      ({ path: p, file: new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], p.slice(p.lastIndexOf("/") + 1)) }))), list);
    await page.waitForFunction(() => window.morvaltinePanel.screenDrawn > 0, null, { timeout: 30000 });
    const gauges = await page.evaluate(() => window.morvaltinePanel.panel.windows.flatMap((w) => w.gauges)
      .filter((g) => g.picture && g.picture.kind === "own").length);
    if (gauges !== 40) throw new Error(`the screen view's panel drew ${gauges} gauges from their pictures, not 40`);
    /* the heading turned faster than the gauge's frames: each frame a new picture */
    return await page.evaluate(async (seconds) => {
      const v = window.morvaltinePanel, b = window.morvaltine.backend;
      let heading = 0, turning = true;
      const turn = async () => { while (turning) { await b.setVariable(81, String(heading++ % 360)); await new Promise((r) => setTimeout(r, 10)); } };
      const turned = turn();
      await new Promise((r) => setTimeout(r, 1000));
      const n0 = v.screenDrawn, t0 = performance.now();
      await new Promise((r) => setTimeout(r, seconds * 1000));
      const fps = ((v.screenDrawn - n0) * 1000) / (performance.now() - t0);
      turning = false;
      await turned;
      return fps;
    }, SCREEN_SECONDS);
  } finally {
    await browser.close();
  }
}

const PICTURES = 600;
const CLICKS = 1200;
/* after the burst, the page is left alone this long before its CPU is taken */
const AFTER_INPUT_SECONDS = 5;
const SCENARIO_LINES = 6000;
const IDLE_SECONDS = 10;
/* a browser just started keeps its own processes busy for some seconds (measured:
   near 1 % of a core over its first 12 s, 0.2 % after), which is not the page's */
const SETTLE_SECONDS = 10;
const WARM_UP_PICTURES = 100;

/* `morvaltine-bench serve` on a port of its choosing; resolves to its URL. */
function startServe(bench) {
  const child = spawn(bench, ["serve", "--bind", "127.0.0.1", "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let seen = "";
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error("serve exited (" + code + ")")));
    child.stdout.on("data", (c) => {
      seen += c;
      const m = /Morvaltine preview: (http:\/\/[^\s]+)/.exec(seen);
      if (m) resolve({ child, url: m[1] });
    });
  });
}

/* A browser of its own for the page's figures, driven over the DevTools protocol
   with only what the figures need (Page and Runtime on the page; the processes from /proc):
   a page under playwright's network instrumentation keeps every response body it
   fetched, which is what the served page's memory figure is about. */
async function plainBrowser(url) {
  const { ws: WebSocket } = require("playwright-core/lib/utilsBundle");
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-perf-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--remote-debugging-port=0", `--user-data-dir=${dir}`,
                /* the figure is what the page keeps: its garbage collected first */
                "--js-flags=--expose-gc"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  /* opened blank: the page is navigated once the protocol is attached, and waited for
     until it has loaded, so that no evaluation meets a context a navigation destroys */
  const child = spawn(process.env.CHROMIUM ?? "/usr/bin/chromium", [...args, "about:blank"], { stdio: "ignore" });
  const portFile = path.join(dir, "DevToolsActivePort");
  for (let i = 0; i < 300 && !fs.existsSync(portFile); i++) await new Promise((r) => setTimeout(r, 100));
  const [port, where] = fs.readFileSync(portFile, "utf8").split("\n");
  const socket = new WebSocket(`ws://127.0.0.1:${port}${where}`);
  await new Promise((resolve, reject) => { socket.once("open", resolve); socket.once("error", reject); });
  socket.on("error", () => {}); /* the browser going away at the end */
  let next = 0;
  const waiting = new Map(), awaited = new Map();
  socket.on("message", (data) => {
    const m = JSON.parse(String(data));
    if (m.method && awaited.has(m.method)) {
      awaited.get(m.method)(m.params);
      awaited.delete(m.method);
    }
    const w = waiting.get(m.id);
    if (!w) return;
    waiting.delete(m.id);
    if (m.error) w.reject(new Error(m.error.message));
    else w.resolve(m.result);
  });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = ++next;
    waiting.set(id, { resolve, reject });
    socket.send(JSON.stringify({ id, method, params, sessionId }));
  });
  const { targetInfos } = await send("Target.getTargets");
  const { sessionId } = await send("Target.attachToTarget",
                                   { targetId: targetInfos.find((t) => t.type === "page").targetId, flatten: true });
  await send("Page.enable", {}, sessionId);
  /* a navigation, resolved once its page has loaded */
  const navigate = async (to) => {
    const loaded = new Promise((resolve) => awaited.set("Page.loadEventFired", resolve));
    const r = await send("Page.navigate", { url: to }, sessionId);
    if (r.errorText) throw new Error(`cannot open ${to}: ${r.errorText}`);
    await loaded;
  };
  await navigate(url);
  const evaluate = async (expression) => {
    const r = await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId);
    if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
    return r.result.value;
  };
  const close = async () => {
    socket.close();
    child.kill("SIGKILL");
    await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    try {
      fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
    } catch (e) { /* the browser's last files, left in the temporary folder */ }
  };
  /* a click of the left button at gauge pixel (x, y), as the mouse gives it */
  const click = async (x, y) => {
    const at = await evaluate(`(() => {
      const r = document.getElementById("panel").getBoundingClientRect();
      return { x: r.left + (${x} + 0.5) * r.width / 418, y: r.top + (${y} + 0.5) * r.height / 366 };
    })()`);
    for (const type of ["mousePressed", "mouseReleased"])
      await send("Input.dispatchMouseEvent", { type, ...at, button: "left", buttons: type === "mousePressed" ? 1 : 0,
                                               clickCount: 1 }, sessionId);
  };
  /* `text` typed into the field, then Enter */
  const type = async (field, text) => {
    await evaluate(`(() => { const f = document.getElementById(${JSON.stringify(field)}); f.focus(); f.select(); })()`);
    await send("Input.insertText", { text }, sessionId);
    for (const t of ["keyDown", "keyUp"])
      await send("Input.dispatchKeyEvent", { type: t, key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 }, sessionId);
  };
  return { send, evaluate, close, click, type, navigate, pid: child.pid };
}

/* The browser's process and every process under it (the renderer that holds the
   page, the GPU and utility processes, the zygotes), as /proc lists them. */
function processTree(root) {
  const parent = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch (e) { /* a process that has ended */ }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++)
    for (const [pid, ppid] of parent) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

/* Every process of the browser, what a user's browser holds for the page, the
   renderer included: the memory that is its own and written to (or swapped out), in
   bytes, and their CPU time (every thread's, from the scheduler), in seconds. Pages
   only read from files are left out: the browser's own code counts as private while
   no other browser maps it, so it jumped by some 50 MB whenever another browser
   ended, which is no memory the page keeps. */
async function browserUse(browser) {
  let own = 0, cpu = 0;
  for (const pid of processTree(browser.pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      for (const m of rollup.matchAll(/^(?:Private_Dirty|Swap):\s+(\d+) kB/gm)) own += Number(m[1]) * 1024;
      for (const task of fs.readdirSync(`/proc/${pid}/task`))
        cpu += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]) / 1e9;
    } catch (e) { /* a process that has ended */ }
  }
  return { own, cpu };
}

const until = (condition) => `(async () => {
  for (let i = 0; i < 3000 && !(${condition}); i++) await new Promise((r) => setTimeout(r, 10));
  return ${condition};
})()`;

/* The page's share of a core while idle, then the memory it keeps after PICTURES
   pictures (each a new heading, paused and stepped so that the page is given every
   one), its garbage collected before and after. */
async function measurePage(url) {
  const browser = await plainBrowser(url);
  try {
    const ready = "!!(window.morvaltine?.ready && window.morvaltine.shownFrame === window.morvaltine.state?.frame)";
    if (!(await browser.evaluate(until(ready)))) throw new Error("the page did not start: " + url);
    await new Promise((r) => setTimeout(r, SETTLE_SECONDS * 1000));
    await browser.evaluate("gc()");
    const before = await browserUse(browser);
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, IDLE_SECONDS * 1000));
    const idle = await browserUse(browser);
    const idlePercent = ((idle.cpu - before.cpu) / ((Date.now() - t0) / 1000)) * 100;
    const pictures = (count) => browser.evaluate(`(async () => {
      const m = window.morvaltine, b = m.backend;
      await b.pause();
      for (let i = 0; i < ${count}; i++) {
        const shown = m.shownFrame;
        await b.setVariable(81, String(i % 360));
        await b.step();
        while (m.shownFrame === shown) await new Promise((r) => setTimeout(r, 1));
      }
      await b.resume();
    })()`);
    /* first pictures fill what every page fills once (code, caches); then the count */
    await pictures(WARM_UP_PICTURES);
    await browser.evaluate("gc()");
    await new Promise((r) => setTimeout(r, 1000));
    const warm = await browserUse(browser);
    await pictures(PICTURES);
    const grownMb = await grownSince(browser, warm);

    /* clicks as the mouse gives them, COM1's fraction up: each one a new picture;
       the next once the page has shown the last one's */
    const clicks = async (count) => {
      for (let i = 0; i < count; i++) {
        const seq = await browser.evaluate("window.morvaltine.lastSeq");
        await browser.click(60, 20);
        await browser.evaluate(until(`window.morvaltine.lastSeq > ${seq} && !window.morvaltine.state.held`));
      }
    };
    await clicks(WARM_UP_PICTURES);
    await browser.evaluate("gc()");
    await new Promise((r) => setTimeout(r, 1000));
    const clicksWarm = await browserUse(browser);
    await clicks(CLICKS);
    const clicksGrownMb = await grownSince(browser, clicksWarm);

    /* a burst of clicks and typing, then the page left alone, against the same
       browser with a blank page */
    for (let i = 0; i < 20; i++) {
      await browser.click(i % 2 ? 60 : 25, i % 2 ? 20 : 95);
      if (i % 5 === 0) await browser.type("var-81", String(100 + i));
    }
    await new Promise((r) => setTimeout(r, AFTER_INPUT_SECONDS * 1000));
    const afterInput = await cpuOver(browser);
    await browser.navigate("about:blank");
    await new Promise((r) => setTimeout(r, AFTER_INPUT_SECONDS * 1000));
    const blank = await cpuOver(browser);
    return { idlePercent, grownMb, clicksGrownMb, afterInputPercent: afterInput - blank };
  } finally {
    await browser.close();
  }
}

/* The memory the browser gained since `from`, in MB, its garbage collected: the least
   of three looks a second apart (the allocator hands freed memory back in its own
   time, which is not memory kept). */
async function grownSince(browser, from) {
  await new Promise((r) => setTimeout(r, 5000));
  let least = Infinity;
  for (let i = 0; i < 3; i++) {
    await browser.evaluate("gc()");
    await new Promise((r) => setTimeout(r, i === 0 ? 3000 : 1000));
    least = Math.min(least, (await browserUse(browser)).own);
  }
  return (least - from.own) / (1024 * 1024);
}
/* The browser's share of a core, in percent: the quietest of QUIET_WINDOWS windows of
   QUIET_SECONDS (what else runs on the machine only ever adds to a window). */
const QUIET_WINDOWS = 3, QUIET_SECONDS = 4;
async function cpuOver(browser) {
  let least = Infinity;
  for (let i = 0; i < QUIET_WINDOWS; i++) {
    const before = await browserUse(browser), t0 = Date.now();
    await new Promise((r) => setTimeout(r, QUIET_SECONDS * 1000));
    const after = await browserUse(browser);
    least = Math.min(least, ((after.cpu - before.cpu) / ((Date.now() - t0) / 1000)) * 100);
  }
  return least;
}

/* Milliseconds from a 6,000-line scenario loaded in the page to its end. */
async function measureScenario(url) {
  const browser = await plainBrowser(url);
  try {
    const ready = "!!(window.morvaltine?.ready && window.morvaltine.shownFrame === window.morvaltine.state?.frame)";
    if (!(await browser.evaluate(until(ready)))) throw new Error("the page did not start");
    return await browser.evaluate(`(async () => {
      let text = "";
      for (let i = 0; i < ${SCENARIO_LINES / 2}; i++) text += "set 81 " + (i % 360) + "\\nframe\\n";
      const m = window.morvaltine, t0 = performance.now();
      const r = await m.backend.loadScenario(text, "long.scn");
      if (r.error) throw new Error(r.error);
      while (!(m.state.scenario && m.state.scenario.state === "done")) await new Promise((r) => setTimeout(r, 5));
      return performance.now() - t0;
    })()`);
  } finally {
    await browser.close();
  }
}

async function measureBackEnds() {
  const out = [];
  const served = await startServe(path.join(path.dirname(perf), "morvaltine-bench"));
  try {
    const ends = [["static page", pathToFileURL(path.resolve(page_file)).href], ["served page", served.url]];
    /* both back ends at once, each in a browser of its own whose processes alone are
       counted: most of their minutes are clicks paced by the gauge's frames and
       waits for the collector, which the other browser does not lengthen */
    const settled = await Promise.allSettled(ends.map(([, url]) => measurePage(url)));
    const failed = settled.find((s) => s.status === "rejected");
    if (failed) throw failed.reason; /* once both browsers are closed */
    const measured = settled.map((s) => s.value);
    for (const [i, [name, url]] of ends.entries()) {
      const m = measured[i];
      out.push(`page memory after ${PICTURES} pictures (${name}): +${Math.max(0, m.grownMb).toFixed(0)} MB`);
      out.push(`page memory after ${CLICKS} clicks (${name}): +${Math.max(0, m.clicksGrownMb).toFixed(0)} MB ` +
               "(goal: at most +16 MB)");
      out.push(`page idle (${name}): ${m.idlePercent.toFixed(2)} % of a core`);
      out.push(`page idle after input (${name}): ${m.afterInputPercent.toFixed(2)} % of a core above a blank page ` +
               "(goal: at most 0.5 %)");
      out.push(`page scenario of ${SCENARIO_LINES} lines (${name}): ${(await measureScenario(url)).toFixed(0)} ms ` +
               "(goal: at most 2000 ms)");
    }
  } finally {
    served.child.removeAllListeners("exit");
    served.child.kill("SIGINT");
  }
  return out;
}

const native = await runNative();
const m = /^frame and render: (\d+) ns$/m.exec(native.out);
if (!m) {
  console.error("web_perf: morvaltine-perf printed no frame and render figure");
  process.exit(1);
}
const web_ns = await measureWeb();
console.log(`web frame and render: ${(web_ns / Number(m[1])).toFixed(2)}x native`);
console.log(`page screen view: ${(await measureScreenView()).toFixed(1)} frames a second (goal 18)`);
for (const line of await measureBackEnds()) console.log(line);
process.exit(native.code ?? 1);
