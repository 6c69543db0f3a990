// Editing every gauge line and window in the static page: a gauge chosen by a click
// and by Tab, moved with the keyboard and dragged by its corner in its picture's
// shape, one removed and one duplicated, a window's size_mm typed and a window added
// with the gauge in it; undo and redo back to the file as loaded; the download after
// the same edits byte for byte what `panel --move`, `--remove` and `--add-window`
// write; a window and a gauge dragged in the screen view, a window moved and resized
// there with the keyboard. Screenshots at desktop and phone size.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { bench, bmp, output, pageOn, settled, stopBench } from "./support.mjs";

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/* UTF-16 with its mark, CRLF, a comment after a gauge's numbers */
const panel = [
  "[Window Titles]", "Window00=Main", "Window01=Radios", "",
  "[Window00]", "size_mm=640,480", "window_pos=0.0,0.0", "gauge00=Other!Clock,  500, 400, 60, 60 // clock", "gauge02=Other!Vsi, 560, 400, 60, 60", "",
  "[Window01]", "size_mm=418,366", "gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366", "",
  "[Default View]", "X=0", "",
].join("\r\n");
const utf16 = (s) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(s, "utf16le")]);

/* `panel` with one edit, writing the file */
function edit(cfg, args) {
  execFileSync(bench, ["panel", cfg, ...args], { stdio: "ignore" });
}
const download = async (page) => {
  const [d] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
  return fs.readFileSync(await d.path());
};

