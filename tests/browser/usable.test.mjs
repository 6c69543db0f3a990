// The page as a person uses it all day, on both back ends (the served page and the
// static page from file://): the keyboard alone, frequencies as typed, the readouts
// while the display is dark, a press while paused, the guide and the log's last
// line, no work while nothing changes, one decode path for the pictures, the
// bench's click; and on a phone, touches beside small areas, a cancelled touch and
// the zoom box.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import {
  at, clickAt, freePort, launch, presses, settled, startBench, staticUrl, stopBench, text, waitFor,
} from "./support.mjs";

/* What the tests watch in the page: the pictures decoded and drawn. */
function fixture() {
  const f = (window.__fixture = { bitmapsMade: 0, bitmapsClosed: 0, images: 0, imageDatas: 0, draws: 0 });
  const made = window.createImageBitmap;
  window.createImageBitmap = async (...args) => {
    const b = await made(...args);
    f.bitmapsMade++;
    const close = b.close.bind(b);
    b.close = () => { f.bitmapsClosed++; close(); };
    return b;
  };
  const NativeImage = window.Image, NativeImageData = window.ImageData;
  window.Image = function (...args) { f.images++; return new NativeImage(...args); };
  window.ImageData = class extends NativeImageData { constructor(...args) { super(...args); f.imageDatas++; } };
  /* the static page's frames, counted where its core runs them */
  f.ticks = 0;
  let core;
  Object.defineProperty(window, "MorvaltineCore", {
    configurable: true,
    get: () => core,
    set(factory) {
      core = async (...args) => {
        const m = await factory(...args);
        let tick = m._mv_tick; /* the core puts its own in place on the first call: kept underneath */
        const counted = () => { f.ticks++; return tick(); };
        Object.defineProperty(m, "_mv_tick", { configurable: true, get: () => counted, set: (t) => { tick = t; } });
        return m;
      };
    },
  });
  const proto = CanvasRenderingContext2D.prototype;
  for (const m of ["drawImage", "putImageData"]) {
    const draw = proto[m];
    proto[m] = function (...args) { f.draws++; return draw.apply(this, args); };
  }
}

let server, origin;
before(async () => {
  const port = await freePort();
  server = await startBench(port);
  origin = `http://127.0.0.1:${port}`;
});
after(async () => stopBench(server));

