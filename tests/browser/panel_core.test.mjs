// The page core's panel calls as the page uses them, on the static page: the panel
// JSON (codes, fix-its, created windows, summary), a fix-it applied by line and
// code or all of them, and the bytes kept in their encoding for the download.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { launch, staticUrl } from "./support.mjs";

const crlf = (lines) => lines.map((l) => l + "\r\n").join("");
const panel = crlf([
  "[Window Titles]", "Window00=Main", "Window02=Radio", "[Window00]", "size_mm=500,400",
  "gauge00=Morvaltine!Morvaltine, 10, 10", "guage01=Other!A, 450, 0, 40, 40", "[Window02]", "size_mm=418,366",
]);

describe("the page core's panel calls", () => {
  let browser, page;
  before(async () => {
    browser = await launch();
    page = await browser.newPage();
    await page.goto(staticUrl);
    await page.waitForFunction(() => typeof window.MorvaltineCore === "function");
  });
  after(async () => { await browser?.close(); });

  /* opens `bytes` as panel.cfg in a core of its own, then runs the calls named */
  const run = (bytes, calls) => page.evaluate(async ({ bytes, calls }) => {
    const core = await window.MorvaltineCore();
    const str = (s) => { const n = core.lengthBytesUTF8(s) + 1, p = core._malloc(n); core.stringToUTF8(s, p, n); return p; };
    const json = (ptr) => JSON.parse(core.UTF8ToString(ptr));
    core._mv_panelcfg_begin();
    const data = core._malloc(bytes.length);
    core.HEAPU8.set(bytes, data);
    core._mv_panelcfg_add_file(str("panel.cfg"), data, bytes.length);
    const out = { open: json(core._mv_panelcfg_open(str("panel.cfg"))) };
    out.fixes = calls.map(([line, code]) => json(core._mv_panelcfg_fix(line, str(code))));
    const at = core._mv_panelcfg_text();
    out.text = Array.from(core.HEAPU8.slice(at, at + core._mv_panelcfg_text_size()));
    out.height = core._mv_gauge_height_for_width(209);
    return out;
  }, { bytes: Array.from(bytes), calls });

  it("gives codes, fix-its, the windows created and the counts", async () => {
    const r = await run(Buffer.from(panel, "latin1"), []);
    const d = r.open.diagnostics.map((x) => [x.line, x.severity, x.code]);
    assert.deepEqual(d, [[3, "error", "window-gap"], [7, "error", "key-misspelt"]], JSON.stringify(r.open.diagnostics));
    assert.deepEqual(r.open.diagnostics[0].fix, [{ line: 3, text: "Window01=Radio" }, { line: 8, text: "[Window01]" }]);
    assert.deepEqual(r.open.windows.map((w) => [w.number, w.created, w.why]), [[0, true, undefined], [2, false, "after a gap"]]);
    assert.deepEqual(r.open.summary, { windows: 2, gauges: 1, errors: 2, warnings: 0, notes: 0 });
    assert.equal(r.height, 183);
  });

  it("applies one fix-it by line and code, then the rest, keeping CRLF", async () => {
    const r = await run(Buffer.from(panel, "latin1"), [[7, "key-misspelt"], [7, "key-misspelt"], [0, ""]]);
    assert.deepEqual(r.fixes[0].diagnostics.map((x) => x.code), ["window-gap"]);
    assert.equal(r.fixes[1].error, "no such fix-it");
    assert.deepEqual(r.fixes[2].diagnostics, []);
    assert.equal(Buffer.from(r.text).toString("latin1"),
      panel.replace("guage01", "gauge01").replace("Window02=", "Window01=").replace("[Window02]", "[Window01]"));
  });

  it("reads UTF-16 with a mark and gives the fixed file back in it", async () => {
    const utf16 = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(panel, "utf16le")]);
    const r = await run(utf16, [[0, ""]]);
    assert.equal(r.open.encoding, "utf-16le");
    assert.equal(r.open.diagnostics.length, 2);
    const want = panel.replace("guage01", "gauge01").replace("Window02=", "Window01=").replace("[Window02]", "[Window01]");
    assert.deepEqual(Buffer.from(r.text), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(want, "utf16le")]));
  });
});
