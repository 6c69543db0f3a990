// The served page as exact as the static one, on both back ends: the picture after
// the mouse areas go on and off (each picture replaces the last, its transparent
// pixels too), the same as the other back end's and as `run` of the session's
// journal; Save PNG, the picture shown; the page's own toggles against a state sent
// before the click; a hidden readout; a second tab that plays no click of the past;
// a long scenario replayed, then the session live.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  assertSamePicture, bench, benchFrame, canvasPixels, clickAt, decodePng, freePort, launch, presses, settled,
  startBench, staticUrl, stopBench, waitFor,
} from "./support.mjs";

/* The served page's event stream, kept where the test can hand the page an event of
   its own (a text a module hides) and hold the stream's (so that an event sent
   before a click arrives after it, every time). */
function keepEvents() {
  const Native = window.EventSource;
  window.__held = [];
  window.EventSource = class extends Native {
    constructor(...args) {
      super(...args);
      window.__events = this;
    }
    set onmessage(f) {
      this.page = f;
      super.onmessage = (ev) => (window.__hold ? window.__held.push(ev) : f(ev));
    }
    get onmessage() { return this.page; }
  };
}
/* delivers `ev` to the served page as if the stream had sent it */
const deliver = (page, ev) => page.evaluate((e) => window.__events.page({ data: JSON.stringify(e) }), ev);
/* a whole state as the page holds it, with `fields` as an older event had them */
const deliverStale = (page, fields) => page.evaluate((f) => {
  window.__events.page({ data: JSON.stringify({ ...window.morvaltine.state, ...f, full: true }) });
}, fields);
const hold = (page) => page.evaluate(() => { window.__hold = true; });
const letGo = (page) => page.evaluate(() => {
  window.__hold = false;
  for (const ev of window.__held.splice(0)) window.__events.page(ev);
});

let server, origin;
before(async () => {
  const port = await freePort();
  server = await startBench(port);
  origin = `http://127.0.0.1:${port}`;
});
after(async () => stopBench(server));

const pictures = {}; /* each back end's canvas after the same session */

