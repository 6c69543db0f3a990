// The aircraft panel on the simulator's screen, in the static page: a panel.cfg
// with another gauge module of our interface (the tests' Second.gau, read as data)
// chosen; the screen sizes offered; each window placed as `panel --screen --json`
// places it and the screen drawn pixel for pixel as `panel --screen --png` draws it,
// the other gauge from its own bitmap; a hidden window opened by its toggle; a
// click on the gauge in the radio window reaching it through both scalings.
// Screenshots at desktop and phone size go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { assertSamePicture, bench, decodePng, launch, output, root, settled, staticUrl, waitFor } from "./support.mjs";

const second = path.join(root, "build/native-asan/tests/bench/panelcfg/Second.gau");
const keyEvents = (s, id) => s.log.filter((e) => e.text.startsWith("key event " + id)).length;
const cfgText = [
  "[Window Titles]", "Window00=Main", "Window01=Radios", "Window02=GPS",
  "[Window00]", "size_mm=1024,400", "window_pos=0.0,0.47",
  "gauge00=Second!Clock, 40, 60, 120", "gauge01=Morvaltine!Morvaltine, 600, 20, 209, 183",
  "[Window01]", "size_mm=418,366", "window_size_ratio=0.6", "position=2", "gauge00=Morvaltine!Morvaltine, 0, 0",
  "[Window02]", "size_mm=300,200", "visible=0", "gauge00=Second!Offset, 0, 0, 300, 200", "",
].join("\r\n");

describe("the screen view of the static page", () => {
  let browser, page, dir;
  const pageErrors = [];
  const cfg = () => path.join(dir, "panel.cfg");
  /* `panel --screen` of the fixture: its JSON, or its picture */
  const benchJson = (args) => JSON.parse(execFileSync(bench, ["panel", cfg(), "--gauges", dir, "--screen", ...args, "--json"], { encoding: "utf8" }));
  function benchScreen(args) {
    const file = path.join(dir, "screen.png");
    execFileSync(bench, ["panel", cfg(), "--gauges", dir, ...args, "--png", file], { stdio: "ignore" });
    return decodePng(fs.readFileSync(file));
  }
  async function drawn() {
    const r = await page.evaluate(() => {
      const v = window.morvaltinePanel, c = document.getElementById("panel-screen-view");
      let s = "";
      for (let i = 0; i < v.screenPicture.length; i += 0x8000) s += String.fromCharCode.apply(null, v.screenPicture.subarray(i, i + 0x8000));
      return { w: c.width, h: c.height, data: btoa(s) };
    });
    return { width: r.w, height: r.h, rgba: Buffer.from(r.data, "base64") };
  }

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-screen-"));
    fs.writeFileSync(cfg(), cfgText);
    fs.copyFileSync(second, path.join(dir, "Second.gau"));
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on("pageerror", (e) => pageErrors.push(String(e)));
    page.on("console", (m) => { if (m.type() === "error") pageErrors.push(m.text()); });
    await page.goto(staticUrl);
    await settled(page);
    await page.locator("#panel-files").setInputFiles([cfg(), path.join(dir, "Second.gau")]);
    await page.waitForFunction(() => window.morvaltinePanel.screenDrawn > 0);
  });
  after(async () => {
    await browser?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it("offers the screen sizes and places each window as panel --screen does", async () => {
    assert.deepEqual(await page.locator("#panel-screen option").allInnerTexts(),
                     ["800 × 600", "1024 × 768", "1280 × 1024", "1600 × 1200", "1920 × 1080"]);
    assert.equal(await page.locator("#panel-screen").inputValue(), "1024x768");
    const layout = await page.evaluate(() => window.morvaltinePanel.screen);
    /* the same JSON as the command line's */
    assert.deepEqual(layout.windows, benchJson([]).screen.windows);
    assert.deepEqual(layout.size, benchJson([]).screen.size);
    const clock = (await page.evaluate(() => window.morvaltinePanel.panel.windows[0].gauges[0].picture));
    assert.deepEqual(clock, { kind: "own", size: [20, 12], from: "BITMAP 0x3000" });
  });

  it("draws the screen pixel for pixel as panel --screen --png", async () => {
    assertSamePicture(await drawn(), benchScreen(["--screen"]), "the 1024 x 768 screen");
    await page.locator("#panel-screen-view").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(output, "panel-screen-desktop.png") });
  });

  it("opens a hidden window by its toggle, and draws other sizes", async () => {
    const toggle = page.locator("#panel-screen-hidden input[data-window='2']");
    assert.deepEqual((await page.locator("#panel-screen-hidden label").allInnerTexts()).map((t) => t.trim()), ["Window02 GPS"]);
    assert.equal(await toggle.isChecked(), false);
    const drawings = await page.evaluate(() => window.morvaltinePanel.screenDrawn);
    await toggle.check();
    await page.waitForFunction((n) => window.morvaltinePanel.screenDrawn > n, drawings);
    assert.equal((await page.evaluate(() => window.morvaltinePanel.screen.windows.find((w) => w.number === 2))).shown, true);
    assertSamePicture(await drawn(), benchScreen(["--screen", "--show", "2"]), "Window02 opened");
    await page.locator("#panel-screen").selectOption("1280x1024");
    await page.waitForFunction(() => document.getElementById("panel-screen-view").width === 1280);
    assertSamePicture(await drawn(), benchScreen(["--screen", "1280,1024", "--show", "2"]), "1280 x 1024");
    await toggle.uncheck();
    await page.locator("#panel-screen").selectOption("1024x768");
    await page.waitForFunction(() => document.getElementById("panel-screen-view").width === 1024 &&
                                     !window.morvaltinePanel.screen.windows.find((w) => w.number === 2).shown);
  });

  it("a click on the gauge on the screen reaches it through both scalings", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    /* Window01, 0.6 of its size at (773, 0): the gauge's (12, 13), COM1 up, is screen (780, 8) */
    await page.locator("#panel-screen-view").scrollIntoViewIfNeeded();
    const box = await page.locator("#panel-screen-view").boundingBox();
    const x = box.x + 780.5 * box.width / 1024, y = box.y + 8.5 * box.height / 768;
    await page.mouse.move(x, y);
    assert.equal(await page.locator("#panel-screen-view").evaluate((c) => c.style.cursor), "n-resize");
    await page.mouse.down();
    await page.mouse.up();
    await waitFor(page, (s) => keyEvents(s, "0x10065") === keyEvents(before, "0x10065") + 1, "COM1 tuned up on the screen");
    assert.deepEqual(pageErrors, []);
  });

  it("fits a phone's width", async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator("#panel-screen-view").scrollIntoViewIfNeeded();
    const box = await page.locator("#panel-screen-view").boundingBox();
    assert.ok(box.width <= 390, `the screen view is ${box.width} wide`);
    await page.screenshot({ path: path.join(output, "panel-screen-phone.png") });
  });
});

