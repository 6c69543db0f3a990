// Drops that overlap in the page: a drop whose files are still being read when a
// newer one comes is left, whichever of its files is slow (the panel.cfg, the
// aircraft.cfg that lists its variants, the panel an alias names). When the slow
// file arrives at last, the newer panel stays shown, in the page and in the core.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { pageOn } from "./support.mjs";

const panelCfg = (title) => ["[Window Titles]", "Window00=" + title, "[Window00]", "size_mm=300,200",
                             "gauge00=Morvaltine!Morvaltine, 0, 0"].join("\r\n") + "\r\n";

describe("a slower earlier drop never overwrites a newer one", () => {
  let browser, page, errors;
  before(async () => ({ browser, page, errors } = await pageOn(false)));
  after(async () => browser?.close());

  /* the earlier drop's files, the one named `slow` held back until the newer drop is shown */
  const cases = [
    ["its panel.cfg", "panel.cfg", { "panel.cfg": panelCfg("Older") }],
    ["its aircraft.cfg", "Old/aircraft.cfg",
     { "Old/aircraft.cfg": "[fltsim.0]\r\ntitle=Old\r\npanel=\r\n", "Old/panel/panel.cfg": panelCfg("Older") }],
    ["the panel its alias names", "Aircraft/Base/panel/panel.cfg",
     { "Aircraft/Twin/panel/panel.cfg": "[fltsim]\r\nalias=Base\\panel\r\n",
       "Aircraft/Base/panel/panel.cfg": panelCfg("Older") }],
  ];
  for (const [what, slow, older] of cases)
    it(`when ${what} arrives last`, async () => {
      const got = await page.evaluate(async ([slow, older, newer]) => {
        const state = window.morvaltinePanel;
        let release, reading;
        const gate = new Promise((ok) => { release = ok; }), reached = new Promise((ok) => { reading = ok; });
        const entry = ([p, text], held = p === slow) => {
          const name = p.slice(p.lastIndexOf("/") + 1), bytes = new TextEncoder().encode(text);
          const file = !held ? new File([bytes], name)
                                  : { name, size: bytes.length, arrayBuffer: async () => { reading(); await gate; return bytes.buffer; } };
          return { path: p, file };
        };
        const first = state.load(Object.entries(older).map((e) => entry(e)));
        /* the newer drop comes while the slow file is being read */
        await reached;
        await state.load([entry(["panel.cfg", newer], false)]);
        const shown = state.panel && state.panel.windows[0].title;
        release();
        await first;
        const core = await window.morvaltinePage.panelCore();
        return { shown, title: state.panel.windows[0].title, bytes: new TextDecoder().decode(core.bytes()),
                 status: document.getElementById("panel-status").textContent,
                 variants: !document.getElementById("panel-variant-label").hidden, alias: state.alias };
      }, [slow, older, panelCfg("Newer")]);
      assert.equal(got.shown, "Newer", "the newer drop is shown while the earlier one waits");
      assert.equal(got.title, "Newer");
      assert.equal(got.bytes, panelCfg("Newer"), "the core holds the newer panel.cfg");
      assert.match(got.status, /^panel\.cfg: 1 window, 1 gauge/);
      assert.equal(got.variants, false, "no aircraft's variants offered for the newer drop");
      assert.equal(got.alias, null);
    });

  it("says nothing is wrong in the console", () => assert.deepEqual(errors, []));
});
