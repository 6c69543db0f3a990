// The aircraft panel's view on both back ends, the static page from file:// and the
// page of `serve` (its own copy of the WebAssembly core): the demo panel's files
// chosen, the chosen window's diagnostics listed first, the window drawn pixel for
// pixel as `panel --png` draws it, a click or a right click within a window pixel
// reaching the gauge's point that `panel --click` names, through the gauge's own
// path (pending while paused, a refusal said), the gauge dragged and resized in edit
// mode, drawn where the edited file puts it, and the edited panel.cfg downloaded with
// every other byte as it was; in a window without it, the gauge placed by the button
// and moved and resized with the keyboard, the line shown always the chosen window's.
// Screenshots at desktop and phone size go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { assertSamePicture, bench, clickAt, decodePng, launch, openPage, output, pageOn, presses, root, settled, stopBench, waitFor, panelPicture as drawn } from "./support.mjs";

const demo = path.join(root, "tests/bench/panelcfg/fixture/SIM/Aircraft/Demo/panel");
const files = ["panel.cfg", "main.bmp", "radio.bmp"].map((f) => path.join(demo, f));
const keyEvents = (s, id) => s.log.filter((e) => e.text.startsWith("key event " + id)).length;

/* `panel` on a panel.cfg: its output (the demo panel has errors by design: exit 1) */
function benchOutput(cfg, args) {
  try {
    return execFileSync(bench, ["panel", cfg, ...args], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch (e) {
    if (e.status !== 1) throw e;
    return e.stdout;
  }
}
function benchPanel(args, cfg = path.join(demo, "panel.cfg")) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-panel-"));
  try {
    const file = path.join(dir, "window.png");
    benchOutput(cfg, [...args, "--png", file]);
    return decodePng(fs.readFileSync(file));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
/* the gauge's point that `panel --click X,Y` finds for a window point of the demo panel */
function benchGaugePoint(x, y) {
  const m = /click \(\d+, \d+\) of Window\d+: line \d+ at \((\d+), (\d+)\) of the gauge/.exec(benchOutput(path.join(demo, "panel.cfg"), ["--click", `${x},${y}`]));
  assert.ok(m, "panel --click names the gauge's point");
  return { x: Number(m[1]), y: Number(m[2]) };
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

  it("lists the chosen window's diagnostics, then the file's, and draws the window as panel --png does", async () => {
    await loadDemo(page);
    const all = await page.evaluate(() => window.morvaltinePanel.panel.diagnostics);
    const text = (d) => (d.line ? d.line + ": " : "") + d.severity + ": " + d.message + (d.code ? " [" + d.code + "]" : "");
    const items = () => page.locator("#panel-diagnostics button.diag").allInnerTexts();
    /* the demo file: [Window00] on lines 7 to 20; the broken header on 28 is the file's ([VCockpit01] on 33 to 36
       its sheet's), and so is the gap in [Window Titles] on line 5, whose fix-it renumbers titles and sections */
    const inWindow00 = all.filter((d) => d.line >= 7 && d.line <= 20);
    const fileWide = all.filter((d) => d.line === 0 || d.line === 5 || d.line === 28);
    assert.ok(inWindow00.every((d) => d.window === 0) && fileWide.every((d) => d.window === null), "each says its window");
    assert.ok(inWindow00.length > 3 && fileWide.length >= 2 &&
              all.filter((d) => d.line >= 33).every((d) => d.window === 1001), "the sheet's own");
    assert.deepEqual(await items(), [...inWindow00, ...fileWide].map(text));
    assert.ok(all.some((d) => d.line === 26), "Window01's own are not listed");
    await page.locator("#panel-diagnostics-all").check();
    assert.deepEqual(await items(), all.map(text), "all of them, in the file's order");
    await page.locator("#panel-notes").uncheck();
    assert.deepEqual(await items(), all.filter((d) => d.severity !== "note").map(text), "the notes hidden");
    await page.locator("#panel-notes").check();
    await page.locator("#panel-diagnostics-all").uncheck();
    const options = await page.locator("#panel-window option").allInnerTexts();
    assert.deepEqual(options.map((o) => o.replace(/ \(never shown.*\)$/, "")), ["Window00 Main panel", "Window01 Radio stack (r\u00e9glage)", "Window03 GPS",
                                                                                   "VCockpit01 $VC01"]);
    assertSamePicture(await drawn(page), benchPanel([]), "Window00");
    await page.screenshot({ path: path.join(output, `panel-view-desktop${tag}.png`), fullPage: true });
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assertSamePicture(await drawn(page), benchPanel(["--window", "1"]), "Window01");
    assert.deepEqual((await items()).slice(0, 1), all.filter((d) => d.line >= 21 && d.line <= 27).slice(0, 1).map(text), "Window01's own first");
    await page.locator("#panel-window").selectOption("3");
    await page.waitForFunction(() => /Window03 has no size/.test(document.getElementById("panel-status").textContent));
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
  });

  it("choosing a diagnostic scrolls its window into view with its gauge marked", async () => {
    await page.locator("#panel-diagnostics-all").check();
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.locator("#panel-diagnostics button.diag", { hasText: /^26: error: gauge00: the module has no gauge Radio/ }).click();
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    assert.equal(await page.locator("#panel-highlight").isVisible(), true);
    const box = await page.locator("#panel-highlight").boundingBox(), inner = await page.evaluate(() => window.innerHeight);
    /* (within a pixel: the page scrolls by whole pixels) */
    assert.ok(box.y > -1 && box.y + box.height < inner + 1, `the marked gauge in view: ${JSON.stringify(box)}`);
    await page.locator("#panel-diagnostics-all").uncheck();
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

  it("a press anywhere in a window pixel is that pixel's, left or right, as panel --click finds it", async () => {
    /* three CSS pixels a window unit: a press near a pixel's far edge is still the pixel */
    await page.locator("#panel-view").evaluate((c) => Object.assign(c.style, { maxWidth: "none", width: c.width * 3 + "px" }));
    const box = await page.locator("#panel-view").boundingBox();
    const within = (x, y) => ({ x: box.x + x * 3 + 2.5, y: box.y + y * 3 + 2.5 });
    for (const [x, y, button] of [[212, 160, "left"], [213, 161, "right"]]) {
      const g = benchGaugePoint(x, y), before = await page.evaluate(() => window.morvaltine.state);
      const p = within(x, y);
      await page.mouse.click(p.x, p.y, { button });
      await waitFor(page, (s) => presses(s, g.x, g.y, button) === presses(before, g.x, g.y, button) + 1,
                    `a ${button} press at the gauge's ${g.x},${g.y}`);
      await settled(page);
    }
    await page.locator("#panel-view").evaluate((c) => Object.assign(c.style, { maxWidth: "", width: "" }));
  });

  it("a press on the window goes the gauge's way: pending while paused, a refusal said", async () => {
    const p = await onWindow(page, 212, 160);
    await page.locator("#pause").click();
    await page.waitForFunction(() => window.morvaltine.paused);
    await page.mouse.click(p.x, p.y);
    await page.waitForFunction(() => /^paused: 1 input pending/.test(document.getElementById("status").textContent));
    await page.locator("#pause").click();
    await page.waitForFunction(() => !window.morvaltine.paused);
    await settled(page);
    await page.evaluate(() => {
      const b = window.morvaltine.backend;
      b.realPress = b.press;
      b.press = () => Promise.resolve("refused for the test");
    });
    await page.mouse.click(p.x, p.y);
    await page.waitForFunction(() => /press: refused for the test/.test(document.getElementById("alert").textContent));
    await page.evaluate(() => { const b = window.morvaltine.backend; b.press = b.realPress; });
    await settled(page);
  });

  it("edit mode drags and resizes the gauge, and the download is the edited file", async () => {
    const stretched = page.locator("#panel-diagnostics button.diag", { hasText: /^17: warning: gauge03: 418 x 300 makes Morvaltine/ });
    assert.equal(await stretched.count(), 1);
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
    /* the list is of the file as it now stands: in its own shape, the gauge is not stretched */
    assert.equal(await stretched.count(), 0);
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
    /* drawn where the edited file puts it: as a fresh view of the window draws it, the
       session paused (the gauge's picture held) ... */
    await page.locator("#pause").click();
    await page.waitForFunction(() => window.morvaltine.paused);
    await settled(page);
    await page.waitForFunction(() => window.morvaltinePanel.frame === window.morvaltine.shownFrame);
    const afterDrag = await drawn(page);
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    assertSamePicture(afterDrag, await drawn(page), "Window00 after the drag, against a fresh view of it");
    await page.locator("#pause").click();
    await page.waitForFunction(() => !window.morvaltine.paused);
    /* ... and in the page's own session, as panel --png draws the edited file */
    if (!served) {
      const edited = path.join(path.dirname(await download.path()), "panel.cfg");
      fs.copyFileSync(await download.path(), edited);
      for (const f of files.slice(1)) fs.copyFileSync(f, path.join(path.dirname(edited), path.basename(f)));
      await page.locator("#reset").click();
      await page.waitForFunction(() => window.morvaltine.shownFrame < 20);
      await settled(page);
      await page.waitForFunction(() => window.morvaltinePanel.frame === window.morvaltine.shownFrame);
      assertSamePicture(await drawn(page), benchPanel([], edited), "Window00 after the drag");
    }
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
  let browser, page, server, dir, pageErrors;
  const line = () => page.locator("#panel-line").textContent();
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-two-"));
    fs.writeFileSync(path.join(dir, "panel.cfg"), twoWindows);
    ({ browser, page, server, errors: pageErrors } = await pageOn(served));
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
      /* down grows and up shrinks, as right and left do: 410 x 359.0, then 409 again */
      ["Alt+ArrowDown", "1, 9, 410, 359"],
      ["Alt+ArrowUp", "1, 9, 409, 358"],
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
