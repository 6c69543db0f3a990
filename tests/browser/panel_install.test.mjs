// The install zip (button#panel-install) in the static and the served page, opened
// here with fflate (the page's own copy): with no panel it holds the shipped module
// and INSTALL.txt with the line to add by hand; with an aircraft's folder, its panel
// folder's panel.cfg at its place in the simulator's folder, byte-equal to what
// `panel --place` writes for the spot placed in the page, the file as loaded beside
// it as panel.cfg.orig, and Gauges/Morvaltine.gau, byte-equal to the Windows build.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { bench, output, pageOn, root, settled, stopBench } from "./support.mjs";

const { unzipSync } = createRequire(import.meta.url)(path.join(root, "bench/web/node_modules/fflate"));
const gau = fs.readFileSync(path.join(root, "build/win32/bin/Morvaltine.gau"));

/* an aircraft with two panel folders; its panel.cfg files in the Windows code page
   (0xE9 in a title) with CR LF, the IFR one with no line end at its end */
const cfg = (title, tail) => Buffer.concat([Buffer.from("[Window Titles]\r\nWindow00="), Buffer.from(title, "latin1"),
  Buffer.from("\r\n\r\n[Window00]\r\nsize_mm=1024,768\r\ngauge00=Other!Clock, 10, 10, 100, 100 // left\r\n" + tail)]);
const files = {
  "Aircraft/Cub/aircraft.cfg": Buffer.from("[fltsim.0]\r\ntitle=Cub\r\npanel=\r\n[fltsim.1]\r\ntitle=Cub IFR\r\npanel=IFR\r\n"),
  "Aircraft/Cub/panel/panel.cfg": cfg("Tableau \xe9", "gauge01=Other!Vsi, 120, 10, 100, 100\r\n"),
  "Aircraft/Cub/panel.IFR/panel.cfg": cfg("IFR", "gauge01=Other!Vsi, 120, 10, 100, 100"),
};

async function install(page) {
  const [d] = await Promise.all([page.waitForEvent("download"), page.locator("#panel-install").click()]);
  const zip = unzipSync(new Uint8Array(fs.readFileSync(await d.path())));
  return { name: d.suggestedFilename(), zip, text: Buffer.from(zip["INSTALL.txt"] || []).toString("latin1") };
}
const same = (a, b, what) => assert.ok(Buffer.from(a).equals(Buffer.from(b)), what);

