// What the browser tests share: the system Chromium through playwright-core, the
// native bench (its `serve`, and `frame --png` as the reference picture), PNG files
// decoded exactly, and the page's canvas#panel read back as RGBA.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import zlib from "node:zlib";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");
export const bench = process.env.MORVALTINE_BENCH ?? path.join(root, "build/native/bin/morvaltine-bench");
export const staticPage = process.env.MORVALTINE_WEB_PAGE ?? path.join(root, "build/web/index.html");
export const staticUrl = pathToFileURL(staticPage).href;
export const output = path.join(here, "output");
export const W = 418, H = 366;

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

export function launch() {
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: chromiumPath(), headless: true, args });
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/* `serve` on the port, resolved once it says where it listens; `module` a module file
   of its own, `watch` to load it again when it changes, `program` another bench (the
   sanitizer build, for the tests' own modules built with it). */
export function startBench(port, { module, watch, program = bench } = {}) {
  const args = [...(module ? ["--module", module] : []), "serve", "--bind", "127.0.0.1", "--port", String(port),
                ...(watch ? ["--watch"] : [])];
  const child = spawn(program, args, {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let seen = "";
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the bench did not start: " + seen)), 15000);
    const look = (chunk) => {
      seen += chunk;
      if (seen.includes("Morvaltine preview: http://")) {
        clearTimeout(timer);
        resolve(child);
      }
    };
    child.stdout.on("data", look);
    child.stderr.on("data", (c) => (seen += c));
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the bench exited (${code}): ${seen}`));
    });
  });
}

/* The page of a back end: the static file, or a `serve` of its own on a free port
   (stopped with stopBench). */
export async function openPage(served) {
  if (!served) return { url: staticUrl, server: null };
  const port = await freePort();
  return { url: `http://127.0.0.1:${port}/`, server: await startBench(port) };
}

/* A browser on the page of a back end, its errors and console errors collected:
   { browser, page, server, errors }; the browser closed and the server stopped by
   the caller. */
export async function pageOn(served, contextOptions = {}) {
  const { url, server } = await openPage(served);
  const browser = await launch();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true, ...contextOptions });
  const page = await context.newPage(), errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(url);
  return { browser, page, server, errors };
}

export async function stopBench(child) {
  if (!child || child.exitCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGINT");
  await exited;
}

/* A PNG as 8-bit RGBA, every filter type undone: the bench's pictures, byte for byte. */
/* A 24-bit bitmap of w x h, bottom-up as bitmaps are, of one colour [r, g, b]
   (black where none is given), or of colour(x, y) for each pixel. */
export function bmp(w, h, colour = [0, 0, 0]) {
  const at = typeof colour === "function" ? colour : () => colour;
  const row = (w * 3 + 3) & ~3, size = 54 + row * h, out = Buffer.alloc(size);
  out.write("BM", 0);
  out.writeUInt32LE(size, 2);
  out.writeUInt32LE(54, 10);
  out.writeUInt32LE(40, 14);
  out.writeInt32LE(w, 18);
  out.writeInt32LE(h, 22);
  out.writeUInt16LE(1, 26);
  out.writeUInt16LE(24, 28);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const [r, g, b] = at(x, y);
      out.set([b, g, r], 54 + y * row + x * 3);
    }
  return out;
}

export function decodePng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n", "a PNG signature");
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < bytes.length) {
    const n = bytes.readUInt32BE(pos), type = bytes.subarray(pos + 4, pos + 8).toString("latin1");
    const data = bytes.subarray(pos + 8, pos + 8 + n);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([data[8], data[9], data[12]], [8, 6, 0], "8-bit RGBA, not interlaced");
    } else if (type === "IDAT") {
      idat.push(data);
    }
    pos += 12 + n;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 4, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, rgba: out };
}

/* `morvaltine-bench frame ARGS --png` as RGBA. */
export function benchFrame(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-frame-"));
  try {
    const file = path.join(dir, "frame.png");
    execFileSync(bench, ["frame", ...args, "--png", file], { stdio: ["ignore", "ignore", "pipe"] });
    return decodePng(fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/* canvas#panel as it stands, RGBA. */
export async function canvasPixels(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById("panel");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, data: btoa(s) };
  });
  return { width: b64.w, height: b64.h, rgba: Buffer.from(b64.data, "base64") };
}

/* Size first, then every channel exactly; a mismatch names the first differing pixel. */
export function assertSamePicture(actual, expected, what) {
  assert.deepEqual([actual.width, actual.height], [expected.width, expected.height], `${what}: size`);
  if (actual.rgba.equals(expected.rgba)) return;
  let differing = 0, first = -1;
  for (let i = 0; i < actual.rgba.length; i += 4)
    if (actual.rgba.readUInt32BE(i) !== expected.rgba.readUInt32BE(i)) {
      differing++;
      if (first < 0) first = i / 4;
    }
  const at = (img) => Array.from(img.rgba.subarray(first * 4, first * 4 + 4)).join(",");
  assert.fail(`${what}: ${differing} pixels differ, the first at (${first % actual.width}, ` +
              `${Math.floor(first / actual.width)}): page ${at(actual)}, bench ${at(expected)}`);
}

/* Polls until `pred(state)` holds; the state is what the page last received. */
export async function waitFor(page, pred, what, timeout = 8000) {
  const end = Date.now() + timeout;
  let state;
  while (Date.now() < end) {
    state = await page.evaluate(() => window.morvaltine.state);
    if (state && pred(state)) return state;
    await page.waitForTimeout(30);
  }
  assert.fail(`${what}: not seen; last state ${JSON.stringify(state)?.slice(0, 400)}`);
}

/* Until the canvas shows the newest picture the page was told of, and nothing is held. */
export async function settled(page) {
  await page.waitForFunction(() => {
    const m = window.morvaltine;
    return m.ready && m.state && !m.state.held && m.shownFrame === m.state.frame;
  }, null, { timeout: 8000 });
}

/* The viewport position of gauge pixel (x, y)'s centre. */
export async function at(page, x, y) {
  const box = await page.locator("#panel").boundingBox();
  const sx = box.width / W, sy = box.height / H;
  return { x: box.x + (x + 0.5) * sx, y: box.y + (y + 0.5) * sy };
}

export async function clickAt(page, x, y, button = "left") {
  const p = await at(page, x, y);
  await page.mouse.click(p.x, p.y, { button });
}

export const text = (state, id) => state.variables.find((v) => v.id === id).text;
export const value = (state, id) => state.variables.find((v) => v.id === id).value;
export const count = (haystack, needle) => haystack.split(needle).length - 1;
export const presses = (state, x, y, button = "left") =>
  state.log.filter((e) => e.text.startsWith(`press ${button} at ${x},${y}:`)).length;

/* WCAG's contrast ratio of two "rgb(r, g, b)" colours. */
export function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/* The panel view's picture as the page drew it: its size and RGBA bytes. */
export async function panelPicture(page) {
  const r = await page.evaluate(() => {
    const v = window.morvaltinePanel, c = document.getElementById("panel-view");
    let s = "";
    for (let i = 0; i < v.picture.length; i += 0x8000) s += String.fromCharCode.apply(null, v.picture.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, data: btoa(s) };
  });
  return { width: r.w, height: r.h, rgba: Buffer.from(r.data, "base64") };
}
