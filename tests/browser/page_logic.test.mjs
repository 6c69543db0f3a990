// The page's pure parts without a browser: the state fold, the new-session rule, the
// readouts' and the areas' order, a touch beside a small area, the knob keys, the
// fields' values, the host's clock, the no-session reason, the click's decoding, which panel files are read
// and which diagnostics the aircraft panel's list shows for a window. Each file of
// web/ runs in a context of its own.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { root } from "./support.mjs";

function load(...names) {
  const context = vm.createContext({});
  for (const name of names) vm.runInContext(fs.readFileSync(path.join(root, "web", name), "utf8"), context);
  return context.morvaltinePage;
}
const { foldState, isNewSession, readoutsInGaugeOrder, displayOf } = load("state.js");
const { areasInLayoutOrder, touchPoint, knobAreaFor } = load("layout.js");
const { fieldValue, checkValue } = load("values.js");
const { nextFrame } = load("wasm_backend.js");
const { shownDiagnostics } = (() => {
  const context = vm.createContext({});
  vm.runInContext(fs.readFileSync(path.join(root, "web/panel_diagnostics.js"), "utf8"), context);
  return context.morvaltinePage.panelDiagnostics;
})();
const { pick, sayTooLarge, readInto, MAX_FILE, FOLDER_BYTES } = load("panel_files.js").panelFiles;
const plain = (x) => JSON.parse(JSON.stringify(x));

/* The panel's areas and texts as the bench reports them (number, name, box). */
const AREAS = [
  [1, "com1_transfer", 17, 81, 23, 30], [2, "power_switch", 340, 327, 37, 25], [3, "nav1_transfer", 18, 254, 22, 27],
  [4, "com2_transfer", 49, 80, 20, 29], [5, "nav2_transfer", 51, 254, 19, 28], [6, "dme1", 94, 291, 45, 23],
  [7, "knt1", 155, 292, 47, 24], [8, "dme2", 287, 291, 45, 24], [9, "knt2", 350, 290, 44, 25],
  [10, "com1_whole_inc", 10, 10, 30, 25], [11, "com1_whole_dec", 10, 40, 30, 25], [12, "com1_fract_inc", 45, 10, 30, 25],
  [13, "com1_fract_dec", 45, 40, 30, 25], [14, "com2_whole_inc", 10, 120, 30, 30], [15, "com2_whole_dec", 10, 152, 30, 23],
  [16, "com2_fract_inc", 45, 120, 30, 30], [17, "com2_fract_dec", 45, 152, 30, 23], [18, "nav1_whole_inc", 10, 180, 30, 30],
  [19, "nav1_whole_dec", 10, 215, 30, 25], [20, "nav1_fract_inc", 45, 180, 30, 25], [21, "nav1_fract_dec", 45, 215, 30, 25],
  [22, "nav2_whole_inc", 10, 290, 30, 30], [23, "nav2_whole_dec", 10, 325, 30, 25], [24, "nav2_fract_inc", 45, 290, 30, 30],
  [25, "nav2_fract_dec", 45, 325, 30, 25], [26, "centre_button", 229, 290, 29, 23],
].map(([number, name, x, y, w, h]) => ({ number, name, x, y, w, h }));
const TEXTS = [
  ["com1_active_text", 110, 63], ["com1_standby_text", 95, 101], ["nav1_active_text", 108, 198],
  ["nav1_standby_text", 95, 247], ["com2_active_text", 300, 63], ["com2_standby_text", 287, 101],
  ["nav2_active_text", 300, 198], ["nav2_standby_text", 287, 247], ["gs_text", 243, 181], ["hdg_text", 228, 116],
  ["nav1_dme_text", 132, 220], ["min_text", 243, 202], ["nav2_dme_text", 324, 220],
].map(([name, x, y]) => ({ name, x, y, text: "", hidden: false }));

