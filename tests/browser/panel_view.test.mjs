// The panel view on both back ends, the static page from file:// and the page of
// `serve` (its own copy of the WebAssembly core): the demo panel's files chosen,
// its diagnostics listed with their lines, the window drawn pixel for pixel as
// `panel --png` draws it, a click through the scaling reaching the gauge, the gauge
// dragged and resized in edit mode, and the edited panel.cfg downloaded with every
// other byte as it was; in a window without it, the gauge placed by the button and
// moved and resized with the keyboard, the line shown always the chosen window's. Screenshots at desktop and phone size go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  assertSamePicture, bench, clickAt, decodePng, freePort, launch, output, root, settled, startBench, staticUrl, stopBench, waitFor,
} from "./support.mjs";

const demo = path.join(root, "tests/panelcfg/fixture/SIM/Aircraft/Demo/panel");
const files = ["panel.cfg", "main.bmp", "radio.bmp"].map((f) => path.join(demo, f));
const keyEvents = (s, id) => s.log.filter((e) => e.text.startsWith("key event " + id)).length;

function benchPanel(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-panel-"));
  try {
    const file = path.join(dir, "window.png");
    try {
      execFileSync(bench, ["panel", path.join(demo, "panel.cfg"), ...args, "--png", file], { stdio: "ignore" });
    } catch (e) {
      if (e.status !== 1) throw e; /* the demo panel has errors by design */
    }
    return decodePng(fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function drawn(page) {
  const r = await page.evaluate(() => {
    const v = window.morvaltinePanel, c = document.getElementById("panel-view");
    let s = "";
    for (let i = 0; i < v.picture.length; i += 0x8000) s += String.fromCharCode.apply(null, v.picture.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, data: btoa(s) };
  });
  return { width: r.w, height: r.h, rgba: Buffer.from(r.data, "base64") };
}

/* The viewport position of window point (x, y)'s centre. */
async function onWindow(page, x, y) {
  await page.locator("#panel-view").scrollIntoViewIfNeeded();
  const box = await page.locator("#panel-view").boundingBox();
  const w = await page.evaluate(() => document.getElementById("panel-view").width);
  const h = await page.evaluate(() => document.getElementById("panel-view").height);
  return { x: box.x + (x + 0.5) * box.width / w, y: box.y + (y + 0.5) * box.height / h };
}

/* On either back end: the gauge's picture on canvas#panel first, then the panel */
async function loadDemo(page) {
  await settled(page);
  await page.locator("#panel-files").setInputFiles(files);
  await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
}

/* the page of a back end: the static file, or a `serve` of its own on a free port */
async function openPage(served) {
  if (!served) return { url: staticUrl, server: null };
  const port = await freePort();
  return { url: `http://127.0.0.1:${port}/`, server: await startBench(port) };
}

for (const served of [false, true]) describe(`the panel view on the ${served ? "served" : "static"} page`, () => {
  const tag = served ? "-served" : "";
  let browser, context, page, server;
  const pageErrors = [], asked = [];

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    const opened = await openPage(served);
    server = opened.server;
    browser = await launch();
    context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    page = await context.newPage();
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") pageErrors.push(m.text()); });
    page.on("request", (r) => asked.push(new URL(r.url()).pathname));
    await page.goto(opened.url);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("shows nothing new until a panel is loaded", async () => {
    await page.waitForFunction(() => window.morvaltine.ready);
    assert.equal(await page.evaluate(() => window.morvaltine.backend.kind), served ? "serve" : "wasm");
    assert.equal(await page.locator("#panel-view-tools").isHidden(), true);
    assert.equal(await page.locator("#panel-view").isHidden(), true);
    assert.equal(await page.locator("#panel-diagnostics li").count(), 0);
    /* the served page fetches its core only for a panel */
    assert.ok(!asked.includes("/morvaltine-core.js"), asked.join(" "));
  });

  it("lists the diagnostics with their lines and draws the window as panel --png does", async () => {
    await loadDemo(page);
    const items = await page.locator("#panel-diagnostics li").allInnerTexts();
    /* the command's 15 less its note on the Gauges folder, which the page does not see */
    assert.equal(items.length, 14, items.join("\n"));
    assert.match(items[0], /^5: error: Window03 comes after a gap/);
    assert.ok(items.includes("15: error: guage01 is not a key the simulator reads, so this gauge is never loaded; write gauge01"), items.join("\n"));
    const options = await page.locator("#panel-window option").allInnerTexts();
    assert.deepEqual(options, ["Window00 Main panel", "Window01 Radio stack (r\u00e9glage)", "Window03 GPS"]);
    assertSamePicture(await drawn(page), benchPanel([]), "Window00");
    await page.screenshot({ path: path.join(output, `panel-view-desktop${tag}.png`), fullPage: true });
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assertSamePicture(await drawn(page), benchPanel(["--window", "1"]), "Window01");
    await page.locator("#panel-window").selectOption("3");
    await page.waitForFunction(() => /Window03 has no size/.test(document.getElementById("panel-status").textContent));
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
  });

  it("choosing a diagnostic shows its gauge", async () => {
    await page.locator("#panel-diagnostics button", { hasText: "26: error: gauge00: the module has no gauge Radio" }).click();
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assert.equal(await page.locator("#panel-highlight").isVisible(), true);
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
  });

  it("a click on the window reaches the gauge through the scaling", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    /* Window00 holds the gauge at 200, 150 in 418 x 300: window (212, 160) is the gauge's (12, 13), COM1 up */
    const p = await onWindow(page, 212, 160);
    await page.mouse.move(p.x, p.y);
    assert.equal(await page.locator("#panel-view").evaluate((c) => c.style.cursor), "n-resize");
    const drawings = await page.evaluate(() => window.morvaltinePanel.drawn);
    await page.mouse.down();
    await page.mouse.up();
    await waitFor(page, (s) => keyEvents(s, "0x10065") === keyEvents(before, "0x10065") + 1, "COM1 tuned up");
    /* the new standby frequency is drawn into the window */
    await page.waitForFunction((n) => window.morvaltinePanel.drawn > n, drawings);
  });

  it("edit mode drags and resizes the gauge, and the download is the edited file", async () => {
    await page.locator("#panel-edit").check();
    const from = await onWindow(page, 300, 250), to = await onWindow(page, 280, 240);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => /gauge03=Morvaltine!Morvaltine, 180, 140, 418, 300/.test(document.getElementById("panel-line").textContent));
    /* the corner: 418 wide becomes 318, the aspect kept at 318 x 278 */
    const corner = await onWindow(page, 180 + 418 - 3, 140 + 300 - 3), smaller = await onWindow(page, 180 + 318 - 3, 140 + 200);
    await page.mouse.move(corner.x, corner.y);
    await page.mouse.down();
    await page.mouse.move(smaller.x, smaller.y, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => /gauge03=Morvaltine!Morvaltine, 180, 140, 318, 278 \/\/ the radios/.test(document.getElementById("panel-line").textContent));
    const shot = await page.locator("#panel-view-section").screenshot({ path: path.join(output, `panel-view-edit${tag}.png`) });
    assert.ok(shot.length > 0);
    const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
    assert.equal(download.suggestedFilename(), "panel.cfg");
    const got = fs.readFileSync(await download.path()), original = fs.readFileSync(files[0]);
    const was = Buffer.from("gauge03=Morvaltine!Morvaltine, 200, 150, 418, 300 // the radios"),
          now = Buffer.from("gauge03=Morvaltine!Morvaltine, 180, 140, 318, 278 // the radios");
    const at = original.indexOf(was);
    assert.ok(at > 0);
    assert.ok(got.equals(Buffer.concat([original.subarray(0, at), now, original.subarray(at + was.length)])),
              "every other byte as it was");
    await page.locator("#panel-edit").uncheck();
  });

  /* a refused script or WebAssembly compilation (the served page's policy) shows here */
  it("says nothing is wrong in the console", () => {
    assert.deepEqual(pageErrors, []);
  });
});

/* Two windows, the gauge in the first only; the second's gauge numbers have a gap */
const twoWindows = [
  "[Window Titles]", "Window00=Main", "Window01=Radios", "",
  "[Window00]", "size_mm=640,480", "gauge00=Morvaltine!Morvaltine, 10, 20, 418, 366", "",
  "[Window01]", "size_mm=640,480", "gauge00=Other!Clock, 500, 400, 60, 60", "gauge02=Other!Vsi, 560, 400, 60, 60", "",
  "[Default View]", "X=0", "",
].join("\r\n");

for (const served of [false, true]) describe(`placing by button and keyboard, ${served ? "served" : "static"} page`, () => {
  let browser, page, server, dir;
  const pageErrors = [];
  const line = () => page.locator("#panel-line").textContent();
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-two-"));
    fs.writeFileSync(path.join(dir, "panel.cfg"), twoWindows);
    const opened = await openPage(served);
    server = opened.server;
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    page = await context.newPage();
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    await page.goto(opened.url);
    await settled(page);
    await page.locator("#panel-files").setInputFiles([path.join(dir, "panel.cfg")]);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("shows the chosen window's gauge line, and offers the gauge where there is none", async () => {
    await page.locator("#panel-edit").check();
    assert.equal(await line(), "Window00: gauge line 7: Morvaltine!Morvaltine, 10, 20, 418, 366");
    assert.equal(await page.locator("#panel-place").isHidden(), true);
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assert.doesNotMatch(await line(), /Window00|10, 20/);
    await page.locator("#panel-place").click();
    await page.waitForFunction(() => /gauge03=Morvaltine/.test(document.getElementById("panel-line").textContent));
    assert.equal(await line(), "line 13: gauge03=Morvaltine!Morvaltine, 0, 0, 418, 366");
    assert.equal(await page.locator("#panel-place").isHidden(), true);
  });

  it("arrow keys move the gauge, with Alt or Ctrl resize it in its shape", async () => {
    await page.locator("#panel-view").focus();
    const steps = [
      ["ArrowRight", "1, 0, 418, 366"],
      ["Shift+ArrowDown", "1, 10, 418, 366"],
      ["ArrowUp", "1, 9, 418, 366"],
      /* 419 wide: 419 x 366 / 418 = 366.9 high */
      ["Control+ArrowRight", "1, 9, 419, 367"],
      /* 409 wide: 358.1 high */
      ["Alt+Shift+ArrowLeft", "1, 9, 409, 358"],
    ];
    for (const [key, box] of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction((b) => document.getElementById("panel-line").textContent.endsWith(b), box);
    }
    assert.equal(await page.evaluate(() => window.morvaltinePanel.shown), 1, "still the same window");
    const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
    const got = fs.readFileSync(await download.path()).toString("latin1");
    assert.equal(got, twoWindows.replace("60, 60\r\n\r\n[Default", "60, 60\r\ngauge03=Morvaltine!Morvaltine, 1, 9, 409, 358\r\n\r\n[Default"));
  });

  it("shows Window00's line again when it is chosen", async () => {
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    assert.equal(await line(), "Window00: gauge line 7: Morvaltine!Morvaltine, 10, 20, 418, 366");
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assert.equal(await line(), "Window01: gauge line 13: Morvaltine!Morvaltine, 1, 9, 409, 358");
    assert.deepEqual(pageErrors, []);
  });
});

for (const served of [false, true]) describe(`the panel view on a phone, ${served ? "served" : "static"} page`, () => {
  const tag = served ? "-served" : "";
  let browser, page, server;
  before(async () => {
    const opened = await openPage(served);
    server = opened.server;
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    page = await context.newPage();
    await page.goto(opened.url);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("fits the window to the screen and a tap reaches the gauge", async () => {
    await loadDemo(page);
    const box = await page.locator("#panel-view").boundingBox();
    assert.ok(box.width <= 390 && box.width > 300, `canvas ${box.width} wide`);
    await page.locator("#panel-view").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(output, `panel-view-phone${tag}.png`), fullPage: false });
    const before = await page.evaluate(() => window.morvaltine.state);
    const p = await onWindow(page, 212, 160);
    await page.touchscreen.tap(p.x, p.y);
    await waitFor(page, (s) => keyEvents(s, "0x10065") === keyEvents(before, "0x10065") + 1, "COM1 tuned up by a tap");
  });
});

/* A bench built without the wasm preset's core answers 404 for it: the served page
   says where the panel view runs, and the preview goes on as before. */
describe("the served page without the WebAssembly core", () => {
  let browser, page, server;
  before(async () => {
    const opened = await openPage(true);
    server = opened.server;
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.route("**/morvaltine-core.js", (r) => r.fulfill({ status: 404, contentType: "text/plain", body: "not found" }));
    await page.goto(opened.url);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("says the panel view runs in the static page and keeps the preview", async () => {
    await settled(page);
    await page.locator("#panel-files").setInputFiles(files);
    await page.waitForFunction(() => document.getElementById("panel-status").textContent ===
                                     "the panel view runs in the static page (make web)");
    assert.equal(await page.locator("#panel-view").isHidden(), true);
    assert.equal(await page.locator("#panel-view-tools").isHidden(), true);
    const before = await page.evaluate(() => window.morvaltine.state);
    await clickAt(page, 12, 13);
    await waitFor(page, (s) => keyEvents(s, "0x10065") === keyEvents(before, "0x10065") + 1, "COM1 tuned up on the preview");
  });
});
