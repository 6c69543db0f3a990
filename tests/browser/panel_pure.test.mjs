// The aircraft panel's pure parts without a browser: how deep a dropped folder is
// walked, which aircraft.cfg is meant, the size a new gauge is placed at, and when
// the list offers every fix-it at once. Each file of web/ runs in a context of its own.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { root } from "./support.mjs";

function load(globals, ...names) {
  const context = vm.createContext({ ...globals });
  for (const name of names) vm.runInContext(fs.readFileSync(path.join(root, "web", name), "utf8"), context);
  return context.morvaltinePage;
}
const { filesOfDrop, aircraftCfg, MAX_DEPTH } = load({}, "panel_files.js").panelFiles;

/* a dropped folder as the browser gives its entries: { name: File or {children} } */
function entry(name, tree) {
  if (typeof tree === "string") return { name, isFile: true, isDirectory: false, file: (ok) => ok({ name, size: tree.length }) };
  const children = Object.entries(tree).map(([n, t]) => entry(n, t));
  return {
    name, isFile: false, isDirectory: true,
    createReader() { let given = false; return { readEntries(ok) { ok(given ? [] : children); given = true; } }; },
  };
}

describe("the aircraft panel's files as dropped", () => {
  it("walks a simulator's folder down to its panels' files and gauge folders, and no deeper", async () => {
    const sim = entry("SIM", {
      Aircraft: { Plane: { "aircraft.cfg": "a", panel: { "panel.cfg": "p", sub: { "deep.bmp": "d" } } } },
      Gauges: { Dial: { "Dial.xml": "x" } },
    });
    const found = [...(await filesOfDrop([{ webkitGetAsEntry: () => sim }])).map((f) => f.path)].sort();
    assert.deepEqual(found, ["SIM/Aircraft/Plane/aircraft.cfg", "SIM/Aircraft/Plane/panel/panel.cfg", "SIM/Gauges/Dial/Dial.xml"]);
    assert.equal(MAX_DEPTH, 4);
  });

  it("takes the aircraft.cfg nearest the top, wherever the list has it", () => {
    const f = (p) => ({ path: p, file: { name: p.slice(p.lastIndexOf("/") + 1) } });
    const list = [f("A/Other/deeper/aircraft.cfg"), f("A/aircraft.cfg"), f("A/Other/aircraft.cfg")];
    assert.equal(aircraftCfg(list).path, "A/aircraft.cfg");
    assert.equal(aircraftCfg([...list].reverse()).path, "A/aircraft.cfg");
    assert.equal(aircraftCfg([f("A/panel/panel.cfg")]), null);
  });
});

describe("placing the gauge", () => {
  const { panelPlacing } = load({ morvaltinePage: { panelDiagnostics: { windowName: String } } }, "panel_place.js");
  const gauge = { w: 418, h: 366 }, heightFor = (w) => Math.round((w * 366) / 418);
  it("places it at a size that fits the window from where it goes, in its shape", () => {
    const cases = [
      [[1024, 768], 0, 0, { w: 418, h: 366 }],
      [[382, 334], 0, 0, { w: 381, h: 334 }],
      [[382, 600], 0, 0, { w: 382, h: 334 }],
      [[640, 480], 300, 0, { w: 340, h: 298 }],
      [[640, 480], 0, 200, { w: 319, h: 279 }],
      [[5, 5], 0, 0, { w: 8, h: 7 }],
      [null, 0, 0, { w: 418, h: 366 }],
    ];
    for (const [size, x, y, want] of cases) {
      const got = panelPlacing.fitted(size, x, y, gauge, heightFor);
      assert.deepEqual({ ...got }, want, JSON.stringify([size, x, y]));
      if (size && got.w > 8) assert.ok(x + got.w <= size[0] && y + got.h <= size[1], JSON.stringify([size, x, y, got]));
    }
  });
});

/* the least of a document that the list builds with */
function fakeDocument() {
  const element = () => {
    let text = "";
    return {
      children: [], hidden: false, dataset: {}, className: "", listeners: {},
      get textContent() { return text; },
      set textContent(t) { text = t; this.children = []; },
      append(...c) { this.children.push(...c); },
      addEventListener(type, f) { this.listeners[type] = f; },
      setAttribute() {},
    };
  };
  return { createElement: element, element };
}

describe("the aircraft panel's diagnostics list", () => {
  const document = fakeDocument();
  const { diagnosticsList } = load({ document }, "panel_diagnostics.js").panelDiagnostics;
  const el = { tools: document.element(), list: document.element(), count: document.element(),
               all: Object.assign(document.element(), { checked: false }),
               notes: Object.assign(document.element(), { checked: true }),
               fixAll: document.element() };
  let fixed = null;
  const list = diagnosticsList(el, { reveal() {}, fix: (line, code) => { fixed = [line, code]; } });
  const d = (line, window, fix) => ({ line, window, severity: "warning", code: "c" + line, message: "m", fix });
  it("offers every fix-it at once whenever there is one, whichever window is chosen", () => {
    const cases = [
      [[d(3, null, [{ line: 3, text: "x" }]), d(6, 0)], 1, false, "Apply every fix-it (1)"],
      [[d(3, 1, [{ line: 3, text: "x" }]), d(6, 0, [{ line: 6, text: "y" }])], 0, false, "Apply every fix-it (2)"],
      [[d(6, 0)], 0, true, null],
    ];
    for (const [diagnostics, window, hidden, text] of cases) {
      list.show({ diagnostics }, window);
      assert.equal(el.fixAll.hidden, hidden, JSON.stringify(diagnostics));
      if (text) assert.equal(el.fixAll.textContent, text);
    }
    /* the file's fix-it has its button with Window01 chosen */
    list.show({ diagnostics: [d(3, null, [{ line: 3, text: "x" }]), d(6, 0)] }, 1);
    const buttons = el.list.children.flatMap((li) => li.children).filter((b) => b.className === "panel-fix");
    assert.equal(buttons.length, 1);
    el.fixAll.listeners.click();
    assert.deepEqual(fixed, [0, ""]);
  });
});
