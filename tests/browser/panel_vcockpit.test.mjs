// A virtual-cockpit sheet in the page's panel view, on both back ends: offered in
// select#panel-window after the 2D windows, named by its section and texture;
// chosen, drawn at its texture's size as `panel --window vc01 --png` draws it; a
// click on Morvaltine there reaching the gauge's point that `panel --click` names
// (the sheet's picture is twice its lines' units, so the point goes through both);
// the gauge moved with the keyboard in edit mode, the download byte-equal to what
// `--place vc01,...` writes. Screenshots at desktop and phone size go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { assertSamePicture, bench, decodePng, output, pageOn, presses, settled, stopBench, waitFor, panelPicture as drawn } from "./support.mjs";

/* lines in 256 x 256 units on a 512 x 512 texture: Morvaltine's box is its own size there */
const cfgText = "[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nsize_mm=320,200\r\nbackground_color=40,40,40\r\n" +
  "gauge00=Other!A, 0, 0, 50, 50\r\n\r\n[VCockpit01]\r\nsize_mm=256,256\r\npixel_size=512,512\r\ntexture=$VC01\r\n" +
  "background_color=0,0,80\r\ngauge00=Other!B, 200, 200, 40, 40\r\ngauge01=Morvaltine!Morvaltine, 10, 20, 209, 183\r\n";

function benchRun(cfg, args) {
  try {
    return execFileSync(bench, ["panel", cfg, ...args], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch (e) {
    if (e.status !== 1) throw e;
    return e.stdout;
  }
}

/* the viewport position of the sheet's point (x, y) in its lines' units */
async function onSheet(page, x, y) {
  await page.locator("#panel-view").scrollIntoViewIfNeeded();
  const box = await page.locator("#panel-view").boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 256, y: box.y + (y + 0.5) * box.height / 256 };
}

for (const served of [false, true]) describe(`a virtual-cockpit sheet in the ${served ? "served" : "static"} page`, () => {
  const tag = served ? "-served" : "";
  let browser, page, server, errors, dir, cfg;

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-vc-"));
    cfg = path.join(dir, "panel.cfg");
    fs.writeFileSync(cfg, cfgText, "latin1");
    ({ browser, page, server, errors } = await pageOn(served));
    await settled(page);
    await page.locator("#panel-files").setInputFiles([cfg]);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("offers the sheet after the windows and draws it as panel --window vc01 --png does", async () => {
    const options = await page.locator("#panel-window option").evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [["0", "Window00 Main"], ["1001", "VCockpit01 $VC01"]]);
    await page.locator("#panel-window").selectOption({ label: "VCockpit01 $VC01" });
    await page.waitForFunction(() => window.morvaltinePanel.shown === 1001);
    const png = path.join(dir, "vc.png");
    benchRun(cfg, ["--window", "vc01", "--png", png]);
    const expected = decodePng(fs.readFileSync(png));
    assert.deepEqual([expected.width, expected.height], [512, 512]);
    assertSamePicture(await drawn(page), expected, "VCockpit01");
    await page.screenshot({ path: path.join(output, `panel-vcockpit-desktop${tag}.png`), fullPage: true });
  });

  it("a click on the sheet's Morvaltine reaches the point panel --click finds", async () => {
    /* units (16, 26): the gauge's COM1 knob area near its upper left */
    const m = /click \(16, 26\) of VCockpit01: line 15 at \((\d+), (\d+)\) of the gauge/.exec(
      benchRun(cfg, ["--window", "vc01", "--click", "16,26"]));
    assert.ok(m, "panel --click names the gauge's point");
    const g = { x: Number(m[1]), y: Number(m[2]) };
    const before = await page.evaluate(() => window.morvaltine.state);
    const p = await onSheet(page, 16, 26);
    await page.mouse.click(p.x, p.y);
    await waitFor(page, (s) => presses(s, g.x, g.y) === presses(before, g.x, g.y) + 1, `a press at the gauge's ${g.x},${g.y}`);
    await settled(page);
  });

  it("placing works on the sheet: an arrow key moves its line, the download is what --place writes", async () => {
    await page.locator("#panel-edit").check();
    assert.match(await page.locator("#panel-line").textContent(), /^VCockpit01: gauge line 15: Morvaltine!Morvaltine, 10, 20, 209, 183$/);
    await page.locator("#panel-view").focus();
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => /Morvaltine, 11, 20, 209, 183$/.test(document.getElementById("panel-line").textContent));
    assert.equal(await page.evaluate(() => window.morvaltinePanel.shown), 1001, "the sheet stays chosen");
    const [d] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
    const got = fs.readFileSync(await d.path());
    const copy = path.join(dir, "placed.cfg");
    fs.writeFileSync(copy, cfgText, "latin1");
    benchRun(copy, ["--place", "vc01,11,20,209,183"]);
    assert.ok(got.equals(fs.readFileSync(copy)), "the page's download is --place's file");
    /* a drag of 30, 10 units moves the line by as much; the mark covers the box at twice that in pixels */
    const from = await onSheet(page, 100, 100), to = await onSheet(page, 130, 110);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => /Morvaltine, 41, 30, 209, 183$/.test(document.getElementById("panel-line").textContent));
    const view = await page.locator("#panel-view").boundingBox(), mark = await page.locator("#panel-selection").boundingBox();
    const px = view.width / 256;
    for (const [got, want] of [[mark.x - view.x, 41 * px], [mark.y - view.y, 30 * px], [mark.width, 209 * px], [mark.height, 183 * px]])
      assert.ok(Math.abs(got - want) < 1.5, `the mark at ${JSON.stringify(mark)} in ${JSON.stringify(view)}`);
    assert.equal(await page.locator("#panel-window-form").isHidden(), true, "a sheet has no window form");
    await page.locator("#panel-edit").uncheck();
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator("#panel-view").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(output, `panel-vcockpit-phone${tag}.png`), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.deepEqual(errors, []);
  });
});