for (const served of [true, false]) describe(served ? "the served page, used all day" : "the static page, used all day", () => {
  let browser, page;
  const consoleErrors = [], failed = [], asked = [];
  const state = () => page.evaluate(() => window.morvaltine.state);

  before(async () => {
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(fixture);
    page = await context.newPage();
    page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
    page.on("pageerror", (e) => consoleErrors.push(String(e)));
    page.on("request", (r) => asked.push(new URL(r.url()).pathname));
    page.on("response", (r) => { if (r.status() >= 400) failed.push(r.status() + " " + r.url()); });
    await page.goto(served ? origin + "/" : staticUrl);
    await settled(page);
  });
  after(async () => browser?.close());

  it("reaches the variables with a skip link as the first Tab", async () => {
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Skip to the variables");
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "var-23");
  });

  it("tabs through the panel's areas in its layout order", async () => {
    await page.locator("#save-png").focus();
    const labels = [];
    for (let i = 0; i < 26; i++) {
      await page.keyboard.press("Tab");
      labels.push(await page.evaluate(() => document.activeElement.getAttribute("aria-label")));
    }
    assert.deepEqual(labels, [
      "COM1 megahertz up", "COM1 fraction up", "COM1 megahertz down", "COM1 fraction down", "COM1 STBY", "COM2 STBY",
      "COM2 megahertz up", "COM2 fraction up", "COM2 megahertz down", "COM2 fraction down",
      "NAV1 megahertz up", "NAV1 fraction up", "NAV1 megahertz down", "NAV1 fraction down", "NAV1 STBY", "NAV2 STBY",
      "NAV2 megahertz up", "NAV2 fraction up", "NAV1 DME", "NAV1 KNT", "centre button", "NAV2 DME", "NAV2 KNT",
      "NAV2 megahertz down", "NAV2 fraction down", "ON/OFF"]);
  });

  it("steps a focused knob with the arrows (fraction) and Page Up and Down (megahertz)", async () => {
    await page.getByRole("button", { name: "COM2 megahertz up", exact: true }).focus();
    const standby = text(await state(), 871);
    assert.equal(standby, "119.10");
    for (const [key, x, y, shown] of [["ArrowUp", 60, 135, "119.12"], ["ArrowDown", 60, 163, "119.10"],
                                      ["PageUp", 25, 135, "120.10"], ["PageDown", 25, 163, "119.10"]]) {
      const before = presses(await state(), x, y);
      await page.keyboard.press(key);
      await waitFor(page, (s) => presses(s, x, y) === before + 1 && text(s, 871) === shown, `${key}: ${shown}`);
    }
    await waitFor(page, (s) => !s.held, "released");
  });

  it("cuts a typed frequency to the channel it names and takes a comma decimal", async () => {
    for (const [typed, shown] of [["136.975", "136.97"], ["121,50", "121.50"], ["118.999", "118.99"]]) {
      await page.fill("#var-617", typed);
      await page.press("#var-617", "Enter");
      await waitFor(page, (s) => text(s, 617) === shown, `${typed} as ${shown}`);
      assert.equal(await page.locator("#err-617").innerText(), "");
    }
  });

  it("refuses nan in a frequency field in the page, with no request and no console error", async () => {
    const sent = asked.filter((p) => p === "/api/variable").length;
    for (const typed of ["nan", "99.99"]) {
      await page.fill("#var-617", typed);
      await page.press("#var-617", "Enter");
      await page.waitForFunction(() => document.getElementById("err-617").textContent !== "");
      assert.match(await page.locator("#err-617").innerText(), /is a frequency/);
      await page.press("#var-617", "Escape");
    }
    assert.equal(asked.filter((p) => p === "/api/variable").length, sent, "nothing sent");
    assert.deepEqual(failed, []);
    assert.deepEqual(consoleErrors, []);
  });

  it("says in the readouts, a live region, that the display is off, and on again", async () => {
    const sounds = (await state()).log.filter((e) => e.kind === "sound").length;
    await clickAt(page, 358, 339);
    await waitFor(page, (s) => s.log.filter((e) => e.kind === "sound").length === sounds + 1, "the switch");
    await waitFor(page, (s) => s.display === "off", "the state's display off");
    await page.waitForFunction(() => /off/.test(document.getElementById("readout-display").textContent));
    assert.equal(await page.locator("#readouts").getAttribute("aria-live"), "polite");
    assert.ok(await page.locator("#readout-display").isVisible());
    assert.equal(await page.locator("#readout-com1_active_text").isVisible(), false, "no frequency while dark");
    await clickAt(page, 358, 339);
    await page.waitForFunction(() => document.getElementById("readout-display").textContent === "on");
    assert.ok(await page.locator("#readout-com1_active_text").isVisible());
    /* dark without power too; lit again with the switch once power is back */
    await page.uncheck("#var-773");
    await page.waitForFunction(() => /off/.test(document.getElementById("readout-display").textContent));
    await page.check("#var-773");
    await waitFor(page, (s) => s.variables.find((v) => v.id === 773).value === 1, "power back");
    if ((await state()).display === "off") await clickAt(page, 358, 339);
    await page.waitForFunction(() => document.getElementById("readout-display").textContent === "on");
  });

  it("shows a change made while paused as pending until Step", async () => {
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    /* the state says so on both back ends */
    await waitFor(page, (s) => s.paused === true, "paused in the state");
    const frame = await page.evaluate(() => window.morvaltine.shownFrame);
    await page.fill("#var-81", "200");
    await page.press("#var-81", "Enter");
    await page.waitForFunction(() => /1 input pending/.test(document.getElementById("status").textContent));
    assert.match(await page.locator("#pending-81").innerText(), /pending/);
    assert.equal(await page.evaluate(() => window.morvaltine.shownFrame), frame, "the picture waits");
    await page.getByRole("button", { name: "Step", exact: true }).click();
    await page.waitForFunction(() => document.getElementById("readout-hdg_text").textContent === "200");
    assert.doesNotMatch(await page.locator("#status").innerText(), /pending/);
    assert.equal(await page.locator("#pending-81").innerText(), "");
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    await waitFor(page, (s) => s.paused === false, "running in the state");
    await settled(page);
  });

  it("keeps the page still and the focus in the field when a value is refused", async () => {
    const where = () => page.evaluate(() => ["vars", "log-section", "panel-section", "var-617"].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [id, Math.round(r.x), Math.round(r.y), Math.round(r.width)].join(" ");
    }));
    const before = await where();
    for (const typed of ["abc", "99.99"]) {
      await page.fill("#var-617", typed);
      await page.press("#var-617", "Enter");
      await page.waitForFunction(() => document.getElementById("err-617").textContent !== "");
      assert.deepEqual(await where(), before, typed);
      assert.equal(await page.evaluate(() => document.activeElement.id), "var-617", typed + ": the focus stays");
      assert.equal(await page.locator("#var-617").inputValue(), typed);
    }
    /* corrected where it was typed: taken, and the field left */
    await page.fill("#var-617", "121.55");
    await page.press("#var-617", "Enter");
    await waitFor(page, (s) => text(s, 617) === "121.55", "COM1 standby 121.55");
    assert.equal(await page.locator("#err-617").textContent(), "");
    assert.notEqual(await page.evaluate(() => document.activeElement.id), "var-617");
  });

  it("explains the knobs by the panel and shows the log's last line under it", async () => {
    assert.match(await page.locator("#guide").innerText(), /left half megahertz, right half fraction; upper half up/);
    await clickAt(page, 243, 301);
    await page.waitForFunction(() => /key event 0x1001c/i.test(document.getElementById("last-log").textContent));
    const [panel, line] = [await page.locator("#panel").boundingBox(), await page.locator("#last-log").boundingBox()];
    assert.ok(line.y >= panel.y + panel.height && line.y < panel.y + panel.height + 40, JSON.stringify([panel, line]));
  });

  it("does nothing while nothing changes: no drawing, no change to the document", async () => {
    await settled(page);
    /* the served page has what the server has: its last log line, its picture, and
       every field the page shows */
    const shown = ["session", "frame", "paused", "held", "overlay", "display", "module", "variables", "texts"];
    const caughtUp = async () => {
      const there = await (await fetch(origin + "/state.json")).json();
      const here = await page.evaluate(() => ({ seq: window.morvaltine.lastSeq, frame: window.morvaltine.shownFrame,
                                                state: window.morvaltine.state }));
      return here.seq === (there.log.length ? there.log.at(-1).seq : 0) && here.frame === there.frame &&
             shown.every((k) => JSON.stringify(here.state[k]) === JSON.stringify(there[k]));
    };
    while (served && !(await caughtUp())) await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    /* what the last state asked of the document is done once two frames of the browser have passed */
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.evaluate(() => {
      const q = (window.__quiet = { changes: 0, draws: window.__fixture.draws });
      q.seen = new MutationObserver((list) => (q.changes += list.length));
      q.seen.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    /* over 90 of the browser's frames (some 1.5 s), and on the static page 27 of its
       core's frames too (it runs them in batches while idle) */
    const start = await page.evaluate(() => window.__fixture.ticks);
    await page.evaluate(([needed, counted]) => new Promise((resolve) => {
      let frames = 0;
      const next = () => {
        if (++frames >= 90 && (!counted || window.__fixture.ticks >= needed)) resolve();
        else requestAnimationFrame(next);
      };
      requestAnimationFrame(next);
    }), [start + 27, !served]);
    const quiet = await page.evaluate(() => {
      const q = window.__quiet;
      q.seen.disconnect();
      return { changes: q.changes, draws: window.__fixture.draws - q.draws };
    });
    assert.deepEqual(quiet, { changes: 0, draws: 0 });
  });

  it("decodes every picture into one reused image, none left open", async () => {
    const start = await page.evaluate(() => ({ ...window.__fixture }));
    for (let i = 0; i < 40; i++) {
      const frame = await page.evaluate(() => window.morvaltine.shownFrame);
      await page.evaluate((v) => window.morvaltine.backend.setVariable(81, String(v)), 100 + i);
      await page.waitForFunction((f) => window.morvaltine.shownFrame > f, frame);
    }
    const f = await page.evaluate(() => ({ ...window.__fixture }));
    assert.equal(f.images, 0, "no image element per picture");
    if (served) {
      assert.ok(f.bitmapsMade - start.bitmapsMade >= 40, `${f.bitmapsMade - start.bitmapsMade} bitmaps`);
      assert.equal(f.bitmapsMade, f.bitmapsClosed, "every bitmap closed once drawn");
    } else {
      assert.ok(f.imageDatas <= 1, `${f.imageDatas} ImageData objects`);
    }
  });

  it("plays the bench's own click from the core's WAV", async () => {
    const played = await page.evaluate(() => window.morvaltine.clicksPlayed);
    await clickAt(page, 358, 339);
    await page.waitForFunction((n) => window.morvaltine.clicksPlayed === n + 1, played);
    const buffer = await page.evaluate(() => ({ seconds: window.morvaltine.click.buffer.duration,
                                                 channels: window.morvaltine.click.buffer.numberOfChannels }));
    assert.ok(Math.abs(buffer.seconds - 0.025) < 0.001, JSON.stringify(buffer));
    assert.equal(buffer.channels, 1);
    const servedWav = Buffer.from(await (await fetch(origin + "/sound/click2.wav")).arrayBuffer());
    if (served) {
      assert.ok(asked.includes("/sound/click2.wav"), "the served click fetched");
    } else {
      const bytes = await page.evaluate(async () => Array.from(new Uint8Array(await window.morvaltine.backend.clickBytes())));
      assert.ok(Buffer.from(bytes).equals(servedWav), "the core's click is the server's, byte for byte");
    }
    await clickAt(page, 358, 339);
    await page.waitForFunction((n) => window.morvaltine.clicksPlayed === n + 2, played);
  });
});

