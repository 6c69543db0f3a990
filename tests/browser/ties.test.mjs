// Exact halves on the static page (the module compiled to WebAssembly): shown as
// the .gau shows them in the simulator, rounded away from zero as msvcrt rounds
// them, where the C library alone would round them to even.
import { after, before, describe, it } from "node:test";
import { launch, settled, staticUrl } from "./support.mjs";

/* field, value typed, readout, text: worked out from the rule, as in parity_ties.scn */
const HALVES = [
  ["NAV1 DME distance", "2.5", "nav1_dme_text", "003"],
  ["NAV2 DME distance", "0.5", "nav2_dme_text", "001"],
  ["MIN value", "998.5", "min_text", "999"],
  ["heading", "-0.5", "hdg_text", "-01"],
  ["ground speed", "1.2861405611038208", "gs_text", "003"],
  ["COM1 standby frequency", "0x18C5", "com1_standby_text", "118.13"],
  ["NAV1 active frequency", "0x00C5", "nav1_active_text", "100.13"],
];

describe("the static page's exact halves", () => {
  let browser, page;

  before(async () => {
    browser = await launch();
    page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    page.on("pageerror", (e) => console.error("page error:", e));
    await page.goto(staticUrl);
    await settled(page);
  });
  after(async () => {
    await browser?.close();
  });

  for (const [label, typed, readout, shown] of HALVES) {
    it(`shows ${label} ${typed} as "${shown}"`, async () => {
      const field = page.getByLabel(label, { exact: true });
      await field.fill(typed);
      await field.press("Enter");
      await page.waitForFunction(([r, t]) => document.getElementById("readout-" + r)?.textContent === t,
                                 [readout, shown], { timeout: 8000 });
    });
  }
});