for (const [width, height, tag, served] of [[1280, 800, "", false], [390, 844, "-phone", false], [1280, 800, "-served", true]])
describe(`editing gauges and windows${tag === "-phone" ? " on a phone" : ""}, ${served ? "served" : "static"} page`, () => {
  let browser, page, server, dir, pageErrors;
  const line = () => page.locator("#panel-line").textContent();
  const waitLine = (re) => page.waitForFunction((s) => new RegExp(s).test(document.getElementById("panel-line").textContent), re.source);
  /* a design point of the window shown, on the page */
  async function onWindow(x, y) {
    await page.locator("#panel-view").scrollIntoViewIfNeeded();
    const r = await page.locator("#panel-view").boundingBox(), c = await page.evaluate(() => [document.getElementById("panel-view").width, document.getElementById("panel-view").height]);
    return { x: r.x + (x + 0.5) * r.width / c[0], y: r.y + (y + 0.5) * r.height / c[1] };
  }
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-edit-"));
    fs.writeFileSync(path.join(dir, "panel.cfg"), utf16(panel));
    ({ browser, page, server, errors: pageErrors } = await pageOn(served, { viewport: { width, height } }));
    await settled(page);
    await page.locator("#panel-files").setInputFiles([path.join(dir, "panel.cfg")]);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    await page.locator("#panel-edit").check();
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("chooses a gauge by a click and by Tab, and its numbers show in the form", async () => {
    const p = await onWindow(520, 420);
    await page.mouse.click(p.x, p.y);
    assert.equal(await page.locator("#panel-gauge-key").textContent(), "Window00 gauge00 (line 8): Other!Clock");
    assert.equal(await page.locator("#panel-gauge-x").inputValue(), "500");
    assert.equal(await page.locator("#panel-selection").isVisible(), true);
    await page.keyboard.press("Tab");
    assert.equal(await page.locator("#panel-gauge-key").textContent(), "Window00 gauge02 (line 9): Other!Vsi");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.locator("#panel-gauge-key").textContent(), "Window00 gauge00 (line 8): Other!Clock");
  });

  it("has no axe-core violation with the editing forms shown", async () => {
    assert.equal(await page.locator("#panel-window-form").isVisible(), true);
    await page.evaluate(axeSource);
    /* the aircraft panel's section: the rest of the page is access.test.mjs's, in its own states */
    const violations = await page.evaluate(async () =>
      (await window.axe.run({ include: [["#panel-view-section"]] })).violations.map((v) => ({
        id: v.id, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ") + ": " + n.failureSummary),
      })));
    assert.deepEqual(violations, []);
    await page.locator("#panel-view").focus();
  });

  it("edits as the command line does, byte for byte, and undoes back to the file as loaded", async () => {
    const loaded = await download(page);
    assert.ok(loaded.equals(utf16(panel)));
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Shift+ArrowLeft");
    await page.keyboard.press("ArrowUp");
    await waitLine(/gauge00=Other!Clock, {2}490, 399, 60, 60 \/\/ clock/);
    /* typed in the form: its width and height */
    await page.locator("#panel-gauge-w").fill("80");
    await page.locator("#panel-gauge-h").fill("70");
    await page.locator("#panel-gauge-h").press("Enter");
    await page.locator("#panel-gauge-h").blur();
    await waitLine(/490, 399, 80, 70 \/\/ clock/);
    /* the other gauge removed with the Delete key */
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Delete");
    await waitLine(/removed gauge02=Other!Vsi/);
    /* a window added with the gauge in it */
    await page.locator("#panel-new-title").fill("Radio stack");
    await page.locator("#panel-add-window").click();
    await page.waitForFunction(() => window.morvaltinePanel.shown === 2);
    const got = await download(page);
    const cfg = path.join(dir, "cli", "panel.cfg");
    fs.mkdirSync(path.dirname(cfg), { recursive: true });
    fs.writeFileSync(cfg, utf16(panel));
    edit(cfg, ["--move", "gauge00@0,490,399"]);
    edit(cfg, ["--move", "gauge00@0,490,399,80,70"]);
    edit(cfg, ["--remove", "gauge02@0"]);
    edit(cfg, ["--add-window", "Radio stack", "--with-gauge"]);
    assert.ok(got.equals(fs.readFileSync(cfg)), "the page's download is what the command line wrote:\n" + got.toString("utf16le") + "\n---\n" + fs.readFileSync(cfg).toString("utf16le"));
    await page.locator("#panel-view-section").screenshot({ path: path.join(output, `panel-edit${tag}.png`) });
    /* every edit undone, then one redone */
    for (let i = 0; i < 10 && !(await page.locator("#panel-undo").isDisabled()); i++) await page.locator("#panel-undo").click();
    assert.equal(await page.locator("#panel-undo").isDisabled(), true);
    assert.ok((await download(page)).equals(utf16(panel)), "undone back to the file as loaded");
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Control+Y");
    await page.keyboard.press("Control+Shift+Z");
    await page.keyboard.press("Control+Z");
    await page.keyboard.press("Control+Y");
    assert.match((await download(page)).toString("utf16le"), /gauge00=Other!Clock, {2}490, 399, 60, 60 \/\/ clock/);
  });

  it("keeps Morvaltine's shape as its corner is dragged, and drags a window on the screen", async () => {
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    const corner = await onWindow(418 - 3, 366 - 3), to = await onWindow(209 - 3, 300);
    await page.mouse.move(corner.x, corner.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 3 });
    await page.mouse.up();
    await waitLine(/gauge00=Morvaltine!Morvaltine, 0, 0, 209, 183/);
    const screen = page.locator("#panel-screen-view");
    await screen.scrollIntoViewIfNeeded();
    const layout = await page.evaluate(() => window.morvaltinePanel.screen);
    let r = await screen.boundingBox();
    const w0 = layout.windows.find((w) => w.number === 0), k = r.width / layout.size[0];
    await page.mouse.move(r.x + (w0.x + 20) * k, r.y + (w0.y + 20) * k);
    await page.mouse.down();
    await page.mouse.move(r.x + (w0.x + 20 + 102.4) * k, r.y + (w0.y + 20 + 76.8) * k, { steps: 3 });
    await page.mouse.up();
    /* a pixel of the scaled-down screen is more than one of the screen's */
    await waitLine(/window_pos=0\.(09|10|11)\d,0\.\d{3}$/);
    const [x] = /0\.\d{3}/.exec(await line());
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    assert.equal(await page.locator("#panel-window-pos-x").inputValue(), x);
    /* a gauge dragged on the screen: screen pixels back to its window's design units (1.6 to 1 here) */
    const w1 = (await page.evaluate(() => window.morvaltinePanel.screen)).windows.find((w) => w.number === 1);
    /* (the forms above have changed with the window chosen) */
    await screen.scrollIntoViewIfNeeded();
    r = await screen.boundingBox();
    await page.mouse.move(r.x + (w1.x + 100) * k, r.y + (w1.y + 100) * k);
    await page.mouse.down();
    await page.mouse.move(r.x + (w1.x + 132) * k, r.y + (w1.y + 132) * k, { steps: 3 });
    await page.mouse.up();
    await waitLine(/gauge00=Morvaltine!Morvaltine, (1[89]|2[0-2]), (1[89]|2[0-2]), 209, 183$/);
    assert.equal(await page.evaluate(() => window.morvaltinePanel.shown), 1);
    assert.equal(await page.locator("#panel-screen-selection").isVisible(), true);
    await page.locator("#panel-view-section").screenshot({ path: path.join(output, `panel-edit-screen${tag}.png`) });
    assert.deepEqual(pageErrors, []);
  });

  it("moves and resizes the chosen window on the screen with the keyboard", async () => {
    const field = (k) => page.locator("#panel-window-" + k).inputValue();
    const screen = page.locator("#panel-screen-view");
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    const [x, y] = [Number(await field("pos-x")), Number(await field("pos-y"))];
    await screen.focus();
    await page.keyboard.press("ArrowRight");
    await waitLine(new RegExp(`window_pos=${(x + 0.001).toFixed(3)},${y.toFixed(3)}$`));
    await page.keyboard.press("Shift+ArrowDown");
    await waitLine(new RegExp(`window_pos=${(x + 0.001).toFixed(3)},${(y + 0.01).toFixed(3)}$`));
    assert.equal(await field("pos-y"), (y + 0.01).toFixed(3));
    /* the key is the window's, not the page's to scroll by */
    await page.evaluate(() => window.addEventListener("keydown", (e) => { window.keyTaken = e.defaultPrevented; }));
    await page.keyboard.press("ArrowUp");
    await waitLine(new RegExp(`window_pos=${(x + 0.001).toFixed(3)},${(y + 0.009).toFixed(3)}$`));
    assert.equal(await page.evaluate(() => window.keyTaken), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), "panel-screen-view", "the keys go on");
    /* from the numbers written, not from the screen's pixels, which round them
       (at 800 x 600, 0.001 is 0.6 of a pixel, drawn as 1) */
    await page.locator("#panel-window-pos-x").fill("0.101");
    await page.locator("#panel-window-pos-y").fill("0.001");
    await page.locator("#panel-window-pos-y").dispatchEvent("change");
    await waitLine(/window_pos=0\.101,0\.001$/);
    await page.locator("#panel-screen").selectOption("800x600");
    await screen.focus();
    await page.keyboard.press("ArrowRight");
    await waitLine(/window_pos=0\.102,0\.001$/);
    await page.locator("#panel-screen").selectOption("1024x768");
    /* a window with no window_size: resized from its size on the screen */
    await page.locator("#panel-window").selectOption("1");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    const [w, h] = await page.evaluate(() => {
      const l = window.morvaltinePanel.screen, at = l.windows.find((x) => x.number === 1);
      return [at.w / l.size[0], at.h / l.size[1]];
    });
    await screen.focus();
    await page.keyboard.press("Alt+ArrowLeft");
    await waitLine(new RegExp(`window_size=${(w - 0.001).toFixed(3)},${h.toFixed(3)}$`));
    await page.keyboard.press("Control+ArrowUp");
    await waitLine(new RegExp(`window_size=${(w - 0.001).toFixed(3)},${(h - 0.001).toFixed(3)}$`));
    /* keys with no window chosen, or out of edit mode, write nothing */
    await page.locator("#panel-edit").uncheck();
    const before = await line();
    await screen.focus();
    await page.keyboard.press("ArrowUp");
    assert.equal(await line(), before);
    await page.locator("#panel-edit").check();
    assert.deepEqual(pageErrors, []);
  });
});

