// The static page's clock against a fake core and a fake clock: the host's 18 frames a
// second whatever happens, a wake a frame while anything changes, a few wakes a second
// while nothing does, and a press that lands between the same frames either way.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { root } from "./support.mjs";

const PERIOD = 1000 / 18;
const NEWS = 2, BUSY = 4; /* mv_tick's bits: a new state, the core busy by itself */

/* The page's back end over a core that counts its frames and answers each tick with
   `bits(frame)`, on a clock that moves only when the test says. */
async function pagedCore(bits) {
  let now = 0, nextId = 1;
  const timers = new Map();
  const clock = {
    performance: { now: () => now },
    setTimeout: (fn, ms) => { timers.set(nextId, { at: now + Math.max(0, ms), fn }); return nextId++; },
    clearTimeout: (id) => timers.delete(id),
  };
  class ImageData {
    constructor(width, height) { Object.assign(this, { width, height, data: new Uint8ClampedArray(width * height * 4) }); }
  }
  const context = vm.createContext({ ...clock, JSON, ImageData });
  vm.runInContext(fs.readFileSync(path.join(root, "web", "wasm_backend.js"), "utf8"), context);
  const core = {
    frames: 0, presses: [], wakes: 0,
    _mv_start: () => 0,
    _mv_not_loaded: () => 0,
    _mv_frames_per_second: () => 18,
    _mv_tick: () => bits(core.frames++),
    _mv_state: () => 1,
    _mv_panel_width: () => 2, _mv_panel_height: () => 1, _mv_pixels: () => 0, HEAPU8: new Uint8Array(8),
    UTF8ToString: (p) => (p === 1 ? JSON.stringify({ frame: core.frames }) : ""),
    _mv_press: () => { core.presses.push(core.frames); return 0; },
    _mv_release() {},
    _mv_set_paused() {},
  };
  const backend = context.morvaltinePage.wasmBackend(async () => core);
  await backend.start({ connected(up, why) { if (!up) throw new Error(why); }, state() {}, picture() {} });
  /* every timer due by `until`, each run when it is due */
  core.advance = (until) => {
    for (;;) {
      let first = null;
      for (const [id, t] of timers) if (t.at <= until && (!first || t.at < first[1].at)) first = [id, t];
      if (!first) break;
      timers.delete(first[0]);
      now = first[1].at;
      core.wakes++;
      first[1].fn();
    }
    now = until;
  };
  return { core, backend };
}

/* Times below stay clear of the frames' due times (frame k at k x 55.6 ms), where a
   millisecond either way would move a frame into the next wake. */
describe("the static page's clock", () => {
  it("wakes once a frame while the state changes, then about four times a second, at 18 frames a second", async () => {
    const { core } = await pagedCore((frame) => (frame < 18 ? NEWS : 0));
    core.advance(990); /* frames 0 to 17 */
    assert.equal(core.frames, 18);
    assert.equal(core.wakes, 18);
    core.advance(1990); /* a second with nothing new, still a wake a frame: frames 18 to 35 */
    assert.equal(core.frames, 36);
    assert.equal(core.wakes, 36);
    core.advance(10990); /* idle: frames 36 to 197 due, run five at a time at 40, 45 ... 195 */
    assert.ok(core.frames >= 193 && core.frames <= 198, `${core.frames} frames run by 10.99 s`);
    assert.ok(core.wakes - 36 >= 31 && core.wakes - 36 <= 33, `${core.wakes - 36} wakes in 9 s idle`);
  });

  it("runs the frames due by a press before it, and the host's pace comes back", async () => {
    const { core, backend } = await pagedCore(() => 0);
    core.advance(5000);
    const idleWakes = core.wakes;
    core.advance(5100); /* frames 0 to 87 run, the next wake at 92; 88 to 91 are due */
    await backend.press(25, 22, "left");
    assert.deepEqual(core.presses, [92]);
    core.advance(6100); /* frames 92 to 109, each at its time */
    assert.equal(core.wakes - idleWakes, 18, "a wake a frame for a second after the press");
  });

  it("keeps the host's pace while the core is busy by itself with nothing new to show", async () => {
    const { core } = await pagedCore(() => BUSY);
    core.advance(9990);
    assert.equal(core.frames, 180);
    assert.equal(core.wakes, 180);
  });

  it("news in a batch ends it: the frames owed run, then a wake a frame", async () => {
    const { core } = await pagedCore((frame) => (frame === 60 ? NEWS : 0));
    core.advance(3510); /* the batch of 58 to 62 stopped at 60; 61 to 63 came after */
    assert.equal(core.frames, 64);
    const wakes = core.wakes;
    core.advance(4300); /* frames 64 to 77: still the host's pace, where idle would wake three times */
    assert.equal(core.frames, 78);
    assert.equal(core.wakes - wakes, 14);
  });
});
