// Other gauges' files and aliases in the page, on both back ends (the static page
// from file:// and the served page): a gauge folder (File\ with the gauge's XML and
// its bitmap) dropped with the panel folder is drawn from its own bitmap as
// `panel --json` says; a cabinet is a box whose note says the command line draws
// it; an aircraft whose panel.cfg is an [fltsim] alias= shows the panel it names
// when that one is among the files dropped (and refuses to edit it there), and says
// it was not given otherwise.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { bench, bmp, output, pageOn, stopBench } from "./support.mjs";

const panelCfg = (lines) => lines.join("\r\n") + "\r\n";
/* an aircraft with a gauge folder and a cabinet beside its panel.cfg; another that
   shows the first one's panel through its alias */
const files = {
  "Aircraft/Base/panel/panel.cfg": panelCfg([
    "[Window Titles]", "Window00=Base main", "[Window00]", "size_mm=640,480",
    "gauge00=Needles!Clock, 10, 10", "gauge01=Dials!Airspeed, 200, 10, 60, 60",
    "gauge02=Morvaltine!Morvaltine, 220, 100"]),
  "Aircraft/Base/panel/Needles/Clock.xml": "<Gauge Name=\"Clock\"><Image Name=\"clock face.bmp\"/></Gauge>",
  "Aircraft/Base/panel/Needles/Clock Face.BMP": bmp(30, 20, [200, 30, 30]),
  "Aircraft/Base/panel/Dials.cab": Buffer.from("MSCF\0\0\0\0 not read by the page"),
  "Aircraft/Twin/aircraft.cfg": "[fltsim.0]\r\ntitle=Twin\r\npanel=\r\n",
  "Aircraft/Twin/panel/panel.cfg": panelCfg(["[fltsim]", "alias=base\\PANEL"]),
};

for (const served of [false, true]) {
  describe(`gauge folders, cabinets and aliases in the ${served ? "served" : "static"} page`, () => {
    let browser, page, server, errors, dir;
    const panel = () => page.evaluate(() => window.morvaltinePanel.panel);
    const status = () => page.locator("#panel-status").innerText();
    /* the files whose paths start with `prefix`, dropped on the page as a folder */
    async function drop(prefix) {
      const list = Object.entries(files).filter(([p]) => p.startsWith(prefix))
        .map(([p, body]) => [p, [...Buffer.from(body)]]);
      const loads = await page.evaluate(() => window.morvaltinePanel.drawn);
      await page.evaluate((list) => window.morvaltinePanel.load(list.map(([p, bytes]) =>
        ({ path: p, file: new File([new Uint8Array(bytes)], p.slice(p.lastIndexOf("/") + 1)) }))), list);
      await page.waitForFunction((n) => window.morvaltinePanel.panel && window.morvaltinePanel.drawn > n ||
                                        window.morvaltinePanel.panel && window.morvaltinePanel.panel.windows.length === 0, loads);
    }

    before(async () => {
      dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-gauges-"));
      for (const [p, body] of Object.entries(files)) {
        fs.mkdirSync(path.dirname(path.join(dir, p)), { recursive: true });
        fs.writeFileSync(path.join(dir, p), body);
      }
      ({ browser, page, server, errors } = await pageOn(served));
    });
    after(async () => {
      await browser?.close();
      await stopBench(server);
      if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    it("draws a gauge folder's gauge from its own bitmap, as panel --json reads it", async () => {
      await drop("Aircraft/Base/");
      const clock = (await panel()).windows[0].gauges[0].picture;
      assert.deepEqual(clock, { kind: "own", size: [30, 20], from: "clock face.bmp" });
      const cli = JSON.parse(execFileSync(bench, ["panel", path.join(dir, "Aircraft/Base/panel/panel.cfg"), "--json"],
                                          { encoding: "utf8" }));
      assert.deepEqual(clock, cli.windows[0].gauges[0].picture);
      /* the clock's red at its place in the window drawn */
      const red = await page.evaluate(() => {
        const v = window.morvaltinePanel, at = 4 * (15 * 640 + 15);
        return [...v.picture.subarray(at, at + 3)];
      });
      assert.deepEqual(red, [200, 30, 30]);
      fs.mkdirSync(output, { recursive: true });
      await page.locator("#panel-view").scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(output, `panel-gauges-${served ? "served" : "static"}.png`) });
    });

    it("says that cabinets are drawn by the command line", async () => {
      const p = await panel();
      const airspeed = p.windows[0].gauges[1].picture;
      assert.equal(airspeed.kind, "box");
      assert.match(airspeed.reason, /cabinets are drawn by the command line/);
      const notes = await page.locator("#panel-diagnostics, #panel-notes").allInnerTexts();
      assert.match(notes.join("\n"), /Dials!Airspeed is drawn as a box: the cabinet dials\.cab cannot be read: cabinets are drawn by the command line/);
    });

    it("follows an alias to the panel dropped with it, and says so", async () => {
      await drop("Aircraft/");
      const p = await panel();
      assert.equal(p.windows[0].title, "Base main");
      assert.equal(p.windows[0].gauges[0].picture.kind, "own");
      assert.deepEqual(await page.evaluate(() => window.morvaltinePanel.alias),
                       { file: "Aircraft/Twin/panel/panel.cfg", line: 2, value: "base\\PANEL", target: "Aircraft/Base/panel/panel.cfg" });
      assert.match(await status(), /^Aircraft\/Twin\/panel\/panel\.cfg:2: \[fltsim\] alias=base\\PANEL: the simulator shows the panel of Aircraft\/Base\/panel\/panel\.cfg/);
      /* the panel it names is every aircraft's that shares it: not edited through the alias */
      const refusals = await page.evaluate(async () => {
        const core = await window.morvaltinePage.panelCore();
        return [core.place(0, 5, 5, 0, 0).error, core.fix(0, "").error];
      });
      for (const why of refusals)
        assert.match(why, /alias=base\\PANEL: this aircraft shows the panel of Aircraft\/Base\/panel\/panel\.cfg; .* every aircraft that shares it/);
    });

    it("says an alias's panel was not given when it is not among the files", async () => {
      await drop("Aircraft/Twin/");
      const p = await panel();
      assert.equal(await page.evaluate(() => window.morvaltinePanel.alias), null);
      const d = p.diagnostics.find((x) => x.code === "alias-missing");
      assert.ok(d, JSON.stringify(p.diagnostics));
      assert.equal(d.line, 2);
      assert.match(d.message, /alias=base\\PANEL: no panel folder with a panel\.cfg of that name under the simulator's Aircraft folder, so the aircraft shows no panel \(it was not given to the page/);
      assert.match((await page.locator("#panel-diagnostics").allInnerTexts()).join("\n"), /was not given to the page/);
      assert.match(await status(), /^panel\.cfg:2: \[fltsim\] alias=base\\PANEL: no panel folder with a panel\.cfg of that name .* was not given to the page/);
      assert.deepEqual(errors, []);
    });
  });
}