describe("a gauge with its own picture, and a new edit after an undo", () => {
  let browser, page, pageErrors;
  const files = {
    "A/panel/panel.cfg": "[Window Titles]\r\nWindow00=Main\r\n[Window00]\r\nsize_mm=320,240\r\ngauge00=Needles!Clock, 10, 10, 60, 60\r\n",
    "A/panel/Needles/Clock.xml": "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>",
    "A/panel/Needles/face.bmp": bmp(30, 20),
  };
  before(async () => {
    ({ browser, page, errors: pageErrors } = await pageOn(false));
    await settled(page);
    const list = Object.entries(files).map(([p, body]) => [p, [...Buffer.from(body)]]);
    await page.evaluate((list) => window.morvaltinePanel.load(list.map(([p, bytes]) =>
      ({ path: p, file: new File([new Uint8Array(bytes)], p.slice(p.lastIndexOf("/") + 1)) }))), list);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
    await page.locator("#panel-edit").check();
  });
  after(async () => browser?.close());

  it("resizes it in its picture's shape, and a new edit after an undo drops what was undone", async () => {
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Tab");
    assert.equal(await page.locator("#panel-gauge-key").textContent(), "Window00 gauge00 (line 5): Needles!Clock");
    /* 70 wide: 70 x 20 / 30 = 46.7 high, the picture's shape rather than the line's */
    await page.keyboard.press("Alt+Shift+ArrowRight");
    await page.waitForFunction(() => /Clock, 10, 10, 70, 47$/.test(document.getElementById("panel-line").textContent));
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => /Clock, 11, 10, 70, 47$/.test(document.getElementById("panel-line").textContent));
    await page.keyboard.press("Control+Z");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => /Clock, 10, 11, 70, 47$/.test(document.getElementById("panel-line").textContent));
    assert.equal(await page.locator("#panel-redo").isDisabled(), true);
    await page.keyboard.press("Control+Z");
    assert.match((await download(page)).toString("latin1"), /Clock, 10, 10, 70, 47\r\n$/);
    assert.deepEqual(pageErrors, []);
  });
});
