// The command line and the page give the same JSON for the same files: the demo
// panel, an aircraft folder of two variants one of which is an alias, and a screen,
// each read by `panel --json` and by the static page. The page holds what it is
// given as one folder, where the command line finds files in the simulator's
// folders: a found file's path is compared by its name.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bench, pageOn, root } from "./support.mjs";

const panelCfg = (lines) => lines.join("\r\n") + "\r\n";

/* the document as both give it, a found file's path by its lower-case name */
function comparable(doc, dir) {
  const j = structuredClone(doc);
  const name = (p) => p.slice(p.replace(/[\\/]$/, "").search(/[^\\/]*[\\/]?$/)).toLowerCase();
  const paths = new RegExp(dir.replace(/[.*+?^${}()|[\]\\]/g, "\\$&") + "/[^\\s,;:()]*", "g");
  for (const k of ["file", "folder", "titles", "screen"]) delete j[k];
  /* the panel an alias names: by its path inside the folder both read */
  if (j.alias) j.alias.target = j.alias.target.replace(dir + "/", "");
  for (const w of [...j.windows, ...j.vcockpits])
    for (const g of w.gauges) {
      delete g.frame; /* the command line runs the gauge */
      delete g.tried;
      if (g.found) g.found = name(g.found);
    }
  for (const d of j.diagnostics) d.message = d.message.replace(paths, (p) => name(p));
  return j;
}

describe("the command line and the page give the same JSON", () => {
  let browser, page, errors, dir;
  /* (status 1: the panel has errors) */
  const cli = (...args) => JSON.parse(spawnSync(bench, ["panel", ...args, "--json"], { encoding: "utf8" }).stdout);
  /* the files under the prefixes, dropped on the page as a folder: the panel's JSON */
  async function drop(prefixes, variant) {
    const list = [];
    const walk = (rel) => {
      for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
        const p = rel ? rel + "/" + e.name : e.name;
        if (e.isDirectory()) walk(p);
        else if ([].concat(prefixes).some((x) => p.startsWith(x))) list.push([p, [...fs.readFileSync(path.join(dir, p))]]);
      }
    };
    walk("");
    await page.evaluate(([list, variant]) => {
      window.morvaltinePanel.panel = null;
      window.morvaltinePanel.load(list.map(([p, bytes]) =>
        ({ path: p, file: new File([new Uint8Array(bytes)], p.slice(p.lastIndexOf("/") + 1)) })), variant);
    }, [list, variant]);
    await page.waitForFunction(() => window.morvaltinePanel.panel);
    return page.evaluate(() => window.morvaltinePanel.panel);
  }

  before(async () => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-same-"));
    fs.cpSync(path.join(root, "tests/bench/panelcfg/fixture/SIM"), path.join(dir, "SIM"), { recursive: true });
    /* Morvaltine installed, so that both find it */
    fs.writeFileSync(path.join(dir, "SIM/Gauges/Morvaltine.gau"), "stands for the module");
    const files = {
      "SIM/Aircraft/Base/panel/panel.cfg": panelCfg([
        "[Window Titles]", "Window00=Base main", "Window02=Gap", "[Window00]", "size_mm=640,480",
        "gauge00=Needles!Clock, 10, 10", "gauge01=Morvaltine!Morvaltine, 220, 100", "guage02=Morvaltine!Morvaltine, 0, 0",
        "[Window02]", "size_mm=300,200", "visible=0", "gauge00=Morvaltine!Morvaltine, 0, 0, 209, 183"]),
      "SIM/Aircraft/Base/panel/Needles/Clock.xml": "<Gauge Name=\"Clock\"><Image Name=\"face.bmp\"/></Gauge>",
      "SIM/Aircraft/Base/panel/Needles/face.bmp": fs.readFileSync(path.join(dir, "SIM/Aircraft/Demo/panel/radio.bmp")),
      "SIM/Aircraft/Twin/aircraft.cfg": "[fltsim.0]\r\ntitle=Twin\r\npanel=\r\n[fltsim.1]\r\ntitle=Twin IFR\r\npanel=IFR\r\n",
      "SIM/Aircraft/Twin/panel/panel.cfg": panelCfg(["[fltsim]", "alias=base\\PANEL"]),
      "SIM/Aircraft/Twin/panel.IFR/panel.cfg": panelCfg([
        "[Window Titles]", "Window00=IFR", "[Window00]", "size_mm=800,600", "gauge00=Morvaltine!Morvaltine, 700, 0"]),
    };
    for (const [p, body] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, p)), { recursive: true });
      fs.writeFileSync(path.join(dir, p), body);
    }
    ({ browser, page, errors } = await pageOn(false));
  });
  after(async () => {
    await browser?.close();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it("over the demo panel", async () => {
    const expected = cli(path.join(dir, "SIM/Aircraft/Demo/panel/panel.cfg"));
    assert.ok(expected.diagnostics.length > 10);
    /* the page is given the Gauges folder's files with the panel's */
    const got = await drop(["SIM/Aircraft/Demo/panel/", "SIM/Gauges/"]);
    assert.deepEqual(comparable(got, dir), comparable(expected, dir));
  });

  it("over an aircraft folder of variants, one an alias of another aircraft's panel", async () => {
    const expected = cli(path.join(dir, "SIM/Aircraft/Twin"));
    assert.deepEqual(expected.panels.map((p) => p.folder), ["panel", "panel.IFR"]);
    const variants = await page.evaluate(async () => {
      const core = await window.morvaltinePage.panelCore();
      return core.variants(new TextEncoder().encode("[fltsim.0]\r\ntitle=Twin\r\npanel=\r\n[fltsim.1]\r\ntitle=Twin IFR\r\npanel=IFR\r\n"));
    });
    assert.deepEqual(variants, expected.panels.map(({ folder, titles }) => ({ folder, titles })));
    for (const p of expected.panels) {
      const got = await drop(["SIM/Aircraft/", "SIM/Gauges/"], p.folder);
      assert.deepEqual(comparable(got, dir), comparable(p, dir), p.folder);
    }
    assert.deepEqual(expected.panels[0].alias, { line: 2, target: path.join(dir, "SIM/Aircraft/Base/panel/panel.cfg") },
                     "the first is the alias's");
  });

  it("over a screen", async () => {
    const expected = cli(path.join(dir, "SIM/Aircraft/Base/panel/panel.cfg"), "--screen", "1024,768");
    await drop(["SIM/Aircraft/Base/", "SIM/Gauges/"]);
    const layout = await page.evaluate(async () => {
      const core = await window.morvaltinePage.panelCore();
      return core.screen(1024, 768, []);
    });
    const { notes, ...screen } = layout;
    assert.deepEqual(screen, expected.screen);
    /* the screen's notes are the command line's among its diagnostics */
    for (const n of notes) assert.ok(expected.diagnostics.some((d) => d.line === n.line && d.message === n.message), n.message);
    assert.deepEqual(errors, []);
  });
});
