// Accessibility, checked by axe-core on both pages (served and static), at desktop and
// phone size: no violation of any rule it runs, in each state a user meets first (the
// page as it opens, with the log filled, with a panel loaded); and the disabled Step
// button legible, 4.5:1 against its background (axe leaves disabled controls out of
// its contrast rule).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { clickAt, contrast, freePort, launch, root, settled, startBench, staticUrl, stopBench, waitFor } from "./support.mjs";

const demo = path.join(root, "tests/bench/panelcfg/fixture/SIM/Aircraft/Demo/panel");
const panelFiles = ["panel.cfg", "main.bmp", "radio.bmp"].map((f) => path.join(demo, f));

/* the states, each reached from the one before it */
const states = [
  ["as it opens", async () => {}],
  ["with the log filled", async (page) => {
    await clickAt(page, 60, 20);
    await waitFor(page, (s) => s.log.some((e) => e.text.startsWith("press left at 60,20")), "the press");
    await settled(page);
  }],
  ["with a panel loaded", async (page) => {
    await page.locator("#panel-files").setInputFiles(panelFiles);
    await page.waitForFunction(() => window.morvaltinePanel.drawn > 0);
  }],
];

const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

let server, origin;
before(async () => {
  const port = await freePort();
  server = await startBench(port);
  origin = `http://127.0.0.1:${port}`;
});
after(async () => stopBench(server));

const screens = { desktop: { width: 1280, height: 800 }, phone: { width: 390, height: 844 } };

for (const served of [true, false]) describe(served ? "the served page, for everyone" : "the static page, for everyone", () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => browser?.close());

  for (const [screen, viewport] of Object.entries(screens)) {
    it(`has no axe-core violation on a ${screen}, as it opens, with the log filled and with a panel`, async () => {
      const page = await browser.newPage({ viewport, isMobile: screen === "phone", hasTouch: screen === "phone" });
      try {
        await page.goto(served ? origin + "/" : staticUrl);
        await settled(page);
        /* evaluated, not a script element: the served page allows no inline script */
        await page.evaluate(axeSource);
        for (const [state, reach] of states) {
          await reach(page);
          const violations = await page.evaluate(async () =>
            (await window.axe.run(document)).violations.map((v) => ({
              id: v.id, help: v.help, nodes: v.nodes.map((n) => n.target.join(" ") + ": " + n.failureSummary),
            })));
          assert.deepEqual(violations, [], state);
        }
      } finally {
        await page.close();
      }
    });
  }

  it("shows the disabled Step button at 4.5:1", async () => {
    const page = await browser.newPage({ viewport: screens.desktop });
    try {
      await page.goto(served ? origin + "/" : staticUrl);
      await settled(page);
      assert.ok(await page.locator("#step").isDisabled());
      const [fg, bg] = await page.evaluate(() => {
        const s = getComputedStyle(document.getElementById("step"));
        return [s.color, s.backgroundColor];
      });
      assert.ok(contrast(fg, bg) >= 4.5, `${fg} on ${bg}: ${contrast(fg, bg).toFixed(2)}:1`);
    } finally {
      await page.close();
    }
  });
});
