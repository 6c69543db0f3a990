// The preview in a real browser, in both back ends: the native bench's `serve` on
// a free port, and the static page from file:// with the session in the page; the
// system Chromium driven by playwright-core, the panel read back from the canvas.
// Screenshots of each step go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  at as atPixel, clickAt as clickPixel, count, freePort, launch, output, settled, startBench, staticUrl, stopBench,
  text, value, waitFor,
} from "./support.mjs";

/* The drawn pixels of a text window, read from the canvas. */
async function region(page, name) {
  return page.evaluate((n) => {
    const t = window.morvaltine.state.texts.find((e) => e.name === n);
    const g = document.getElementById("panel").getContext("2d");
    return Array.from(g.getImageData(t.x, t.y, t.w, t.h).data).join(",");
  }, name);
}

const logText = (page) => page.locator("#log").innerText();

for (const served of [true, false]) describe(served ? "the live preview" : "the static page's preview", () => {
  let server, browser, page, origin;
  const tag = served ? "serve" : "static";

  const at = (x, y) => atPixel(page, x, y);
  const clickAt = (x, y, button = "left") => clickPixel(page, x, y, button);
  const shot = (name) => page.screenshot({ path: path.join(output, tag + "-" + name), fullPage: true });

  before(async () => {
    fs.mkdirSync(output, { recursive: true });
    if (served) {
      const port = await freePort();
      server = await startBench(port);
      origin = `http://127.0.0.1:${port}`;
    }
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on("pageerror", (e) => console.error("page error:", e));
    await page.goto(served ? origin + "/" : staticUrl);
    await waitFor(page, (s) => s.frame >= 1, "the first frame");
    await settled(page);
    await shot("01-open.png");
  });

  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("shows the host's cursors over the mouse areas", async () => {
    const cursorAt = (x, y) =>
      page.evaluate(async ([cx, cy]) => getComputedStyle(document.elementFromPoint(cx, cy)).cursor, [x, y]);
    for (const [x, y, cursor] of [[25, 22, "n-resize"], [25, 50, "s-resize"], [28, 96, "pointer"], [358, 339, "pointer"]]) {
      const p = await at(x, y);
      assert.equal(await cursorAt(p.x, p.y), cursor, `cursor at ${x},${y}`);
    }
  });

  it("a click on COM1's upper left knob area tunes the standby and logs 0x10065", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    const pixels = await region(page, "com1_standby_text");
    await clickAt(25, 22);
    await waitFor(page, (s) => s.log.some((e) => e.text.includes("key event 0x10065")), "key event 0x10065");
    assert.match(await logText(page), /key event 0x10065/);
    const s = await waitFor(page, (st) => text(st, 617) !== text(before, 617), "the standby tuned");
    assert.equal(text(s, 23), text(before, 23), "the active frequency stays");
    await settled(page);
    assert.notEqual(await region(page, "com1_standby_text"), pixels, "the standby window redrawn");
    await shot("02-com1-knob.png");
  });

  it("STBY exchanges COM1's active and standby frequencies", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    const active = await region(page, "com1_active_text");
    await clickAt(28, 96);
    const s = await waitFor(page, (st) => text(st, 23) === text(before, 617) && text(st, 617) === text(before, 23),
                            "the exchange");
    assert.notEqual(text(s, 23), text(before, 23));
    await settled(page);
    assert.notEqual(await region(page, "com1_active_text"), active);
    assert.match(await logText(page), /key event 0x10344/);
    await shot("03-com1-stby.png");
  });

  it("the power switch covers the display and asks for the click sound", async () => {
    const active = await region(page, "com1_active_text");
    const sounds = await page.evaluate(() => window.morvaltine.soundsPlayed);
    await clickAt(358, 339);
    await waitFor(page, (s) => s.log.some((e) => e.kind === "sound"), "a sound request");
    assert.match(await logText(page), /sound sound\\click2\.wav/);
    await settled(page);
    assert.notEqual(await region(page, "com1_active_text"), active, "the cover over the readout");
    assert.equal(await page.evaluate(() => window.morvaltine.soundsPlayed), sounds + 1);
    if (served) {
      const wav = await page.evaluate(async () => {
        const r = await fetch("/sound/click2.wav");
        return { type: r.headers.get("content-type"), head: new TextDecoder().decode((await r.arrayBuffer()).slice(0, 4)) };
      });
      assert.deepEqual(wav, { type: "audio/wav", head: "RIFF" });
    }
    await shot("04-power-off.png");
    await clickAt(358, 339);
    await waitFor(page, (s) => s.log.filter((e) => e.kind === "sound").length === 2, "the second click");
    await settled(page);
    assert.equal(await region(page, "com1_active_text"), active, "the display back");
  });

  it("the heading variable edited on the page moves the readout", async () => {
    const pixels = await region(page, "hdg_text");
    await page.fill("#var-81", "123");
    await page.press("#var-81", "Enter");
    await waitFor(page, (s) => value(s, 81) === 123, "heading 123");
    const s = await waitFor(page, (st) => st.texts.find((t) => t.name === "hdg_text").text.includes("123"),
                            "the readout text");
    assert.ok(s);
    await settled(page);
    assert.notEqual(await region(page, "hdg_text"), pixels);
    await shot("05-heading.png");
  });

  it("a bad frequency is refused with its reason and changes nothing", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    await page.fill("#var-617", "99.99");
    await page.press("#var-617", "Enter");
    await page.waitForFunction(() => document.getElementById("err-617").textContent !== "");
    assert.match(await page.locator("#err-617").innerText(), /frequency/);
    assert.equal(await page.locator("#var-617").getAttribute("aria-invalid"), "true");
    await page.waitForTimeout(200);
    const s = await page.evaluate(() => window.morvaltine.state);
    assert.equal(text(s, 617), text(before, 617));
  });

  it("a field shows the value the session holds: -0.0 as itself, a negative switch on", async () => {
    const cases = [
      [81, "-0.0", "#var-81", (l) => l.inputValue(), "-0.0"],
      [81, "0", "#var-81", (l) => l.inputValue(), "0"],
      [874, "-1", "#var-874", (l) => l.isChecked(), true],
      [874, "0", "#var-874", (l) => l.isChecked(), false],
      [874, "1", "#var-874", (l) => l.isChecked(), true],
    ];
    for (const [id, sent, field, read, shown] of cases) {
      const why = await page.evaluate(([i, v]) => window.morvaltine.backend.setVariable(i, v), [id, sent]);
      assert.equal(why, null, `${id} = ${sent}`);
      await waitFor(page, (s) => Object.is(value(s, id), Number(sent)), `${id} = ${sent} in the state`);
      await page.waitForFunction(([f, want]) => {
        const e = document.querySelector(f);
        return (e.type === "checkbox" ? e.checked : e.value) === want;
      }, [field, shown]);
      assert.equal(await read(page.locator(field)), shown, `${id} = ${sent}`);
    }
  });

  it("holding a knob area repeats its step until release", async () => {
    const before = count(await logText(page), "key event 0x10067");
    const start = await page.evaluate(() => window.morvaltine.state);
    const p = await at(60, 22);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await waitFor(page, (s) => s.held, "held");
    await page.waitForTimeout(1000); /* from the press's arrival: 1 call, then 3 repeats at 18 frames a second */
    await page.mouse.up();
    await waitFor(page, (s) => !s.held, "released");
    await page.waitForTimeout(300);
    const steps = count(await logText(page), "key event 0x10067") - before;
    assert.ok(steps >= 3, `${steps} steps in about a second`);
    await page.waitForTimeout(500);
    assert.equal(count(await logText(page), "key event 0x10067") - before, steps, "no steps after release");
    const s = await page.evaluate(() => window.morvaltine.state);
    assert.notEqual(text(s, 617), text(start, 617));
    await settled(page);
    await shot("06-hold.png");
  });

  it("the right button reaches the hit test without a context menu", async () => {
    await clickAt(25, 22, "right");
    await waitFor(page, (s) => s.log.some((e) => e.text.startsWith("press right at 25,22")), "the right press");
    assert.match(await logText(page), /press right at 25,22: area 10 .*not called/);
  });

  it("the overlay shows the mouse areas and the zoom doubles the picture crisply", async () => {
    const frame = await page.evaluate(() => window.morvaltine.state.frame);
    await page.check("#overlay");
    await waitFor(page, (s) => s.overlay && s.frame > frame, "the overlay drawn");
    await page.selectOption("#zoom", "2");
    const box = await page.locator("#panel").boundingBox();
    assert.equal(Math.round(box.width), 836);
    assert.deepEqual(await page.evaluate(() => [document.getElementById("panel").width, document.getElementById("panel").height]),
                     [418, 366], "the backing store stays 1:1");
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("panel")).imageRendering), "pixelated");
    await settled(page);
    await shot("07-overlay-zoom.png");
    await clickAt(25, 22); /* through the zoom, the same area */
    await waitFor(page, (s) => s.log.filter((e) => e.text.startsWith("press left at 25,22")).length === 2,
                  "the zoomed press");
    await page.uncheck("#overlay");
    await waitFor(page, (s) => !s.overlay, "the overlay off");
    await page.selectOption("#zoom", "1");
  });

  it("takes posts from its own page and refuses another origin", { skip: !served && "no server" }, async () => {
    const status = await page.evaluate(async () => {
      const r = await fetch("/api/press", { method: "POST", body: '{"x":1,"y":1}', headers: { Origin: "http://evil" } });
      return r.status;
    });
    /* the browser sets Origin itself, so this one is the page's own and passes */
    assert.equal(status, 202);
    const r = await fetch(origin + "/api/press", { method: "POST", body: '{"x":1,"y":1}', headers: { Origin: "http://evil.example" } });
    assert.equal(r.status, 403);
  });
});
