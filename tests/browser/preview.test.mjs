// The live preview in a real browser: the native bench's `serve` on a free port,
// the system Chromium driven by playwright-core, the panel read back as pixels.
// Screenshots of each step go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const bench = process.env.MORVALTINE_BENCH ?? path.resolve(here, "../../build/native/bin/morvaltine-bench");
const output = path.join(here, "output");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function startBench(port) {
  const child = spawn(bench, ["serve", "--bind", "127.0.0.1", "--port", String(port)], {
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

/* Polls until `pred(state)` holds; the state is what the page last received. */
async function waitFor(page, pred, what, timeout = 5000) {
  const end = Date.now() + timeout;
  let state;
  while (Date.now() < end) {
    state = await page.evaluate(() => window.morvaltine.state);
    if (state && pred(state)) return state;
    await page.waitForTimeout(40);
  }
  assert.fail(`${what}: not seen; last state ${JSON.stringify(state)?.slice(0, 400)}`);
}

/* Waits until the picture on the page is the latest frame the server sent. */
async function settled(page) {
  await page.waitForTimeout(150);
  await page.waitForFunction(() => {
    const m = window.morvaltine;
    return m.state && m.shownFrame === m.state.frame && document.getElementById("frame").complete;
  });
}

/* The drawn pixels of a text window, read from the panel image on the page. */
async function region(page, name) {
  return page.evaluate((n) => {
    const t = window.morvaltine.state.texts.find((e) => e.name === n);
    const img = document.getElementById("frame");
    const c = document.createElement("canvas");
    c.width = 418;
    c.height = 366;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    return Array.from(g.getImageData(t.x, t.y, t.w, t.h).data).join(",");
  }, name);
}

const text = (state, id) => state.variables.find((v) => v.id === id).text;
const value = (state, id) => state.variables.find((v) => v.id === id).value;
const logText = (page) => page.locator("#log").innerText();
const count = (haystack, needle) => haystack.split(needle).length - 1;

describe("the live preview", () => {
  let server, browser, page, origin;

  async function at(x, y) {
    const box = await page.locator("#panel").boundingBox();
    const scale = box.width / 418;
    return { x: box.x + (x + 0.5) * scale, y: box.y + (y + 0.5) * scale };
  }
  async function clickAt(x, y, button = "left") {
    const p = await at(x, y);
    await page.mouse.click(p.x, p.y, { button });
  }
  const shot = (name) => page.screenshot({ path: path.join(output, name), fullPage: true });

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    const port = await freePort();
    server = await startBench(port);
    origin = `http://127.0.0.1:${port}`;
    const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args });
    page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on("pageerror", (e) => console.error("page error:", e));
    await page.goto(origin + "/");
    await waitFor(page, (s) => s.frame >= 1, "the first frame");
    await settled(page);
    await shot("01-open.png");
  });

  after(async () => {
    await browser?.close();
    if (server) {
      const exited = new Promise((r) => server.once("exit", r));
      server.kill("SIGINT");
      await exited;
    }
  });

  it("shows the host's cursors over the mouse areas", async () => {
    const cursorAt = (x, y) =>
      page.evaluate(async ([cx, cy]) => getComputedStyle(document.elementFromPoint(cx, cy)).cursor, [x, y]);
    for (const [x, y, cursor] of [[25, 22, "n-resize"], [25, 50, "s-resize"], [28, 96, "pointer"], [358, 339, "pointer"]]) {
      const p = await at(x, y);
      assert.equal(await cursorAt(p.x, p.y), cursor, `cursor at ${x},${y}`);
    }
  });

  it("a click on COM1's upper left knob area tunes the standby and logs 0x10065", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    const pixels = await region(page, "com1_standby_text");
    await clickAt(25, 22);
    await waitFor(page, (s) => s.log.some((e) => e.text.includes("key event 0x10065")), "key event 0x10065");
    assert.match(await logText(page), /key event 0x10065/);
    const s = await waitFor(page, (st) => text(st, 617) !== text(before, 617), "the standby tuned");
    assert.equal(text(s, 23), text(before, 23), "the active frequency stays");
    await settled(page);
    assert.notEqual(await region(page, "com1_standby_text"), pixels, "the standby window redrawn");
    await shot("02-com1-knob.png");
  });

  it("STBY exchanges COM1's active and standby frequencies", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    const active = await region(page, "com1_active_text");
    await clickAt(28, 96);
    const s = await waitFor(page, (st) => text(st, 23) === text(before, 617) && text(st, 617) === text(before, 23),
                            "the exchange");
    assert.notEqual(text(s, 23), text(before, 23));
    await settled(page);
    assert.notEqual(await region(page, "com1_active_text"), active);
    assert.match(await logText(page), /key event 0x10344/);
    await shot("03-com1-stby.png");
  });

  it("the power switch covers the display and asks for the click sound", async () => {
    const active = await region(page, "com1_active_text");
    const sounds = await page.evaluate(() => window.morvaltine.soundsPlayed);
    await clickAt(358, 339);
    await waitFor(page, (s) => s.log.some((e) => e.kind === "sound"), "a sound request");
    assert.match(await logText(page), /sound sound\\click2\.wav/);
    await settled(page);
    assert.notEqual(await region(page, "com1_active_text"), active, "the cover over the readout");
    assert.equal(await page.evaluate(() => window.morvaltine.soundsPlayed), sounds + 1);
    const wav = await page.evaluate(async () => {
      const r = await fetch("/sound/click2.wav");
      return { type: r.headers.get("content-type"), head: new TextDecoder().decode((await r.arrayBuffer()).slice(0, 4)) };
    });
    assert.deepEqual(wav, { type: "audio/wav", head: "RIFF" });
    await shot("04-power-off.png");
    await clickAt(358, 339);
    await waitFor(page, (s) => s.log.filter((e) => e.kind === "sound").length === 2, "the second click");
    await settled(page);
    assert.equal(await region(page, "com1_active_text"), active, "the display back");
  });

  it("the heading variable edited on the page moves the readout", async () => {
    const pixels = await region(page, "hdg_text");
    await page.fill("#var-81", "123");
    await page.press("#var-81", "Enter");
    await waitFor(page, (s) => value(s, 81) === 123, "heading 123");
    const s = await waitFor(page, (st) => st.texts.find((t) => t.name === "hdg_text").text.includes("123"),
                            "the readout text");
    assert.ok(s);
    await settled(page);
    assert.notEqual(await region(page, "hdg_text"), pixels);
    await shot("05-heading.png");
  });

  it("a bad frequency is refused with its reason and changes nothing", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    await page.fill("#var-617", "99.99");
    await page.press("#var-617", "Enter");
    await page.waitForFunction(() => window.morvaltine.errors.length > 0);
    assert.match(await page.evaluate(() => window.morvaltine.errors.at(-1)), /frequency/);
    await page.waitForTimeout(200);
    const s = await page.evaluate(() => window.morvaltine.state);
    assert.equal(text(s, 617), text(before, 617));
  });

  it("holding a knob area repeats its step until release", async () => {
    const before = count(await logText(page), "key event 0x10067");
    const start = await page.evaluate(() => window.morvaltine.state);
    const p = await at(60, 22);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await waitFor(page, (s) => s.held, "held");
    await page.waitForTimeout(1000); /* from the press's arrival: 1 call, then 3 repeats at 18 frames a second */
    await page.mouse.up();
    await waitFor(page, (s) => !s.held, "released");
    await page.waitForTimeout(300);
    const steps = count(await logText(page), "key event 0x10067") - before;
    assert.ok(steps >= 3, `${steps} steps in about a second`);
    await page.waitForTimeout(500);
    assert.equal(count(await logText(page), "key event 0x10067") - before, steps, "no steps after release");
    const s = await page.evaluate(() => window.morvaltine.state);
    assert.notEqual(text(s, 617), text(start, 617));
    await settled(page);
    await shot("06-hold.png");
  });

  it("the right button reaches the hit test without a context menu", async () => {
    await clickAt(25, 22, "right");
    await waitFor(page, (s) => s.log.some((e) => e.text.startsWith("press right at 25,22")), "the right press");
    assert.match(await logText(page), /press right at 25,22: area 10 .*not called/);
  });

  it("the overlay shows the mouse areas and the zoom doubles the picture crisply", async () => {
    const frame = await page.evaluate(() => window.morvaltine.state.frame);
    await page.check("#overlay");
    await waitFor(page, (s) => s.overlay && s.frame > frame, "the overlay drawn");
    await page.check("#zoom");
    const box = await page.locator("#frame").boundingBox();
    assert.equal(Math.round(box.width), 836);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("frame")).imageRendering), "pixelated");
    await settled(page);
    await shot("07-overlay-zoom.png");
    await clickAt(25, 22); /* through the zoom, the same area */
    await waitFor(page, (s) => s.log.filter((e) => e.text.startsWith("press left at 25,22")).length === 2,
                  "the zoomed press");
    await page.uncheck("#overlay");
    await waitFor(page, (s) => !s.overlay, "the overlay off");
  });

  it("takes posts from its own page and refuses another origin", async () => {
    const status = await page.evaluate(async () => {
      const r = await fetch("/api/press", { method: "POST", body: '{"x":1,"y":1}', headers: { Origin: "http://evil" } });
      return r.status;
    });
    /* the browser sets Origin itself, so this one is the page's own and passes */
    assert.equal(status, 202);
    const r = await fetch(origin + "/api/press", { method: "POST", body: '{"x":1,"y":1}', headers: { Origin: "http://evil.example" } });
    assert.equal(r.status, 403);
  });
});
