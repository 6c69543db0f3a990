// What goes wrong, as the page tells it, on both back ends: a refused action's
// reason in the alert until the same action succeeds or Reset, the refusal of a
// scenario that names a file and of a frequency in words that fit the page; and on
// the served page with --watch, a module file that stops loading shown with its
// reason over the last good picture, a Reset that finds no module, and the reload
// once the file is good again.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bench, canvasPixels, freePort, launch, output, settled, startBench, staticUrl, stopBench, waitFor } from "./support.mjs";

const builtModule = path.join(path.dirname(bench), "Morvaltine.so");
const alertText = (page) => page.locator("#alert").innerText();
const statusText = (page) => page.locator("#status").innerText();
/* waits for the alert (or the status) to match, or to be empty for null */
async function untilShown(page, which, pattern, what) {
  await page.waitForFunction(([id, source]) => {
    const t = document.getElementById(id).innerText.trim();
    return source === null ? t === "" : new RegExp(source).test(t);
  }, [which, pattern && pattern.source], { timeout: 8000 }).catch(async () => {
    assert.fail(`${what}: #${which} shows ${JSON.stringify(await page.locator("#" + which).innerText())}`);
  });
}
async function loadScenario(page, name, text) {
  await page.locator("#scenario-file").setInputFiles({ name, mimeType: "text/plain", buffer: Buffer.from(text) });
}

let server, origin;
before(async () => {
  const port = await freePort();
  server = await startBench(port);
  origin = `http://127.0.0.1:${port}`;
});
after(async () => stopBench(server));

for (const served of [true, false]) describe(served ? "the served page's alerts" : "the static page's alerts", () => {
  let browser, page;

  before(async () => {
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(served ? origin + "/" : staticUrl);
    await settled(page);
  });
  after(async () => browser?.close());

  it("refuses a scenario that names a file in the page's own words, until a good one loads", async () => {
    await loadScenario(page, "bad.scn", "frame\nexpect png x.png\n");
    await untilShown(page, "alert", /^Load scenario: \S+:2: expect png names a file/, "the refusal");
    assert.equal(await alertText(page), "Load scenario: bad.scn:2: expect png names a file, " +
                 "and the page reads and writes no files: run this scenario with morvaltine-bench run");
    assert.equal(await page.getByRole("alert").count(), 1, "announced");
    await loadScenario(page, "good.scn", "frame 2\n");
    await untilShown(page, "alert", null, "the stale refusal after a good scenario");
  });

  it("clears every stale alert on Reset, and a field's once the field takes a value", async () => {
    await loadScenario(page, "bad.scn", "png out.png\n");
    await untilShown(page, "alert", /png names a file/, "the refusal");
    const field = page.locator("#var-23");
    await field.fill("nan");
    await field.press("Enter");
    await untilShown(page, "alert", /COM1 active frequency: .*the raw value as 0x\.\.\. \(0x2150 is 121\.50\)/, "the field's reason");
    assert.match(await page.locator("#err-23").innerText(), /or the raw value as 0x\.\.\. \(0x2150 is 121\.50\)$/);
    assert.doesNotMatch(await alertText(page), /Load scenario/, "one line: the newest problem");
    /* each way a field's cause goes takes its line, and the scenario's is the line again */
    const causeGoes = {
      "Escape": () => field.press("Escape"),
      "new typing": () => field.pressSequentially("1"),
      "a value taken": async () => { await field.fill("121.5"); await field.press("Enter"); },
    };
    const typed = ["inf", "abc", "nan"]; /* each differs from what the field holds */
    for (const [how, go] of Object.entries(causeGoes)) {
      await field.fill(typed.shift());
      await field.press("Enter");
      await untilShown(page, "alert", /^COM1 active frequency: /, `the field's reason before ${how}`);
      await field.focus();
      await go();
      await untilShown(page, "alert", /^Load scenario: [^\n]*png names a file[^\n]*$/, `the field's line gone after ${how}`);
    }
    await page.click("#reset");
    await untilShown(page, "alert", null, "the alert after Reset");
    await settled(page);
  });
});

describe("the served page following a module file that breaks", () => {
  let dir, file, watched, browser, page;

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-watch-"));
    file = path.join(dir, "mod.so");
    fs.copyFileSync(builtModule, file);
    const port = await freePort();
    watched = await startBench(port, { module: file, watch: true });
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`http://127.0.0.1:${port}/`);
    await settled(page);
  });
  after(async () => {
    await browser?.close();
    await stopBench(watched);
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });
  /* a good file written whole, then put in place, as a build does */
  const restore = () => {
    fs.copyFileSync(builtModule, file + ".new");
    fs.renameSync(file + ".new", file);
  };

  it("shows why a broken file does not load, over the last good picture, until it loads again", async () => {
    assert.equal(await alertText(page), "");
    const good = await canvasPixels(page);
    fs.writeFileSync(file, "garbage");
    await untilShown(page, "alert", /^The module file does not load: .*not an ELF shared library/, "the reason");
    await untilShown(page, "status", /the module file does not load: the last good picture stays/, "the status");
    assert.ok(await page.locator("#status.bad").count(), "the status marked bad");
    assert.match(await page.locator("#log").innerText(), /The module file does not load: /, "logged");
    assert.ok((await canvasPixels(page)).rgba.equals(good.rgba), "the last good picture stays");
    await page.screenshot({ path: path.join(output, "problems-broken-module.png") });

    restore();
    await untilShown(page, "alert", null, "the alert once the file loads");
    await untilShown(page, "status", /^live, module reloaded$/, "the reload in the status");
    assert.match(await page.locator("#log").innerText(), /module reloaded, \d+ steps replayed/);
  });

  it("says there is no session after a Reset that finds no module, and recovers with the next good file", async () => {
    fs.writeFileSync(file, "garbage");
    await untilShown(page, "alert", /^The module file does not load: /, "the reason");
    await page.click("#reset");
    await untilShown(page, "alert", /^the module could not be loaded again: .*; reset to try again$/, "no session");
    await untilShown(page, "status", /^no session: the module does not load, Reset tries again$/, "the status");
    assert.equal((await alertText(page)).split("\n").length, 1, "one line: the session's reason names the file's");
    await page.screenshot({ path: path.join(output, "problems-no-session.png") });

    restore();
    await untilShown(page, "alert", null, "the alert once the file loads");
    await untilShown(page, "status", /^live, module reloaded( \d+ times)?$/, "the status");
    await waitFor(page, (s) => s.module.loads >= 2 && !s.module.error && !s.error, "a loaded module");
    await settled(page);
  });
});