describe("the state fold", () => {
  const whole = {
    session: 7, frame: 3, held: false, display: "on",
    variables: [{ id: 23, value: 6181, text: "118.25" }, { id: 81, value: 275 }],
    texts: [{ name: "hdg_text", x: 228, y: 116, text: "275", hidden: false }, { name: "gs_text", text: "120", hidden: false }],
    log: [{ seq: 1, kind: "press", text: "a" }],
  };

  it("takes a text's hidden flag from a changes event and keeps the rest of the text", () => {
    const s = foldState(whole, { session: 7, frame: 4, texts: [{ name: "hdg_text", hidden: true }] });
    assert.deepEqual(plain(s.texts), [{ name: "hdg_text", x: 228, y: 116, text: "275", hidden: true },
                                      { name: "gs_text", text: "120", hidden: false }]);
    assert.equal(s.frame, 4);
    assert.equal(whole.texts[0].hidden, false, "the state held is not changed in place");
  });

  it("takes every other field an event carries as it stands (the display, the pause)", () => {
    const s = foldState(whole, { session: 7, display: "off", paused: true, variables: [{ id: 81, value: 90 }] });
    assert.equal(s.display, "off");
    assert.equal(s.paused, true);
    assert.deepEqual(plain(s.variables), [{ id: 23, value: 6181, text: "118.25" }, { id: 81, value: 90 }]);
    assert.equal(s.frame, 3);
  });

  it("does not fold a new session into the old one, nor a whole state", () => {
    const fresh = { session: 8, frame: 1, variables: [], texts: [{ name: "hdg_text", text: "000" }], log: [] };
    assert.deepEqual(plain(foldState(whole, fresh)), plain(fresh));
    const full = { full: true, session: 7, frame: 9, variables: [], texts: [], log: [] };
    assert.deepEqual(plain(foldState(whole, full)), plain(full));
  });

  it("keeps the newest 200 log entries", () => {
    const many = Array.from({ length: 250 }, (_, i) => ({ seq: i + 2, kind: "key", text: "k" + i }));
    const s = foldState(whole, { session: 7, log: many });
    assert.equal(s.log.length, 200);
    assert.equal(s.log[0].seq, 52);
    assert.equal(s.log[199].seq, 251);
  });

  it("adds a scenario's results to the same run's and starts again for another run", () => {
    const one = foldState(whole, { session: 7, scenario: { id: 1, results: [{ line: 1 }] } });
    const two = foldState(one, { session: 7, scenario: { id: 1, results: [{ line: 2 }] } });
    assert.deepEqual(plain(two.scenario.results), [{ line: 1 }, { line: 2 }]);
    const other = foldState(two, { session: 7, scenario: { id: 2, results: [{ line: 5 }] } });
    assert.deepEqual(plain(other.scenario.results), [{ line: 5 }]);
  });

  it("tells a new session by its id, a picture count or a log that went back", () => {
    const shown = { session: 7, log: [{ seq: 5 }] };
    const cases = [
      [null, { session: 7, frame: 1, log: [] }, 0, 0, false],
      [shown, { session: 7, frame: 10, log: [{ seq: 6 }] }, 9, 5, false],
      [shown, { session: 7, frame: 10, log: [] }, 9, 5, false],
      [shown, { session: 8, frame: 10, log: [{ seq: 6 }] }, 9, 5, true],
      [shown, { session: 7, frame: 2, log: [{ seq: 6 }] }, 9, 5, true],
      [shown, { session: 7, frame: 10, log: [{ seq: 2 }] }, 9, 5, true],
    ];
    for (const [was, next, frame, seq, expected] of cases)
      assert.equal(isNewSession(was, next, frame, seq), expected, JSON.stringify([next, frame, seq]));
  });

  it("reads the display as on, off, or not said", () => {
    assert.equal(displayOf({ display: "off" }), "off");
    assert.equal(displayOf({ display: "on" }), "on");
    assert.equal(displayOf({}), null);
    assert.equal(displayOf({ display: "dim" }), null);
  });
});