for (const served of [true, false]) describe(served ? "the served page, exact" : "the static page, exact", () => {
  let browser, context, page;
  before(async () => {
    browser = await launch();
    context = await browser.newContext({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
    await context.addInitScript(keepEvents);
    page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e));
    await page.goto(served ? origin + "/" : staticUrl);
    await settled(page);
  });
  after(async () => browser?.close());
  const state = () => page.evaluate(() => window.morvaltine.state);

  it("replaces each picture whole: the mouse areas on and off leave the picture frame --png draws", async () => {
    const before = await canvasPixels(page);
    assertSamePicture(before, benchFrame([]), "before the overlay");
    for (const on of [true, false]) {
      const frame = (await state()).frame;
      if (on) await page.check("#overlay");
      else await page.uncheck("#overlay");
      await waitFor(page, (s) => s.overlay === on && s.frame > frame, "the overlay " + (on ? "on" : "off"));
      await settled(page);
      if (on) assert.ok(!(await canvasPixels(page)).rgba.equals(before.rgba), "the areas drawn");
    }
    assertSamePicture(await canvasPixels(page), before, "after the overlay on and off");
  });

  it("shows what run of its journal shows after a session, and saves that picture as PNG", async () => {
    await page.fill("#var-81", "123");
    await page.press("#var-81", "Enter");
    for (const [x, y] of [[60, 20], [25, 95], [60, 50]]) await clickAt(page, x, y);
    await waitFor(page, (s) => presses(s, 60, 50) >= 1, "the session");
    await settled(page);
    const shown = await canvasPixels(page);
    pictures[served ? "served" : "static"] = shown;
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-exact-"));
    try {
      const [scn] = await Promise.all([page.waitForEvent("download"), page.click("#save-scenario")]);
      const scenario = path.join(dir, "session.scn"), png = path.join(dir, "end.png");
      fs.writeFileSync(scenario, fs.readFileSync(await scn.path(), "utf8") + `\npng ${png}\n`);
      execFileSync(bench, ["run", scenario], { stdio: ["ignore", "ignore", "pipe"] });
      assertSamePicture(shown, decodePng(fs.readFileSync(png)), "run of the journal");
      const [saved] = await Promise.all([page.waitForEvent("download"), page.click("#save-png")]);
      assertSamePicture(decodePng(fs.readFileSync(await saved.path())), shown, "the saved PNG");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
    if (pictures.served && pictures.static) assertSamePicture(pictures.served, pictures.static, "the other back end");
  });

  it("counts each input made while paused once, a click's release not at all", async () => {
    await page.click("#pause");
    await page.fill("#var-81", "200");
    await page.press("#var-81", "Enter");
    await page.waitForFunction(() => /: 1 input pending/.test(document.getElementById("status").textContent));
    await clickAt(page, 25, 95);
    await page.waitForFunction(() => /: 2 inputs pending/.test(document.getElementById("status").textContent));
    await page.click("#step");
    await page.waitForFunction(() => /^paused$/.test(document.getElementById("status").textContent));
    await page.click("#pause");
    await settled(page);
  });

  it("lets the audio rest after a click, and a second tab plays no click of the past", async () => {
    const played = await page.evaluate(() => window.morvaltine.soundsPlayed);
    await clickAt(page, 357, 339);
    await page.waitForFunction((n) => window.morvaltine.soundsPlayed > n, played);
    await clickAt(page, 357, 339);
    await page.waitForFunction((n) => window.morvaltine.soundsPlayed > n + 1, played);
    /* a running AudioContext wakes the browser all the time: it rests after the click */
    await page.waitForFunction(() => window.morvaltine.click.audioState === "suspended", null, { timeout: 8000 });
    if (!served) return; /* the static page's second tab is a session of its own */
    const second = await context.newPage();
    await second.goto(origin + "/");
    await settled(second);
    assert.ok((await second.evaluate(() => window.morvaltine.state.log)).some((e) => e.sound), "the sounds are in its log");
    await second.waitForTimeout(300);
    assert.deepEqual(await second.evaluate(() => [window.morvaltine.soundsPlayed, window.morvaltine.clicksPlayed]), [0, 0]);
    await second.close();
  });

  it("replays a long scenario as fast as the core runs it, then goes on live", async () => {
    let text = "";
    for (let i = 0; i < 3000; i++) text += `set 81 ${i % 360}\nframe\n`;
    await page.locator("#scenario-file").setInputFiles({ name: "long.scn", mimeType: "text/plain",
                                                         buffer: Buffer.from(text) });
    const done = await waitFor(page, (s) => s.log.some((e) => /long\.scn done, 6000 commands/.test(e.text)),
                               "the scenario done", 30000);
    assert.equal(done.scenario.state, "done");
    assert.equal(await page.locator("#readout-hdg_text").innerText(), "119");
    const seen = presses(done, 25, 95);
    await clickAt(page, 25, 95);
    await waitFor(page, (s) => presses(s, 25, 95) > seen, "a click after it");
  });

  it("does not take a Reset for a reload of the module", async () => {
    const session = (await state()).session;
    await page.click("#reset");
    await waitFor(page, (s) => s.session !== session, "the new session");
    await settled(page);
    await page.waitForFunction(() => document.getElementById("status").textContent === "live");
    await page.waitForTimeout(200);
    assert.equal(await page.locator("#status").innerText(), "live");
  });

  if (served) {
    it("keeps its own toggles against a state sent before the click", async () => {
      const old = await state();
      assert.deepEqual([old.overlay, old.paused], [false, false]);
      /* the stream's events held: the one sent before each click comes after it */
      await hold(page);
      await page.check("#overlay");
      await page.click("#pause");
      await page.waitForFunction(() => document.getElementById("pause").getAttribute("aria-pressed") === "true");
      await deliverStale(page, { overlay: false, paused: false });
      assert.ok(await page.isChecked("#overlay"), "the mouse areas stay on");
      assert.equal(await page.getAttribute("#pause", "aria-pressed"), "true", "the pause stays");
      await letGo(page);
      await waitFor(page, (s) => s.overlay && s.paused, "the state saying both");
      /* once the state has said them, the state leads again */
      await deliverStale(page, { overlay: false, paused: false });
      assert.equal(await page.isChecked("#overlay"), false);
      assert.equal(await page.getAttribute("#pause", "aria-pressed"), "false");
      await deliverStale(page, { overlay: true, paused: true });
      await page.click("#pause");
      await page.uncheck("#overlay");
      await waitFor(page, (s) => !s.overlay && !s.paused, "back as it was");
      await settled(page);
    });

    it("shows a text the module hides as hidden in the readouts", async () => {
      const s = await state();
      const ev = (hidden) => ({ session: s.session, frame: s.frame, texts: [{ name: "com1_active_text", hidden }] });
      const shown = await page.locator("#readout-com1_active_text").innerText();
      await deliver(page, ev(true));
      assert.equal(await page.locator("#readout-com1_active_text").innerText(), "(hidden)");
      await deliver(page, ev(false));
      assert.equal(await page.locator("#readout-com1_active_text").innerText(), shown);
    });
  }
});
