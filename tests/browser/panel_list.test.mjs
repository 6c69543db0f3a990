// The panel check as the page shows it, on both back ends (the static page from
// file:// and the served page): the status line of what was read, the windows the
// simulator never shows marked in the window box, a fix-it's button beside its
// diagnostic applying it (the list, the windows and the download follow), every
// fix-it at once writing what `panel --fix` writes, a load that fails clearing the
// panel before it, and the page's limits: a bitmap past 64 MiB said too large, a
// folder past the page's memory refused with nothing read. Screenshots to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bench, launch, output, pageOn, root, settled, staticUrl, stopBench } from "./support.mjs";

const sim = path.join(root, "tests/bench/panelcfg/fixture/SIM");
const demo = path.join(sim, "Aircraft/Demo/panel");
/* the Gauges folder's Other.gau given too: the page sees no Gauges folder, only the files given */
const files = ["panel.cfg", "main.bmp", "radio.bmp"].map((f) => path.join(demo, f)).concat(path.join(sim, "Gauges/Other.gau"));
const original = fs.readFileSync(path.join(demo, "panel.cfg"));

/* `panel --fix` on a copy of the demo aircraft: the file it writes */
function benchFixed() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-fix-"));
  try {
    fs.cpSync(sim, path.join(dir, "SIM"), { recursive: true });
    const cfg = path.join(dir, "SIM/Aircraft/Demo/panel/panel.cfg");
    try {
      execFileSync(bench, ["panel", cfg, "--fix"], { stdio: "ignore" });
    } catch (e) {
      if (e.status !== 1) throw e; /* errors stay that no fix-it mends */
    }
    return fs.readFileSync(cfg);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
/* `panel --json`'s summary of the demo panel */
function benchSummary() {
  let out;
  try {
    out = execFileSync(bench, ["panel", path.join(demo, "panel.cfg"), "--json"], { encoding: "utf8" });
  } catch (e) {
    out = e.stdout;
  }
  return JSON.parse(out).summary;
}
/* the demo's text with its lines replaced: { line: text } */
function withLines(bytes, lines) {
  const all = bytes.toString("latin1").split("\r\n");
  for (const [n, text] of Object.entries(lines)) all[Number(n) - 1] = text;
  return Buffer.from(all.join("\r\n"), "latin1");
}

const status = (page) => page.locator("#panel-status").textContent();
async function download(page) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-download").click()]);
  return fs.readFileSync(await d.path());
}
/* files chosen: until the window is drawn anew, or `failed` (the status says why) */
async function loadPanel(page, list, failed = false) {
  const drawings = await page.evaluate(() => window.morvaltinePanel.drawn);
  await page.locator("#panel-files").setInputFiles(list);
  await page.waitForFunction(([n, bad]) => (bad ? document.getElementById("panel-status").classList.contains("bad")
                                                 : window.morvaltinePanel.drawn > n), [drawings, failed]);
}

