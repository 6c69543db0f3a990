/*
 * The page's own back end: the WebAssembly core (window.MorvaltineCore, inlined by
 * the static build) runs the session in the page, one frame a tick on the page's
 * clock at the host's rate. It offers what serve_backend.js describes; pictures
 * come as one ImageData, filled again for each new picture.
 *
 * Takes nothing. Gives morvaltinePage.wasmBackend, and its pure clock: nextFrame,
 * wakeDelay.
 */
"use strict";
(function (mv) {

/* How far behind the page may fall and still run every frame it owes (a busy
   moment); past it, the frames are skipped and the clock starts again from now
   (a sleeping laptop, a tab in the background). */
const CATCH_UP_LIMIT_MS = 1000;

/* The host's clock, pure: when the next frame is due, given when this one was due
   and the time now. A page up to CATCH_UP_LIMIT_MS late runs the frames it owes
   back to back (the wait is 0); later than that it skips them. */
function nextFrame(due, now, periodMs) {
  const next = due + periodMs;
  if (now > next + CATCH_UP_LIMIT_MS) return { due: now, wait: 0 };
  return { due: next, wait: Math.max(0, next - now) };
}

/* Each wake of the page's thread costs the browser more than an idle frame of the
   core, so a page where nothing has changed for IDLE_AFTER_FRAMES frames (a second)
   wakes once every IDLE_BATCH_FRAMES frames and runs the frames it owes back to
   back: still the host's 18 frames a second, some 4 wakes a second instead of 18.
   Any news, a held knob, a running scenario and anything the user does bring back
   a wake a frame; the user's press first runs the frames due by then, so it lands
   between the same frames as at the host's pace. */
const IDLE_AFTER_FRAMES = 18;
const IDLE_BATCH_FRAMES = 5;
/* mv_tick's bits: a new picture, a new state, and the core busy on its own (a held
   knob, a scenario or a reload's replay), which keeps the host's pace */
const TICK_PICTURE = 1, TICK_STATE = 2, TICK_BUSY = 4;
/* a frame due sooner than a timer can wait (whole milliseconds) is owed now */
const TIMER_RESOLUTION_MS = 1;

/* How long the page sleeps before its next wake: `wait` until the next frame is due,
   or in the idle pace until IDLE_BATCH_FRAMES frames are due. A frame owed now never
   waits longer. */
function wakeDelay(wait, quiet, periodMs) {
  if (wait < TIMER_RESOLUTION_MS || quiet < IDLE_AFTER_FRAMES) return wait;
  return wait + (IDLE_BATCH_FRAMES - 1) * periodMs;
}

function wasmBackend(factory) {
  let core = null, listener, timer = 0, due = 0, paused = false, generation = 0, picture = null, periodMs = 0;
  let quiet = 0; /* frames in a row that changed nothing */
  /* Why an input finds no session while no instance is current (a Reset's load
     under way, or one that failed): the core's own text, read from the first
     instance. Before it the page has no state, so it sends nothing. */
  let notLoadedText = "no session: the gauge is starting";
  const text = (ptr) => core.UTF8ToString(ptr);
  /* a JavaScript string as a C string for the length of one call */
  function withString(s, fn) {
    const n = core.lengthBytesUTF8(s) + 1, p = core._malloc(n);
    core.stringToUTF8(s, p, n);
    try { return fn(p); } finally { core._free(p); }
  }
  /* nothing to do for neither a new picture nor a new state */
  function deliver(bits) {
    if (!(bits & (TICK_PICTURE | TICK_STATE))) return;
    const state = JSON.parse(text(core._mv_state()));
    if (bits & TICK_PICTURE) {
      const w = core._mv_panel_width(), h = core._mv_panel_height();
      if (!picture || picture.width !== w || picture.height !== h) picture = new ImageData(w, h);
      picture.data.set(core.HEAPU8.subarray(core._mv_pixels(), core._mv_pixels() + w * h * 4));
      listener.picture({ data: picture, frame: state.frame });
    }
    listener.state(state);
  }
  function tick() {
    const bits = core._mv_tick();
    quiet = bits & (TICK_PICTURE | TICK_STATE | TICK_BUSY) ? 0 : quiet + 1;
    deliver(bits);
  }
  /* One frame, then when the next is due: the wait, 0 when it is owed already. */
  function frame() {
    tick();
    const n = nextFrame(due, performance.now(), periodMs);
    due = n.due;
    return n.wait;
  }
  /* a trap in the core: nothing more runs in this instance, but its session (the
     journal) is kept for a restart */
  let trapped = null;
  function stopped(e) {
    trapped = core;
    try {
      /* what the session did up to the trap, the input that led to it included */
      core._mv_publish();
      listener.state(JSON.parse(text(core._mv_state())));
    } catch (ignored) {
      /* a core too broken to say more: the stop alone */
    }
    core = null;
    listener.stopped("the module stopped the page's core: " + e.message);
  }
  function loop() {
    timer = 0;
    if (paused || !core) return;
    try {
      let wait = frame();
      /* in the idle pace, the frames owed back to back */
      for (let ran = 1; wait < TIMER_RESOLUTION_MS && ran < IDLE_BATCH_FRAMES && quiet >= IDLE_AFTER_FRAMES; ran++)
        wait = frame();
      timer = setTimeout(loop, wakeDelay(wait, quiet, periodMs));
    } catch (e) {
      stopped(e);
    }
  }
  function run() {
    if (timer) clearTimeout(timer);
    due = performance.now();
    quiet = 0;
    timer = setTimeout(loop, 0);
  }
  /* The user is back: in the idle pace, the frames due by now run before what the
     user did is queued, and the host's pace resumes. */
  function wake() {
    if (!core || paused || quiet < IDLE_AFTER_FRAMES) return;
    if (timer) { clearTimeout(timer); timer = 0; }
    try {
      /* as many as the idle pace owes; more (a page that stalled) follow from the loop */
      for (let ran = 0; due - performance.now() < TIMER_RESOLUTION_MS && ran < IDLE_BATCH_FRAMES; ran++) frame();
    } catch (e) {
      stopped(e);
      return;
    }
    quiet = 0;
    timer = setTimeout(loop, Math.max(0, due - performance.now()));
  }
  async function load() {
    const mine = ++generation;
    if (timer) { clearTimeout(timer); timer = 0; }
    core = null;
    trapped = null;
    /* a fresh instance is a fresh module: its own statics, loaded anew */
    const instance = await factory();
    notLoadedText = instance.UTF8ToString(instance._mv_not_loaded());
    if (mine !== generation) return;
    core = instance;
    const why = text(core._mv_start());
    if (why) throw new Error(why);
    periodMs = 1000 / core._mv_frames_per_second();
    deliver(TICK_PICTURE | TICK_STATE);
    if (!paused) run();
  }
  const refusal = (ptr) => Promise.resolve(text(ptr) || null);
  const notLoaded = () => Promise.resolve(notLoadedText);
  return {
    kind: "wasm",
    async start(l) {
      listener = l;
      try {
        await load();
        listener.connected(true);
      } catch (e) {
        listener.connected(false, "The gauge could not be started: " + e.message);
      }
    },
    press(x, y, button) {
      wake();
      return core ? refusal(core._mv_press(x, y, button === "right" ? 1 : 0)) : notLoaded();
    },
    release() { wake(); if (core) core._mv_release(); return Promise.resolve(null); },
    setVariable(id, value) {
      wake();
      return core ? refusal(withString(String(value), (p) => core._mv_set_variable(id, p))) : notLoaded();
    },
    setOverlay(on) { wake(); if (core) core._mv_set_overlay(on ? 1 : 0); return Promise.resolve(null); },
    async reset() {
      listener.restarted();
      try {
        await load();
      } catch (e) {
        listener.connected(false, "The gauge could not be started: " + e.message);
        return e.message;
      }
      listener.connected(true);
      return null;
    },
    /* A fresh instance, and the stopped one's journal run on it without the input
       that led to the trap, as the server replays it onto a module loaded again. */
    async restart() {
      const old = trapped || core;
      let journal = "", leftOut = "";
      try {
        if (old) {
          leftOut = old.UTF8ToString(old._mv_leave_out_input());
          journal = old.UTF8ToString(old._mv_journal());
        }
      } catch (e) {
        journal = ""; /* a core too broken to give its journal: a fresh start */
      }
      const why = await this.reset();
      if (why || !journal) return why;
      const n = core.lengthBytesUTF8(journal);
      const refused = withString(journal, (p) => withString("journal", (q) => text(core._mv_load_scenario(p, n, q))));
      if (refused) return "the journal cannot be replayed: " + refused;
      listener.note("module", "restarted, keeping the session" +
                    (leftOut ? "; " + leftOut + " led the previous instance to stop and was left out" : ""));
      return null;
    },
    pause() {
      wake(); /* the frames due by now, as at the host's pace */
      paused = true;
      if (core) { core._mv_set_paused(1); deliver(TICK_STATE); }
      if (timer) { clearTimeout(timer); timer = 0; }
      return Promise.resolve(null);
    },
    resume() {
      paused = false;
      if (core) { core._mv_set_paused(0); deliver(TICK_STATE); }
      run();
      return Promise.resolve(null);
    },
    step() { if (paused && core) tick(); return Promise.resolve(null); },
    async saveScenario() {
      wake();
      if (!core) return { error: notLoadedText };
      return { text: text(core._mv_journal()) };
    },
    async loadScenario(source, name) {
      wake();
      if (!core) return { error: notLoadedText };
      const n = core.lengthBytesUTF8(source);
      const why = withString(source, (p) => withString(name, (q) => text(core._mv_load_scenario(p, n, q))));
      return why ? { error: why } : { started: true };
    },
    async clickBytes() {
      if (!core) throw new Error(notLoadedText);
      const at = core._mv_click_wav();
      return core.HEAPU8.slice(at, at + core._mv_click_wav_size()).buffer;
    },
    /* the speed figure: milliseconds for `count` module frames, each rendered */
    timeFramesAndRenders(count) {
      const t0 = performance.now();
      core._mv_frames_and_renders(count);
      return performance.now() - t0;
    },
  };
}

Object.assign(mv, { wasmBackend, nextFrame, wakeDelay });
})(globalThis.morvaltinePage ||= {});
