// The two pickers of the panel view (input#panel-files and the folder field
// input#panel-folder) at desktop and phone width: side by side on a desktop, one
// under the other on a phone, each caption kept whole beside or above its field,
// nothing past the page's edge. Screenshots go to output/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { launch, output, staticUrl } from "./support.mjs";

describe("the panel's pickers", () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => browser?.close());

  for (const [width, height, side] of [[1280, 800, true], [390, 844, false]])
    it(`sit well at ${width} x ${height}`, async () => {
      const page = await browser.newPage({ viewport: { width, height } });
      await page.goto(staticUrl);
      await page.evaluate(() => document.getElementById("panel-load").scrollIntoView());
      const boxes = await page.evaluate(() => {
        const box = (e) => e.getBoundingClientRect().toJSON();
        const [files, folder] = document.querySelectorAll("#panel-load label");
        /* a caption's lines: its text's rectangles, one a line */
        const lines = (label) => {
          const r = document.createRange();
          r.selectNodeContents(label.firstChild);
          return new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
        };
        return { files: box(files), folder: box(folder), folderInput: box(folder.querySelector("input")),
                 captions: [lines(files), lines(folder)], page: document.documentElement.scrollWidth };
      });
      fs.mkdirSync(output, { recursive: true });
      await page.locator("#panel-load").screenshot({ path: path.join(output, `panel-pickers-${width}.png`) });
      await page.close();
      assert.deepEqual(boxes.captions, [1, 1], "each caption on one line");
      assert.ok(boxes.page <= width, `nothing past the page's edge (${boxes.page} px)`);
      assert.ok(boxes.folder.right <= width && boxes.files.right <= width);
      if (side) {
        assert.ok(Math.abs(boxes.folder.top - boxes.files.top) < 4, "side by side");
        assert.ok(boxes.folder.left > boxes.files.right, "the folder picker after the files'");
      } else {
        assert.equal(boxes.folder.left, boxes.files.left, "one under the other, from the same edge");
        assert.ok(boxes.folder.top >= boxes.files.bottom, "the folder picker below the files'");
      }
      /* the folder's caption and its field on one line where they fit */
      assert.ok(boxes.folderInput.top < boxes.folder.top + 8, "the folder field beside its caption");
    });
});