for (const served of [false, true]) describe(`the panel check in the ${served ? "served" : "static"} page`, () => {
  const tag = served ? "-served" : "";
  let browser, page, server, dir, pageErrors;

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-list-"));
    ({ browser, page, server, errors: pageErrors } = await pageOn(served));
    await settled(page);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  it("says what it read, marks the window never shown and offers each fix-it beside its diagnostic", async () => {
    await loadPanel(page, files);
    const s = benchSummary();
    assert.equal(await status(page), `panel.cfg: ${s.windows} windows, ${s.gauges} gauges, ${s.errors} errors, ${s.warnings} warnings`);
    assert.deepEqual(await page.locator("#panel-window option").allInnerTexts(),
                     ["Window00 Main panel", "Window01 Radio stack (r\u00e9glage)", "Window03 GPS (never shown: after a gap)",
                      "VCockpit01 $VC01"]);
    /* Window00's fix-its, each beside its diagnostic, and the file's (the gap in [Window Titles]) */
    const fixes = await page.locator("#panel-diagnostics li:has(button.panel-fix)").evaluateAll((lis) => lis.map((li) => ({
      diag: li.querySelector("button.diag").textContent, line: li.querySelector(".panel-fix").dataset.line,
      code: li.querySelector(".panel-fix").dataset.code, what: li.querySelector(".fix-text").textContent })));
    assert.deepEqual(fixes.map((f) => [f.line, f.code]),
                     [["15", "key-misspelt"], ["16", "dot-form"], ["18", "duplicate-key"], ["5", "window-gap"]]);
    assert.match(fixes[0].diag, /^15: error: guage01 is not a key .* \[key-misspelt\]$/);
    assert.equal(fixes[0].what, "fix-it: line 15: gauge01=Other!Altimeter, 120, 10, 100, 100");
    assert.match(await page.locator("#panel-fix-all").textContent(), /Apply every fix-it \(4\)/);
    await page.screenshot({ path: path.join(output, `panel-list-desktop${tag}.png`), fullPage: true });
  });

  it("applies a fix-it by its button: checked again, drawn, and the download is the fixed file", async () => {
    const drawings = await page.evaluate(() => window.morvaltinePanel.drawn);
    await page.locator('button.panel-fix[data-line="15"][data-code="key-misspelt"]').click();
    await page.waitForFunction(() => !document.querySelector('button.panel-fix[data-code="key-misspelt"]'));
    const s = benchSummary();
    assert.match(await status(page), new RegExp(`^fixed line 15; panel\\.cfg: ${s.windows} windows, ${s.gauges + 1} gauges, `));
    assert.equal(await page.evaluate(() => document.activeElement.id), "panel-diagnostics", "the focus on the new list");
    assert.ok(await page.evaluate((n) => window.morvaltinePanel.drawn > n, drawings), "drawn again");
    assert.ok((await download(page)).equals(withLines(original, { 15: "gauge01=Other!Altimeter, 120, 10, 100, 100" })));
    /* the gap: Window03 becomes Window02, shown by the simulator; its fix-it is the file's */
    await page.locator("#panel-diagnostics-all").check();
    await page.locator('button.panel-fix[data-code="window-gap"]').click();
    await page.waitForFunction(() => !document.querySelector('button.panel-fix[data-code="window-gap"]'));
    assert.deepEqual(await page.locator("#panel-window option").allInnerTexts(),
                     ["Window00 Main panel", "Window01 Radio stack (r\u00e9glage)", "Window02 GPS",
                      "VCockpit01 $VC01"]);
    assert.ok((await download(page)).equals(withLines(original, {
      5: "Window02=GPS", 15: "gauge01=Other!Altimeter, 120, 10, 100, 100", 30: "[Window02]" })));
    await page.locator("#panel-diagnostics-all").uncheck();
  });

  it("applies every fix-it at once as panel --fix does", async () => {
    await loadPanel(page, files);
    await page.locator("#panel-fix-all").click();
    await page.waitForFunction(() => /^fixed every fix-it/.test(document.getElementById("panel-status").textContent));
    assert.equal(await page.locator("button.panel-fix").count(), 0);
    assert.ok((await download(page)).equals(benchFixed()), "the file panel --fix writes");
  });

  it("a load that fails clears the panel before it and says why", async () => {
    const tools = ["#panel-view-tools", "#panel-view", "#panel-diagnostics-tools"];
    const bmp = path.join(dir, "lonely.bmp");
    fs.copyFileSync(files[1], bmp);
    await loadPanel(page, [bmp], true);
    assert.equal(await status(page), "No panel.cfg among the files.");
    for (const t of tools) assert.equal(await page.locator(t).isHidden(), true, t);
    assert.equal(await page.locator("#panel-diagnostics li").count(), 0);
    await loadPanel(page, files);
    assert.equal(await page.locator("#panel-view").isHidden(), false);
    /* a panel.cfg the core refuses */
    const big = path.join(dir, "panel.cfg");
    fs.writeFileSync(big, "[Window Titles]\r\n" + "; padding\r\n".repeat(100000));
    await loadPanel(page, [big], true);
    assert.match(await status(page), /larger than 1 MiB/);
    for (const t of tools) assert.equal(await page.locator(t).isHidden(), true, t);
    assert.equal(await page.evaluate(() => window.morvaltinePanel.panel), null);
    /* a file that is no text: its one error listed, and neither a window nor an empty screen */
    fs.writeFileSync(big, Buffer.from("[Window Titles]\0\0\x01garbage\r\n", "latin1"));
    await page.locator("#panel-files").setInputFiles([big]);
    await page.waitForFunction(() => window.morvaltinePanel.panel?.diagnostics[0]?.code === "not-text");
    for (const t of ["#panel-view", "#panel-screen-tools", "#panel-screen-view"])
      assert.equal(await page.locator(t).isHidden(), true, t);
    /* a file that cannot be read any more (moved or changed since it was chosen) */
    await loadPanel(page, files);
    await page.evaluate(() => {
      const read = File.prototype.arrayBuffer;
      File.prototype.arrayBuffer = function () {
        return this.name === "main.bmp" ? Promise.reject(new DOMException("the file is gone", "NotReadableError")) : read.call(this);
      };
    });
    await loadPanel(page, files, true);
    assert.equal(await status(page), "Cannot read main.bmp: the file is gone");
    for (const t of tools) assert.equal(await page.locator(t).isHidden(), true, t);
    await page.evaluate(() => { delete File.prototype.arrayBuffer; });
  });

  it("says a bitmap past 64 MiB is too large, and refuses a folder past the page's memory", async () => {
    const folder = path.join(dir, "big");
    fs.mkdirSync(folder);
    const cfg = path.join(folder, "panel.cfg");
    fs.writeFileSync(cfg, "[Window Titles]\r\nWindow00=Main\r\n\r\n[Window00]\r\nfile=big.bmp\r\nsize_mm=640,480\r\n" +
                          "gauge00=Morvaltine!Morvaltine, 0, 0, 418, 366\r\n");
    /* sparse files: their size is all that is looked at */
    const big = path.join(folder, "big.bmp");
    fs.closeSync(fs.openSync(big, "w"));
    fs.truncateSync(big, (64 << 20) + 4097);
    await loadPanel(page, [cfg, big]);
    const items = await page.locator("#panel-diagnostics button.diag").allInnerTexts();
    assert.ok(items.some((t) => t === "5: warning: cannot read bitmap big.bmp: too large (68 MB, at most 64 MiB) [bitmap-unreadable]"), items.join("\n"));
    const many = [cfg];
    for (let i = 0; i < 9; i++) {
      const f = path.join(folder, `w${i}.bmp`);
      fs.closeSync(fs.openSync(f, "w"));
      fs.truncateSync(f, 60 << 20);
      many.push(f);
    }
    await loadPanel(page, many, true);
    assert.equal(await status(page), "The panel's files take 567 MB, more than the page can hold (512 MiB): nothing was read.");
    assert.equal(await page.locator("#panel-view-tools").isHidden(), true);
    assert.deepEqual(pageErrors, []);
  });
});

describe("the panel check on a phone", () => {
  let browser, page;
  before(async () => {
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    page = await context.newPage();
    await page.goto(staticUrl);
    await settled(page);
  });
  after(async () => browser?.close());

  it("keeps the list, its fix-its and its toggles within the screen", async () => {
    await loadPanel(page, files);
    await page.locator("#panel-diagnostics").scrollIntoViewIfNeeded();
    await page.screenshot({ path: path.join(output, "panel-list-phone.png") });
    const wide = await page.evaluate(() => [...document.querySelectorAll("#panel-diagnostics-tools *, #panel-diagnostics *")]
      .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 1).map((e) => e.outerHTML.slice(0, 80)));
    assert.deepEqual(wide, []);
    assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 390);
  });
});