for (const served of [true, false]) describe(served ? "the served page on a phone" : "the static page on a phone", () => {
  let browser, page, cdp;
  before(async () => {
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               isMobile: true, hasTouch: true });
    page = await context.newPage();
    await page.goto(served ? origin + "/" : staticUrl);
    await settled(page);
    cdp = await context.newCDPSession(page);
  });
  after(async () => browser?.close());
  const touch = (type, p) => cdp.send("Input.dispatchTouchEvent",
                                      { type, touchPoints: type === "touchEnd" || type === "touchCancel" ? [] : [{ x: p.x, y: p.y }] });
  const tap = async (x, y) => {
    const p = await at(page, x, y);
    await touch("touchStart", p);
    await touch("touchEnd", p);
  };
  const state = () => page.evaluate(() => window.morvaltine.state);

  it("says in the zoom box the scale it shows", async () => {
    const shown = await page.evaluate(() => document.querySelector("#zoom option:checked").textContent);
    assert.equal(shown, "fit to window (0.89\u00d7)");
  });

  it("takes a touch just beside COM2 STBY as COM2 STBY, and one between the STBY buttons as neither", async () => {
    const before = await state();
    await tap(71, 95);
    const s = await waitFor(page, (st) => text(st, 870) === text(before, 871), "COM2 exchanged");
    assert.equal(text(s, 871), text(before, 870));
    assert.equal(presses(s, 68, 95), presses(before, 68, 95) + 1, "pressed at the area's nearest pixel");
    await tap(44, 95);
    await waitFor(page, (st) => presses(st, 44, 95) === presses(before, 44, 95) + 1, "the gap pressed");
    assert.match((await state()).log.filter((e) => e.text.startsWith("press left at 44,95")).pop().text, /no area/);
  });

  it("lets go of a knob when the touch is cancelled", async () => {
    const p = await at(page, 60, 50);
    await touch("touchStart", p);
    await waitFor(page, (s) => s.held, "held");
    await touch("touchCancel", p);
    await waitFor(page, (s) => !s.held, "released on cancel");
  });
});