describe("the panel's order", () => {
  it("lists the readouts radio by radio as the panel shows them, then the others top down", () => {
    assert.deepEqual(plain(readoutsInGaugeOrder(TEXTS).map((t) => t.name)), [
      "com1_active_text", "com1_standby_text", "com2_active_text", "com2_standby_text",
      "nav1_active_text", "nav1_dme_text", "nav1_standby_text", "nav2_active_text", "nav2_dme_text", "nav2_standby_text",
      "hdg_text", "gs_text", "min_text"]);
  });

  it("offers the areas to the keyboard in rows, top down, each left to right", () => {
    assert.deepEqual(plain(areasInLayoutOrder(AREAS).map((a) => a.number)),
                     [10, 12, 11, 13, 1, 4, 14, 16, 15, 17, 18, 20, 19, 21, 3, 5, 22, 24, 6, 7, 26, 8, 9, 23, 25, 2]);
  });

  it("takes a touch beside one small area as that area, and one between two as neither", () => {
    const cases = [
      [30, 95, { x: 30, y: 95 }, "on COM1 STBY"],
      [71, 95, { x: 68, y: 95 }, "3 px right of COM2 STBY"],
      [58, 78, { x: 58, y: 80 }, "2 px above COM2 STBY"],
      [44, 95, { x: 44, y: 95 }, "between the two STBY buttons"],
      [41, 95, { x: 39, y: 95 }, "2 px right of COM1 STBY, 8 left of COM2 STBY"],
      [43, 95, { x: 43, y: 95 }, "4 px from COM1 STBY and 6 from COM2 STBY: between them"],
      [200, 200, { x: 200, y: 200 }, "far from every area"],
    ];
    for (const [x, y, expected, what] of cases) assert.deepEqual(plain(touchPoint(AREAS, x, y, 7)), expected, what);
  });

  it("steps a knob with the keys a slider has", () => {
    const cases = [["com1_whole_inc", "ArrowUp", "com1_fract_inc"], ["com1_fract_inc", "ArrowDown", "com1_fract_dec"],
                   ["nav2_fract_dec", "PageUp", "nav2_whole_inc"], ["nav2_whole_inc", "PageDown", "nav2_whole_dec"],
                   ["com1_transfer", "ArrowUp", null], ["com2_whole_inc", "ArrowLeft", null]];
    for (const [on, key, expected] of cases)
      assert.equal(knobAreaFor(AREAS, on, key)?.name ?? null, expected, on + " " + key);
  });
});

describe("the fields' values", () => {
  const freq = { id: 617, type: "bcd32" }, heading = { id: 81, type: "float64" };
  it("sends what the session takes, as typed", () => {
    const cases = [[freq, "136.975", "136.975"], [freq, "121,50", "121,50"], [freq, " 121 ", "121.00"],
                   [freq, "0x1825", "0x1825"], [heading, "nan", "nan"], [heading, "-0.0", "-0.0"],
                   [heading, "-inf", "-inf"], [heading, "1e3", "1e3"], [heading, "-0x20000000000000", "-0x20000000000000"]];
    for (const [v, typed, sent] of cases) assert.deepEqual(plain(fieldValue(v, typed)), { value: sent }, typed);
  });

  it("refuses what the session would refuse, with its reason", () => {
    const cases = [[freq, "nan", /is a frequency/], [freq, "inf", /is a frequency/], [freq, "-0.0", /is a frequency/],
                   [freq, "99.99", /100\.00 to 199\.99/], [freq, "200.5", /is a frequency/], [freq, "0x100000000", /does not fit/],
                   [heading, "1e999", /beyond the range/], [heading, "9007199254740993", /no exact 64-bit float/],
                   [heading, "12x", /not a number/], [heading, "", /not a number/], [heading, "1".repeat(65), /too long/]];
    for (const [v, typed, why] of cases) assert.match(fieldValue(v, typed).why ?? "(taken)", why, typed);
  });
});

describe("the values the page and the bench take", () => {
  /* one table for both: tests/bench/core/variables_test.cpp reads it too */
  const table = JSON.parse(fs.readFileSync(path.join(root, "tests/bench/core/value_cases.json"), "utf8"));
  it("takes and refuses what the bench takes and refuses, with its reason", () => {
    assert.ok(table.cases.length > 0);
    for (const c of table.cases) {
      const got = plain(checkValue({ id: c.id, type: c.type }, c.text));
      const what = `${c.id} "${c.text}"`;
      if (c.why === undefined) assert.deepEqual(got, { value: c.text }, what);
      else assert.ok(got.why?.includes(c.why), `${what}: ${JSON.stringify(got)}`);
    }
  });
});

describe("the host's clock in the page", () => {
  const period = 1000 / 18;
  it("waits for the next frame on time, runs the frames owed back to back when late, skips past a second", () => {
    assert.deepEqual(plain(nextFrame(1000, 1010, period)), { due: 1000 + period, wait: 1000 + period - 1010 });
    const late = nextFrame(1000, 1500, period);
    assert.deepEqual(plain(late), { due: 1000 + period, wait: 0 }, "half a second late: every frame still runs");
    assert.deepEqual(plain(nextFrame(1000, 2100, period)), { due: 2100, wait: 0 }, "over a second late: from now");
  });
});

