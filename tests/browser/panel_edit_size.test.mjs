// A gauge line's size as written survives a move: a line that gives a width alone
// keeps it alone when the gauge is moved in the form or dragged (the height drawn is
// the page's guess, not the line's); and Tab into a window whose Morvaltine is its
// last line starts at the first gauge rather than leaving the view; a window of
// another size chosen marks its gauge in its own size, not the last one's.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pageOn, settled } from "./support.mjs";

const panel = [
  "[Window Titles]", "Window00=Main", "",
  "[Window00]", "size_mm=640,480",
  "gauge00=Other!Clock, 40, 60, 120",
  "gauge01=Other!Vsi, 300, 60",
  "gauge02=Morvaltine!Morvaltine, 200, 100, 418, 366", "",
].join("\r\n");

describe("moving a gauge keeps the size its line gives, or its lack of one", () => {
  let browser, page, dir;
  const lineOf = async (n) => (await download()).split("\r\n").find((l) => l.startsWith(`gauge0${n}=`));
  async function download() {
    const [d] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
    return fs.readFileSync(await d.path(), "latin1");
  }
  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-edit-size-"));
    fs.writeFileSync(path.join(dir, "panel.cfg"), panel);
    ({ browser, page } = await pageOn(false));
    await settled(page);
    await page.locator("#panel-files").setInputFiles([path.join(dir, "panel.cfg")]);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
    await page.locator("#panel-window").selectOption("0");
    await page.waitForFunction(() => window.morvaltinePanel.shown === 0);
    await page.locator("#panel-edit").check();
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("Tab with nothing chosen chooses the first gauge", async () => {
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Tab");
    assert.equal(await page.locator("#panel-gauge-key").textContent(), "Window00 gauge00 (line 6): Other!Clock");
    assert.equal(await page.evaluate(() => document.activeElement.id), "panel-view");
  });

  it("a new X in the form changes X alone", async () => {
    await page.locator("#panel-gauge-x").fill("20");
    await page.locator("#panel-gauge-x").press("Enter");
    await page.waitForFunction(() => /Clock, 20, 60/.test(document.getElementById("panel-line").textContent));
    assert.equal(await lineOf(0), "gauge00=Other!Clock, 20, 60, 120");
  });

  it("a drag moves a line with no size without writing one", async () => {
    await page.locator("#panel-view").focus();
    await page.keyboard.press("Tab");
    assert.match(await page.locator("#panel-gauge-key").textContent(), /gauge01/);
    const box = await page.locator("#panel-selection").boundingBox();
    const r = await page.locator("#panel-view").boundingBox();
    const scale = r.width / (await page.evaluate(() => document.getElementById("panel-view").width));
    await page.mouse.move(box.x + 4, box.y + 4);
    await page.mouse.down();
    await page.mouse.move(box.x + 4 + 10 * scale, box.y + 4, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => !/300, 60/.test(document.getElementById("panel-line").textContent));
    assert.match(await lineOf(1), /^gauge01=Other!Vsi, 3\d\d, 60$/);
  });

  it("marks the gauge of a window added at its size, not the size of the window before", async () => {
    await page.locator("#panel-new-title").fill("Radio stack");
    await page.locator("#panel-add-window").click();
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1);
    const view = await page.locator("#panel-view").boundingBox(), mark = await page.locator("#panel-selection").boundingBox();
    /* Morvaltine fills the new window: the mark spans the view */
    assert.ok(Math.abs(mark.width - view.width) <= 2 && Math.abs(mark.height - view.height) <= 2,
              `mark ${JSON.stringify(mark)}, view ${JSON.stringify(view)}`);
  });
});