for (const served of [false, true]) {
  describe(`the install zip of the ${served ? "served" : "static"} page`, () => {
    let browser, page, server, errors, dir;
    const tag = served ? "-served" : "";
    /* the files whose paths start with `prefix`, their folder below Aircraft dropped on the page */
    async function drop(prefix, variant) {
      const list = Object.entries(files).filter(([p]) => p.startsWith(prefix)).map(([p, b]) => [p.slice("Aircraft/".length), [...b]]);
      const loads = await page.evaluate(() => window.morvaltinePanel.drawn);
      await page.evaluate(([list, variant]) => window.morvaltinePanel.load(list.map(([p, bytes]) =>
        ({ path: p, file: new File([new Uint8Array(bytes)], p.slice(p.lastIndexOf("/") + 1)) })), variant), [list, variant]);
      await page.waitForFunction((n) => window.morvaltinePanel.panel && window.morvaltinePanel.drawn > n, loads);
    }
    /* Morvaltine put in Window00 by the page and moved with the keys: its box */
    async function placeInPage() {
      await page.locator("#panel-edit").check();
      await page.locator("#panel-place").click();
      await page.waitForFunction(() => window.morvaltinePanel.panel.windows[0].gauges.some((g) => g.runs));
      await page.locator("#panel-view").focus();
      for (const key of ["Shift+ArrowRight", "ArrowRight", "ArrowDown", "ArrowDown"]) await page.keyboard.press(key);
      await page.waitForFunction(() => window.morvaltinePanel.panel.windows[0].gauges.find((g) => g.runs).y === 2);
      await page.locator("#panel-edit").uncheck();
      return page.evaluate(() => window.morvaltinePanel.panel.windows[0].gauges.find((g) => g.runs));
    }
    /* what `panel --place` writes for the same spot, in a copy of the file */
    function placed(file, b) {
      const copy = path.join(dir, String(Math.random()).slice(2));
      fs.mkdirSync(copy);
      fs.writeFileSync(path.join(copy, "panel.cfg"), files[file]);
      execFileSync(bench, ["panel", path.join(copy, "panel.cfg"), "--place", `0,${b.x},${b.y},${b.w},${b.h}`], { stdio: "ignore" });
      return fs.readFileSync(path.join(copy, "panel.cfg"));
    }

    before(async () => {
      fs.mkdirSync(output, { recursive: true });
      dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-install-"));
      ({ browser, page, server, errors } = await pageOn(served));
      await settled(page);
    });
    after(async () => {
      await browser?.close();
      await stopBench(server);
      if (dir) fs.rmSync(dir, { recursive: true, force: true });
    });

    it("with no panel loaded gives the module and the line to add by hand", async () => {
      const { name, zip, text } = await install(page);
      assert.equal(name, "Morvaltine.zip");
      assert.deepEqual(Object.keys(zip).sort(), ["Gauges/Morvaltine.gau", "INSTALL.txt"]);
      same(zip["Gauges/Morvaltine.gau"], gau, "the Windows build's bytes");
      assert.match(text, /^ +gaugeNN=Morvaltine!Morvaltine, X, Y, 418, 366\r$/m);
      assert.match(text, /main folder/);
      assert.doesNotMatch(text, /[^\r]\n/, "every line ends in CR LF");
      assert.match(await page.locator("#panel-install-status").innerText(), /^Morvaltine\.zip: Gauges\/Morvaltine\.gau, INSTALL\.txt/);
    });

    for (const [variant, folder] of [[undefined, "panel"], ["panel.IFR", "panel.IFR"]]) {
      it(`with the aircraft's ${folder} placed in the page gives its panel.cfg as --place writes it`, async () => {
        await drop("Aircraft/Cub/", variant);
        const box = await placeInPage();
        assert.deepEqual([box.x, box.y, box.w, box.h], [11, 2, 418, 366]);
        const { name, zip, text } = await install(page);
        const at = `Aircraft/Cub/${folder}/panel.cfg`, file = "Aircraft/Cub/" + folder + "/panel.cfg";
        assert.equal(name, "Cub with Morvaltine.zip");
        assert.deepEqual(Object.keys(zip).sort(), ["Aircraft/Cub/" + folder + "/panel.cfg", "Aircraft/Cub/" + folder + "/panel.cfg.orig",
                                                   "Gauges/Morvaltine.gau", "INSTALL.txt"].sort());
        same(zip["Gauges/Morvaltine.gau"], gau, "the Windows build's bytes");
        same(zip[at], placed(file, box), "the panel.cfg that panel --place writes");
        same(zip[at + ".orig"], files[file], "the file as loaded");
        assert.ok(text.includes("Aircraft\\Cub\\" + folder + "\\panel.cfg.orig"), "INSTALL.txt names the copy kept");
        assert.match(text, /\[Window00\] at 11, 2, 418 x 366/);
        assert.match(text, /delete\r\n {3}panel\.cfg and rename panel\.cfg\.orig to panel\.cfg\./);
        assert.doesNotMatch(text, /[^\r]\n/, "every line ends in CR LF");
      });
    }

    for (const [given, folder] of [["panel.cfg", "panel"], ["panel.IFR/panel.cfg", "panel.IFR"]]) {
      it(`with ${given} given without its aircraft's folder puts it at the top, to be moved by hand`, async () => {
        const list = [[given, [...files["Aircraft/Cub/panel/panel.cfg"]]]];
        const loads = await page.evaluate(() => window.morvaltinePanel.drawn);
        await page.evaluate((list) => window.morvaltinePanel.load(list.map(([p, bytes]) =>
          ({ path: p, file: new File([new Uint8Array(bytes)], "panel.cfg") }))), list);
        await page.waitForFunction((n) => window.morvaltinePanel.drawn > n, loads);
        const { name, zip, text } = await install(page);
        assert.equal(name, "Morvaltine.zip");
        assert.deepEqual(Object.keys(zip).sort(), ["Gauges/Morvaltine.gau", "INSTALL.txt", "panel.cfg", "panel.cfg.orig"]);
        same(zip["panel.cfg"], files["Aircraft/Cub/panel/panel.cfg"], "no edit: the file as loaded");
        assert.match(text, /no Morvaltine!Morvaltine line yet/);
        assert.match(text, /Move panel\.cfg and panel\.cfg\.orig from the main folder/);
        assert.ok(text.includes("(Aircraft\\<the aircraft>\\" + folder + ")"), "the panel folder named");
      });
    }

    for (const [what, damage] of [["its digest", { sha256: "0".repeat(64) }], ["its size", { size: gau.length + 1 }]]) {
      it(`gives no zip from a copy of the module that does not match ${what}`, async () => {
        let downloads = 0;
        const count = () => downloads++;
        page.on("download", count);
        const kept = await page.evaluate(async (damage) => {
          const mv = globalThis.morvaltinePage;
          await mv.panelInstall.contents(null); /* (the served page fetches its copy on the first press) */
          const kept = { ...mv.shippedModule };
          Object.assign(mv.shippedModule, damage);
          return kept;
        }, damage);
        try {
          await page.locator("#panel-install").click();
          await page.waitForFunction(() => /^No install zip: /.test(document.getElementById("panel-install-status").textContent));
          assert.equal(await page.locator("#panel-install-status").innerText(), "No install zip: the page's copy of Morvaltine.gau is damaged");
          assert.equal(downloads, 0);
        } finally {
          page.off("download", count);
          await page.evaluate((kept) => Object.assign(globalThis.morvaltinePage.shippedModule, kept), kept);
        }
        const { zip } = await install(page);
        same(zip["Gauges/Morvaltine.gau"], gau, "whole again");
      });
    }

    it("shows the button at desktop and phone size, and nothing went wrong", async () => {
      await page.locator("#panel-install").scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(output, `panel-install-desktop${tag}.png`) });
      await page.setViewportSize({ width: 390, height: 844 });
      await page.locator("#panel-install").scrollIntoViewIfNeeded();
      await page.screenshot({ path: path.join(output, `panel-install-phone${tag}.png`) });
      const box = await page.locator("#panel-install").boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= 390, "the button within the phone's width");
      await page.setViewportSize({ width: 1280, height: 800 });
      assert.deepEqual(errors, []);
    });
  });
}
