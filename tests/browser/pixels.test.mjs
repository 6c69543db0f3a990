// The panel in both back ends of the page, the static one from file:// with nothing
// running and the one `serve` delivers: canvas#panel equals `morvaltine-bench frame
// --png` of the same clicks, pixel for pixel, before and after each of them.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {
  assertSamePicture, benchFrame, bench, canvasPixels, clickAt, freePort, launch, presses, root, settled, startBench,
  staticPage, staticUrl, stopBench, waitFor,
} from "./support.mjs";

/* COM1 fraction up, COM1 STBY, KNT1, ON/OFF */
const CLICKS = [[60, 20], [25, 95], [160, 300], [357, 339]];

const backEnds = [
  { name: "the static page from file://", kind: "wasm", url: async () => staticUrl },
  { name: "the page served by the bench", kind: "serve", url: async (ctx) => {
      ctx.server = await startBench(await freePort());
      const port = ctx.server.spawnargs[ctx.server.spawnargs.indexOf("--port") + 1];
      return `http://127.0.0.1:${port}/`;
    } },
];

for (const backEnd of backEnds) {
  describe(backEnd.name, () => {
    const ctx = {};
    let browser, page;
    const requests = [];

    before(async () => {
      browser = await launch();
      page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
      page.on("pageerror", (e) => console.error("page error:", e));
      page.on("request", (r) => requests.push(r.url()));
      await page.goto(await backEnd.url(ctx));
      await settled(page);
    });
    after(async () => {
      await browser?.close();
      await stopBench(ctx.server);
    });

    it("runs the session where it should", async () => {
      assert.equal(await page.evaluate(() => window.morvaltine.backend.kind), backEnd.kind);
    });

    it("shows what frame --png shows, before and after each click", async () => {
      assertSamePicture(await canvasPixels(page), benchFrame([]), "before any click");
      const done = [];
      for (const [x, y] of CLICKS) {
        const seen = presses(await page.evaluate(() => window.morvaltine.state), x, y);
        await clickAt(page, x, y);
        await waitFor(page, (s) => presses(s, x, y) > seen, `the press at ${x},${y}`);
        await settled(page);
        done.push(x + "," + y);
        assertSamePicture(await canvasPixels(page), benchFrame(done.flatMap((c) => ["--click", c])),
                          "after " + done.join(" "));
      }
    });

    it("asks for the click sound on the switch and plays it with Web Audio", async () => {
      const before = await page.evaluate(() => ({ n: window.morvaltine.soundsPlayed, c: window.morvaltine.clicksPlayed }));
      await clickAt(page, 357, 339);
      await page.waitForFunction((n) => window.morvaltine.soundsPlayed > n, before.n);
      const s = await page.evaluate(() => window.morvaltine);
      assert.match(s.sounds.at(-1), /sound sound\\click2\.wav/);
      assert.equal(s.clicksPlayed, before.c + 1, "one Web Audio click");
    });

    /* what the page does with a scenario file it is given: Load scenario, the verdict in the alert */
    it("refuses the scenario files run refuses, with run's verdicts", async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), "morvaltine-scn-"));
      try {
        const cases = [
          ["unknown command", "frame\nwiggle 3\n"],
          ["bad value", "set 617 12x.5\n"],
          ["unknown variable", "set 999999 1\n"],
          ["click outside", "click 418 10\n"],
          ["open quote", "expect text 2 \"118.25\n"],
          ["too many frames", "frame 100000000\n"],
          ["hold without count", "click 25 22 hold\n"],
          ["png names a file", "frame\npng out.png\n"],
          ["no commands", "# nothing\n\n   \n"],
          ["fine", "# a comment\nset 81 123\nframe 2 # after\nclick 25 22\n"],
        ];
        for (const [name, source] of cases) {
          const file = name.replace(/ /g, "_") + ".scn";
          fs.writeFileSync(path.join(dir, file), source);
          let native = "";
          try {
            execFileSync(bench, ["run", file], { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
          } catch (e) {
            if (e.status === 2) native = e.stderr.toString().trim().replace(/^morvaltine-bench: /, "");
            else if (e.status !== 1) throw e;
          }
          const seen = await page.evaluate(() => window.morvaltine.errors.length);
          const loaded = (s) => s.log.some((e) => e.text.startsWith(file + ": ") && e.text.includes("commands loaded"));
          await page.locator("#scenario-file").setInputFiles(path.join(dir, file));
          /* run writes the file; the page writes none and says so */
          if (name === "png names a file")
            native = `${file}:2: png names a file, and the page reads and writes no files: run this scenario with morvaltine-bench run`;
          if (native) {
            await page.waitForFunction((n) => window.morvaltine.errors.length > n, seen);
            assert.equal(await page.evaluate(() => window.morvaltine.errors.at(-1)), "Load scenario: " + native, name);
            assert.equal(await page.locator("#alert").textContent(), "Load scenario: " + native, name);
          } else {
            await waitFor(page, loaded, name + ": loaded and run");
          }
        }
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });

    if (backEnd.kind === "wasm") {
      it("loads nothing but the file itself, and the page weighs at most its budget of 1.5 MiB", async () => {
        const outside = requests.filter((u) => !u.startsWith("file:") && !u.startsWith("data:"));
        assert.deepEqual(outside, []);
        assert.deepEqual(requests.filter((u) => u.startsWith("file:")), [staticUrl]);
        const dir = path.dirname(staticPage);
        const total = fs.readdirSync(dir).reduce((n, f) => n + fs.statSync(path.join(dir, f)).size, 0);
        assert.ok(total <= 1.5 * (1 << 20), `build/web/ holds ${total} bytes`);
        /* the budget and the size the documentation gives are these, the size within a tenth */
        const docs = fs.readFileSync(path.join(root, "docs/preview.md"), "utf8");
        assert.match(docs, /within its budget of 1\.5 MiB/);
        const stated = /keeps the page near ([\d,]+) kB/.exec(docs);
        assert.ok(stated, "docs/preview.md states the page's size");
        const kB = Number(stated[1].replace(/,/g, "")), measured = fs.statSync(staticPage).size / 1000;
        assert.ok(Math.abs(measured - kB) <= kB / 10, `the page is ${measured.toFixed(0)} kB, the docs say ${kB} kB`);
      });

    }
  });
}
