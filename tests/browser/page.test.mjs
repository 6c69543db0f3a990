// The page as an instrument, on the static page from file:// (the session in the
// page): the buttons, keyboard and touch, a phone's screen, megahertz and the special
// values in the fields, the readouts as text; and on the served page, its buttons and
// a server restart under an open page.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  assertSamePicture, at, bench, benchFrame, canvasPixels, clickAt, contrast, count, decodePng, freePort, launch, presses,
  settled, startBench, staticUrl, stopBench, text, waitFor,
} from "./support.mjs";

const BUTTONS = ["Save scenario", "Load scenario", "Reset", "Pause", "Step", "Save PNG"];
const keyEvents = (s, id) => s.log.filter((e) => e.text.startsWith("key event " + id)).length;

describe("the static page as an instrument", () => {
  let browser, context, page;

  before(async () => {
    browser = await launch();
    context = await browser.newContext({ viewport: { width: 1400, height: 900 }, acceptDownloads: true });
    page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e));
    await page.goto(staticUrl);
    await settled(page);
  });
  after(async () => {
    await browser?.close();
  });
  const state = () => page.evaluate(() => window.morvaltine.state);

  it("names its buttons and offers all of them", async () => {
    for (const name of BUTTONS) {
      const b = page.getByRole("button", { name, exact: true });
      assert.equal(await b.count(), 1, name);
    }
    for (const name of ["Save scenario", "Load scenario", "Reset", "Pause", "Save PNG"])
      assert.ok(await page.getByRole("button", { name, exact: true }).isEnabled(), name);
    assert.ok(await page.getByRole("button", { name: "Step", exact: true }).isDisabled(), "Step waits for Pause");
  });

  it("makes each of the 26 mouse areas a named control that keys press and hold", async () => {
    const areas = page.locator("#areas button");
    assert.equal(await areas.count(), 26);
    const names = await areas.evaluateAll((bs) => bs.map((b) => b.getAttribute("aria-label")));
    assert.equal(new Set(names).size, 26, "distinct names: " + names.join(", "));
    const knob = page.getByRole("button", { name: "COM1 fraction up", exact: true });
    const before = await state();
    await knob.focus();
    await page.keyboard.press("Space");
    const s = await waitFor(page, (st) => keyEvents(st, "0x10067") === keyEvents(before, "0x10067") + 1, "one step");
    await settled(page);
    assert.notEqual(text(s, 617), text(before, 617), "the standby tuned");
    /* holding the key repeats as holding the button does */
    const held = await state();
    await page.keyboard.down("Enter");
    await waitFor(page, (st) => st.held && keyEvents(st, "0x10067") >= keyEvents(held, "0x10067") + 3, "repeats");
    await page.keyboard.up("Enter");
    await waitFor(page, (st) => !st.held, "released");
  });

  it("takes megahertz in a frequency field, raw digits only with 0x", async () => {
    const field = page.getByLabel("COM1 standby frequency", { exact: true });
    await field.fill("121");
    await field.press("Enter");
    await waitFor(page, (s) => text(s, 617) === "121.00", "121.00");
    await settled(page);
    assertSamePicture(await canvasPixels(page), benchFrame(["--set", "617=121.00"]), "121 typed");
    await field.fill("0x1825");
    await field.press("Enter");
    await waitFor(page, (s) => text(s, 617) === "118.25", "raw 0x1825");
  });

  it("takes nan, inf, -inf and -0.0 as text and shows their readouts", async () => {
    const cases = [["heading", "nan", "hdg_text", "---"], ["heading", "-inf", "hdg_text", "---"],
                   ["ground speed", "-0.0", "gs_text", "000"], ["MIN value", "inf", "min_text", "999"]];
    for (const [label, typed, readout, shown] of cases) {
      const field = page.getByLabel(label, { exact: true });
      await field.fill(typed);
      await field.press("Enter");
      await page.waitForFunction(([r, t]) => document.getElementById("readout-" + r).textContent === t,
                                 [readout, shown]);
    }
    assert.equal(await page.locator("#readouts").getAttribute("aria-live"), "polite");
    await page.getByLabel("heading", { exact: true }).fill("275");
    await page.getByLabel("heading", { exact: true }).press("Enter");
  });

  it("shows a refusal beside its field until the field reverts", async () => {
    const field = page.getByLabel("NAV1 standby frequency", { exact: true });
    const shownBefore = text(await state(), 872);
    await field.fill("99.99");
    await field.press("Enter");
    await page.waitForFunction(() => document.getElementById("err-872").textContent !== "");
    assert.equal(await field.getAttribute("aria-invalid"), "true");
    assert.match(await page.locator("#alert").innerText(), /NAV1 standby frequency/);
    assert.equal(await field.inputValue(), "99.99", "the rejected entry stays with its reason");
    await field.press("Escape");
    assert.equal(await page.locator("#err-872").innerText(), "");
    assert.equal(await field.inputValue(), shownBefore, "reverted");
  });

  it("has input borders of at least 3:1 against what surrounds them", async () => {
    const colours = await page.evaluate(() => {
      const i = getComputedStyle(document.getElementById("var-81"));
      return { border: i.borderTopColor, inside: i.backgroundColor, page: getComputedStyle(document.body).backgroundColor };
    });
    assert.ok(contrast(colours.border, colours.inside) >= 3, JSON.stringify(colours));
    assert.ok(contrast(colours.border, colours.page) >= 3, JSON.stringify(colours));
  });

  it("pauses, steps one frame and resumes", async () => {
    const pause = page.getByRole("button", { name: "Pause", exact: true });
    await pause.click();
    assert.equal(await pause.getAttribute("aria-pressed"), "true");
    const paused = await state();
    await clickAt(page, 25, 95); /* COM1 STBY, queued until the next frame */
    await page.waitForTimeout(200);
    assert.equal(presses(await state(), 25, 95), presses(paused, 25, 95), "nothing runs while paused");
    await page.getByRole("button", { name: "Step", exact: true }).click();
    await waitFor(page, (s) => presses(s, 25, 95) === presses(paused, 25, 95) + 1, "the step ran the press");
    await pause.click();
    assert.equal(await pause.getAttribute("aria-pressed"), "false");
    await settled(page);
  });

  it("saves the panel as PNG, the canvas's own pixels", async () => {
    const [download] = await Promise.all([page.waitForEvent("download"),
                                          page.getByRole("button", { name: "Save PNG", exact: true }).click()]);
    const file = await download.path();
    assertSamePicture(decodePng(fs.readFileSync(file)), await canvasPixels(page), "the saved PNG");
  });

  it("saves the session as a scenario that run replays to the same picture", async () => {
    await page.getByLabel("heading", { exact: true }).fill("123");
    await page.getByLabel("heading", { exact: true }).press("Enter");
    await clickAt(page, 60, 50);
    await clickAt(page, 160, 300);
    await waitFor(page, (s) => presses(s, 160, 300) >= 1, "the presses");
    await settled(page);
    const [download] = await Promise.all([page.waitForEvent("download"),
                                          page.getByRole("button", { name: "Save scenario", exact: true }).click()]);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-journal-"));
    try {
      const scenario = path.join(dir, "session.scn"), png = path.join(dir, "end.png");
      fs.writeFileSync(scenario, fs.readFileSync(await download.path(), "utf8") + `\npng ${png}\n`);
      execFileSync(bench, ["run", scenario], { stdio: ["ignore", "ignore", "pipe"] });
      assertSamePicture(await canvasPixels(page), decodePng(fs.readFileSync(png)), "the replayed session");
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it("loads a scenario and shows its failed expectation with its line", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-load-"));
    try {
      const file = path.join(dir, "check.scn");
      fs.writeFileSync(file, "set 81 90\nframe\nexpect text 13 \"090\"\nexpect text 13 \"091\"\nframe 2\n");
      await page.locator("#scenario-file").setInputFiles(file);
      await page.waitForFunction(() => /check\.scn done|check\.scn stopped/.test(document.getElementById("log").innerText));
      const log = await page.locator("#log").innerText();
      assert.match(log, /check\.scn:4: expectation failed/);
      assert.doesNotMatch(log, /check\.scn:3:/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it("resets to a fresh module with the defaults", async () => {
    await clickAt(page, 357, 339); /* display off */
    await waitFor(page, (s) => s.log.some((e) => e.kind === "sound"), "the switch");
    await page.getByRole("button", { name: "Reset", exact: true }).click();
    const s = await waitFor(page, (st) => text(st, 617) === "121.50" && !st.log.some((e) => e.kind === "sound"),
                            "the defaults");
    assert.equal(s.journal.bytes, 0, "the journal cleared");
    await settled(page);
    assertSamePicture(await canvasPixels(page), benchFrame([]), "after Reset");
  });

  it("fits the panel to the window", async () => {
    await page.setViewportSize({ width: 800, height: 600 });
    await page.selectOption("#zoom", "fit");
    const box = await page.locator("#panel").boundingBox();
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 800 && box.y + box.height <= 600, JSON.stringify(box));
    assert.ok(box.width > 418, "larger than 1:1 where there is room");
    await page.selectOption("#zoom", "1");
    await page.setViewportSize({ width: 1400, height: 900 });
  });
});

describe("the static page on a phone", () => {
  let browser, page, cdp;
  before(async () => {
    browser = await launch();
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               isMobile: true, hasTouch: true });
    page = await context.newPage();
    await page.goto(staticUrl);
    await settled(page);
    cdp = await context.newCDPSession(page);
  });
  after(async () => browser?.close());

  const touch = (type, p) => cdp.send("Input.dispatchTouchEvent",
                                      { type, touchPoints: type === "touchEnd" ? [] : [{ x: p.x, y: p.y }] });

  it("does not scroll sideways and shows the whole panel at the screen's width", async () => {
    const m = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: window.innerWidth }));
    assert.equal(m.inner, 390);
    assert.ok(m.scroll <= 390, `page ${m.scroll} wide`);
    const box = await page.locator("#panel").boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 390 && box.y >= 0 && box.y + box.height <= 844, JSON.stringify(box));
    assert.ok(box.width >= 360, `the panel ${box.width} wide`);
  });

  it("presses on a touch and repeats while the finger stays", async () => {
    const before = await page.evaluate(() => window.morvaltine.state);
    const p = await at(page, 25, 95);
    await touch("touchStart", p);
    await touch("touchEnd", p);
    await waitFor(page, (s) => text(s, 23) === text(before, 617), "the exchange");
    const held = await page.evaluate(() => window.morvaltine.state);
    const knob = await at(page, 60, 50);
    await touch("touchStart", knob);
    await waitFor(page, (s) => s.held && keyEvents(s, "0x10066") >= keyEvents(held, "0x10066") + 3, "repeats");
    await touch("touchEnd", knob);
    await waitFor(page, (s) => !s.held, "released");
  });
});

