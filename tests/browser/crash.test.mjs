// A module that stops, on both back ends: the tests' faulty gauge under the served
// page (heading 13 crashes it in its child), and on the static page a trap of the
// page's own core after a frame (the linked module does not crash by itself, so the
// test's init script makes the core's tick throw once, as a trap in it would). The
// page sends nothing while no module runs and says why once, the log has the crash
// after the input that caused it, once, and "Restart, keeping the session" brings
// the session back without that input.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { freePort, launch, root, staticUrl, startBench, stopBench, waitFor } from "./support.mjs";

const asan = path.join(root, "build/native-asan");
const faulty = path.join(asan, "tests/bench/serve/test_faulty_gauge.so");

/* the static page's core, its tick made to throw once when window.trapAfterTick is set */
function trapOnce() {
  let real;
  Object.defineProperty(window, "MorvaltineCore", {
    configurable: true,
    get: () => real,
    set(factory) {
      real = async (...args) => {
        const m = await factory(...args);
        /* the core puts its own function in place on the first call: kept underneath */
        let tick = m._mv_tick;
        const trapping = () => {
          const bits = tick();
          if (window.trapAfterTick) {
            window.trapAfterTick = false;
            throw new WebAssembly.RuntimeError("unreachable");
          }
          return bits;
        };
        Object.defineProperty(m, "_mv_tick", { configurable: true, get: () => trapping, set: (f) => { tick = f; } });
        return m;
      };
    },
  });
}

for (const served of [true, false]) describe(served ? "the served page over a module that crashes" : "the static page over a core that traps", () => {
  let browser, page, server;
  const consoleErrors = [], posted = [];
  before(async () => {
    let url = staticUrl;
    if (served) {
      const port = await freePort();
      server = await startBench(port, { module: faulty, program: path.join(asan, "bin/morvaltine-bench") });
      url = `http://127.0.0.1:${port}/`;
    }
    browser = await launch();
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
    page.on("pageerror", (e) => consoleErrors.push(String(e)));
    page.on("request", (r) => { if (r.method() === "POST") posted.push(r.url()); });
    if (!served) await page.addInitScript(trapOnce);
    await page.goto(url);
    await waitFor(page, (s) => s.frame >= 1, "the first frame");
  });
  after(async () => {
    await browser?.close();
    await stopBench(server);
  });

  it("stops, sends nothing, says why once, and restarts keeping the session", async () => {
    const heading = (h) => page.evaluate((v) => window.morvaltine.backend.setVariable(81, v), h);
    assert.equal(await heading("12"), null);
    await waitFor(page, (s) => s.variables.find((v) => v.id === 81).value === 12, "heading 12");
    assert.equal(await page.locator("#restart").isHidden(), true, "no Restart while the module runs");
    /* queued at once; the tick that applies it traps (on the static page) */
    assert.equal(await page.evaluate(() => {
      const sent = window.morvaltine.backend.setVariable(81, "13");
      window.trapAfterTick = true;
      return sent;
    }), null);
    await page.waitForFunction(() => /^stopped: /.test(document.getElementById("status").textContent));
    await page.locator("#restart").waitFor({ state: "visible" });

    /* the log: the change, then the crash, once */
    const log = await page.locator("#log li").allTextContents();
    const change = log.findIndex((t) => t.includes("heading (81) = 13"));
    const crashes = log.map((t, i) => [t, i]).filter(([t]) => /crashed|stopped the page's core/.test(t));
    assert.equal(crashes.length, 1, log.join("\n"));
    assert.ok(change >= 0 && change < crashes[0][1], log.join("\n"));

    /* presses and changes are not sent; the alert says why, once */
    const sent = posted.length, errors = await page.evaluate(() => window.morvaltine.errors.length);
    const box = await page.locator("#panel").boundingBox();
    for (let i = 0; i < 3; i++) await page.mouse.click(box.x + 20, box.y + 20);
    await page.fill("#var-81", "11");
    await page.press("#var-81", "Enter");
    await page.waitForFunction(() => /^Not sent: no module runs/.test(document.getElementById("alert").textContent));
    assert.equal(posted.length, sent, "nothing posted while no module runs");
    assert.equal(await page.evaluate(() => window.morvaltine.errors.length), errors + 1, "said once");
    assert.deepEqual(consoleErrors, []);

    await page.click("#restart");
    await waitFor(page, (st) => !(st.module && st.module.running === false) &&
                  st.variables.find((v) => v.id === 81).value === 12, "the session back", 15000);
    const said = await page.locator("#log").textContent();
    assert.match(said, /step \d+ \(set 81 13\) led the previous (version|instance) to (crash|stop) and was left out/);
    await page.waitForFunction(() => !/^stopped/.test(document.getElementById("status").textContent));
    assert.equal(await page.locator("#restart").isHidden(), true);
    assert.equal(await heading("12"), null, "the module takes input again");
    assert.deepEqual(consoleErrors, []);
  });
});