describe("an aircraft's folder dropped on the static page", () => {
  let browser, page;
  before(async () => {
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(staticUrl);
    await settled(page);
  });
  after(async () => { await browser?.close(); });

  it("offers its panel folders with their titles in select#panel-variant and draws the one chosen", async () => {
    const files = {
      "Twin/aircraft.cfg": "[fltsim.0]\r\ntitle=Twin VFR\r\npanel=\r\n[fltsim.1]\r\ntitle=Twin IFR\r\npanel=IFR\r\n[fltsim.2]\r\ntitle=Twin IFR floats\r\npanel=ifr\r\n",
      "Twin/panel/panel.cfg": "[Window Titles]\r\nWindow00=VFR main\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Morvaltine!Morvaltine, 0, 0\r\n",
      "Twin/PANEL.IFR/panel.cfg": "[Window Titles]\r\nWindow00=IFR main\r\n[Window00]\r\nsize_mm=800,600\r\ngauge00=Morvaltine!Morvaltine, 10, 10\r\n",
    };
    const title = () => page.evaluate(() => window.morvaltinePanel.panel.windows[0].title);
    await page.evaluate((files) => window.morvaltinePanel.load(
      Object.entries(files).map(([path, text]) => ({ path, file: new File([text], path.slice(path.lastIndexOf("/") + 1)) }))), files);
    await page.waitForFunction(() => window.morvaltinePanel.panel && window.morvaltinePanel.screenDrawn > 0);
    assert.equal(await page.locator("#panel-variant-label").isVisible(), true);
    assert.deepEqual(await page.locator("#panel-variant option").allInnerTexts(),
                     ["panel (Twin VFR)", "panel.IFR (Twin IFR, Twin IFR floats)"]);
    assert.equal(await title(), "VFR main");
    await page.locator("#panel-variant").selectOption("panel.IFR");
    await page.waitForFunction(() => window.morvaltinePanel.panel && window.morvaltinePanel.panel.windows[0].title === "IFR main");
    assert.equal(await page.evaluate(() => window.morvaltinePanel.screen.windows[0].w), 1024);
  });
});