describe("the page's session with no core", () => {
  /* a Reset's new instance that never comes: the old one is gone, so the page answers
     for the core, in the core's words, read from the instance it had */
  it("refuses inputs with the core's own reason while no instance is current", async () => {
    class ImageData {
      constructor(width, height) { Object.assign(this, { width, height, data: new Uint8ClampedArray(width * height * 4) }); }
    }
    const context = vm.createContext({ setTimeout: () => 0, clearTimeout() {}, performance: { now: () => 0 }, ImageData });
    vm.runInContext(fs.readFileSync(path.join(root, "web/wasm_backend.js"), "utf8"), context);
    const texts = { 2: "the core's own reason", 3: "{}" };
    const core = {
      _mv_start: () => 0, _mv_not_loaded: () => 2, _mv_state: () => 3, _mv_frames_per_second: () => 18,
      _mv_tick: () => 0, _mv_panel_width: () => 2, _mv_panel_height: () => 1, _mv_pixels: () => 0,
      HEAPU8: new Uint8Array(8), _mv_set_paused() {},
      UTF8ToString: (p) => texts[p] ?? "",
    };
    let instances = 0;
    const backend = context.morvaltinePage.wasmBackend(() => (instances++ ? new Promise(() => {}) : Promise.resolve(core)));
    await backend.start({ connected(up, why) { assert.ok(up, why); }, state() {}, picture() {}, restarted() {} });
    backend.reset();
    assert.equal(await backend.press(1, 1, "left"), "the core's own reason");
    assert.equal(await backend.setVariable(1, "0"), "the core's own reason");
    assert.equal((await backend.saveScenario()).error, "the core's own reason");
    assert.equal((await backend.loadScenario("frame", "a.scn")).error, "the core's own reason");
    await assert.rejects(backend.clickBytes(), /the core's own reason/);
  });
});

describe("the click's sound", () => {
  /* an AudioContext whose decodes fail as long as `failing` says */
  function clickWith(failing) {
    const started = [];
    class FakeAudio {
      constructor() { this.state = "running"; this.destination = {}; }
      suspend() { this.state = "suspended"; return Promise.resolve(); }
      resume() { this.state = "running"; return Promise.resolve(); }
      decodeAudioData() { return failing.shift() ? Promise.reject(new Error("bad WAV")) : Promise.resolve({ duration: 0.03 }); }
      createBufferSource() { return { connect() {}, start() { started.push(1); } }; }
    }
    /* no timer runs: the audio never rests within the test */
    const context = vm.createContext({ AudioContext: FakeAudio, setTimeout: () => 0, clearTimeout: () => {} });
    context.window = context;
    vm.runInContext(fs.readFileSync(path.join(root, "web/click.js"), "utf8"), context);
    const sound = context.morvaltinePage.clickSound();
    sound.use(async () => new ArrayBuffer(8));
    return { sound, started };
  }

  it("plays once a decode works, after one that failed", async () => {
    const { sound, started } = clickWith([true]);
    assert.equal(await sound.play(), false, "the failed decode plays nothing");
    assert.equal(await sound.play(), true, "the next click decodes again and plays");
    assert.equal(await sound.play(), true);
    assert.deepEqual([sound.played, started.length], [2, 2]);
  });
});

describe("the aircraft panel's files", () => {
  const file = (path, size) => ({ path, file: { name: path.slice(path.lastIndexOf("/") + 1), size } });
  const names = (list) => list.map((f) => f.name);

  it("reads the panel.cfg of the panel folder and the files beside it, no others", () => {
    const p = pick([file("A/panel.dos/panel.cfg", 10), file("A/panel/panel.cfg", 10), file("A/panel/main.bmp", 100),
                    file("A/panel/Other.gau", 5 * MAX_FILE), file("A/texture/main.bmp", 100)]);
    assert.equal(p.cfg.path, "A/panel/panel.cfg");
    assert.deepEqual(plain(names(p.read)), ["panel.cfg", "main.bmp", "Other.gau"], "a gauge file counts by its presence, any size");
    assert.deepEqual(plain(p.skipped), []);
    assert.match(pick([file("A/panel/main.bmp", 1)]).why, /No panel\.cfg/);
  });

  it("skips a bitmap past 64 MiB, and refuses a folder past what the page holds", () => {
    const p = pick([file("p/panel.cfg", 10), file("p/big.bmp", MAX_FILE + 1), file("p/edge.bmp", MAX_FILE)]);
    assert.deepEqual(plain(names(p.read)), ["panel.cfg", "edge.bmp"], "64 MiB itself is read");
    assert.deepEqual(plain(p.skipped), [{ name: "big.bmp", size: MAX_FILE + 1 }]);
    const n = Math.floor(FOLDER_BYTES / MAX_FILE) + 1;
    const many = [file("p/panel.cfg", 10), ...Array.from({ length: n }, (_, i) => file(`p/w${i}.bmp`, MAX_FILE))];
    assert.equal(pick(many).why, `The panel's files take ${Math.ceil((n * MAX_FILE + 10) / 1e6)} MB, more than the page ` +
                                 "can hold (512 MiB): nothing was read.");
    const exact = many.slice(0, n - 1).concat([file("p/last.bmp", FOLDER_BYTES - 10 - (n - 2) * MAX_FILE)]);
    assert.equal(pick(exact).why, undefined, "at the bound, read");
  });

  it("stops reading when a later load begins, and leaves nothing when a file cannot be held", async () => {
    const calls = [];
    const core = { begin: () => calls.push("begin"), add: (name) => { calls.push("add " + name); return name !== "huge.bmp"; },
                   open: (name) => ({ file: name, windows: [], diagnostics: [] }) };
    let release;
    const slow = { name: "a.bmp", size: 1, arrayBuffer: () => new Promise((ok) => { release = () => ok(new ArrayBuffer(1)); }) };
    const quick = (name) => ({ name, size: 1, arrayBuffer: async () => new ArrayBuffer(1) });
    const picked = (...files) => ({ cfg: { file: files[0] }, read: files.map((file) => ({ name: file.name, file, gauge: false })), skipped: [] });
    let current = true;
    const first = readInto(core, picked(quick("panel.cfg"), slow, quick("b.bmp")), () => current);
    await new Promise((ok) => setImmediate(ok));
    current = false; /* a later load began */
    release();
    assert.equal((await first).superseded, true);
    assert.deepEqual(calls, ["begin", "add panel.cfg"], "nothing added after");
    calls.length = 0;
    const held = await readInto(core, picked(quick("panel.cfg"), quick("huge.bmp")));
    assert.match(held.error, /^The page's memory cannot hold huge\.bmp/);
    assert.deepEqual(calls, ["begin", "add panel.cfg", "add huge.bmp", "begin"], "the core emptied");
  });

  it("says a bitmap it did not read is too large, not that it is missing", () => {
    const missing = (line, name) => ({ line, severity: "warning", code: "bitmap-missing",
                                       message: `bitmap ${name} not found in the panel's folder: the window has no background` });
    const panel = { diagnostics: [missing(8, "Panel\\BIG.bmp"), missing(9, "other.bmp")] };
    sayTooLarge(panel, [{ name: "big.BMP", size: 70e6 + 1 }]);
    assert.deepEqual(plain(panel.diagnostics),
                     [{ line: 8, severity: "warning", code: "bitmap-unreadable",
                        message: "cannot read bitmap Panel\\BIG.bmp: too large (71 MB, at most 64 MiB)" }, missing(9, "other.bmp")]);
  });
});

describe("the aircraft panel's diagnostics for a window", () => {
  /* each diagnostic says its window, as the core's JSON gives it (null: the file's) */
  const d = (line, severity, window) => ({ line, window, severity, message: "m" + line });
  const list = [d(0, "error", null), d(2, "warning", 0), d(3, "note", 1), d(6, "error", 0), d(9, "note", null),
                d(11, "warning", 1), d(14, "note", null)];
  const lines = (shown) => shown.map((t) => t.d.line);
  it("lists the window's own first, then the file's; all of them in the file's order; notes only when asked", () => {
    const cases = [
      [0, { all: false, notes: true }, [2, 6, 0, 9, 14]],
      [1, { all: false, notes: true }, [3, 11, 0, 9, 14]],
      [1, { all: false, notes: false }, [11, 0]],
      [null, { all: false, notes: true }, [0, 9, 14]],
      [1, { all: true, notes: true }, [0, 2, 3, 6, 9, 11, 14]],
      [1, { all: true, notes: false }, [0, 2, 6, 11]],
    ];
    for (const [window, options, expected] of cases)
      assert.deepEqual(lines(shownDiagnostics(list, window, options)), expected, `${window} ${JSON.stringify(options)}`);
    assert.deepEqual(shownDiagnostics(list, 1, { all: true, notes: true }).filter((t) => t.own).map((t) => t.d.line), [3, 11]);
  });
});