describe("the served page", () => {
  let browser, page, server, port;
  const failed = [];
  before(async () => {
    port = await freePort();
    server = await startBench(port);
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on("response", (r) => { if (r.status() >= 400) failed.push(r.status() + " " + r.url()); });
    await page.goto(`http://127.0.0.1:${port}/`);
    await settled(page);
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("loads its script, style sheet and icon without a failed request", async () => {
    await page.waitForTimeout(300);
    assert.deepEqual(failed, []);
    const icon = await page.evaluate(async () => (await fetch("/favicon.ico")).status);
    assert.equal(icon, 200);
  });

  it("offers the session's buttons, Step once paused", async () => {
    for (const name of ["Save PNG", "Save scenario", "Load scenario", "Reset", "Pause"])
      assert.ok(await page.getByRole("button", { name, exact: true }).isEnabled(), name);
    const step = page.getByRole("button", { name: "Step", exact: true });
    assert.ok(await step.isDisabled(), "Step waits for Pause");
    assert.match(await step.getAttribute("title"), /Pause first/);
  });

  it("covers the panel while the bench is away and follows it when it restarts", async () => {
    await clickAt(page, 25, 95);
    await clickAt(page, 60, 20);
    await waitFor(page, (s) => presses(s, 60, 20) === 1, "the presses");
    await settled(page);
    await stopBench(server);
    await page.locator("#offline").waitFor({ state: "visible" });
    assert.match(await page.locator("#offline").innerText(), /Disconnected/);
    server = await startBench(port);
    await page.locator("#offline").waitFor({ state: "hidden", timeout: 15000 });
    await waitFor(page, (s) => presses(s, 60, 20) === 0, "the new session's log", 15000);
    await settled(page);
    assertSamePicture(await canvasPixels(page), benchFrame([]), "the new session's frame");
    await clickAt(page, 25, 95);
    await waitFor(page, (s) => presses(s, 25, 95) === 1, "a press in the new session");
    await settled(page);
    assertSamePicture(await canvasPixels(page), benchFrame(["--click", "25,95"]), "the new session's press");
  });
});
