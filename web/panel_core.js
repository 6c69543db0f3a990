/*
 * The aircraft panel's core: the WebAssembly code of `morvaltine-bench panel` (read,
 * check, draw, place, fix), in an instance of its own (the preview's instance is
 * replaced at every reset). The static page has the core inlined; the served page
 * fetches /morvaltine-core.js only once a panel is loaded, and a bench built without
 * it answers 404. Every call takes and gives JavaScript values: strings, bytes and
 * the panel's JSON as objects.
 *
 * Takes nothing. Gives morvaltinePage.panelCore(): a promise of the core's calls,
 * the same object each time; it fails with the reason the core cannot run.
 */
"use strict";
(function (mv) {

let coreScript = null;
function loadScript() {
  if (typeof window.MorvaltineCore === "function") return Promise.resolve();
  if (!coreScript)
    coreScript = new Promise((ok, bad) => {
      const s = document.createElement("script");
      s.src = "morvaltine-core.js";
      s.onload = ok;
      s.onerror = () => { coreScript = null; s.remove(); bad(); };
      document.body.append(s);
    });
  return coreScript;
}

function calls(c) {
  const W = c._mv_panel_width(), H = c._mv_panel_height();
  const gauge = c._malloc(W * H * 4);
  const text = (ptr) => c.UTF8ToString(ptr);
  const json = (ptr) => JSON.parse(text(ptr));
  function withString(s, fn) {
    const n = c.lengthBytesUTF8(s) + 1, p = c._malloc(n);
    c.stringToUTF8(s, p, n);
    try { return fn(p); } finally { c._free(p); }
  }
  /* the gauge's RGBA picture drawn into a view by `draw`: a copy of the view, or null */
  function picture(draw, pixels, width, height) {
    c.HEAPU8.set(pixels, gauge);
    const out = draw(gauge);
    return out ? new Uint8ClampedArray(c.HEAPU8.buffer, out, width * height * 4).slice() : null;
  }
  /* "x,y,line[,window]" of a point on the gauge: { x, y, line[, window] }, or null */
  function gaugePoint(s) {
    if (!s) return null;
    const [x, y, line, window] = s.split(",").map(Number);
    return window === undefined ? { x, y, line } : { x, y, line, window };
  }
  function edited(bytes, call) {
    if (typeof c._mv_panel_move !== "function") return { error: "this build of the page cannot edit gauge lines" };
    const p = c._malloc(Math.max(1, bytes.length));
    if (!p) return { error: "the page's memory cannot hold the file" };
    c.HEAPU8.set(bytes, p);
    try {
      const r = json(call(p, bytes.length));
      if (!r.error) r.bytes = c.HEAPU8.slice(c._mv_panel_edited(), c._mv_panel_edited() + c._mv_panel_edited_size());
      return r;
    } finally { c._free(p); }
  }
  return {
    /* the gauge's picture size, its frame rate, and the height its shape gives a width */
    gaugeWidth: W, gaugeHeight: H, framesPerSecond: c._mv_frames_per_second(),
    heightFor: (w) => c._mv_gauge_height_for_width(w),
    /* a new panel folder: every file given before is dropped; `through`: it is the
       panel the last alias followed names */
    begin(through = false) { c._mv_panelcfg_begin(through ? 1 : 0); },
    /* one file of it; false when the page's memory cannot hold it */
    add(name, bytes) {
      const p = c._malloc(Math.max(1, bytes.length));
      if (!p) return false;
      c.HEAPU8.set(bytes, p);
      withString(name, (n) => c._mv_panelcfg_add_file(n, p, bytes.length));
      c._free(p);
      return true;
    },
    /* the panel's JSON, or { error } */
    open: (cfgName) => withString(cfgName, (n) => json(c._mv_panelcfg_open(n))),
    json: () => json(c._mv_panelcfg_json()),
    /* the opened panel's [fltsim] alias= followed among the files' paths (cfg the
       panel's path among them): { file, line, value, target } with the path of the
       panel.cfg it names, to be read next with begin(true); or null, and where it
       names none the panel (json()) says why */
    follow: (paths, cfg) => withString(paths.join("\n"), (p) => withString(cfg, (q) => json(c._mv_panelcfg_follow(p, q)))),
    /* a window to draw: "" or why it cannot be drawn */
    show: (number) => text(c._mv_panelcfg_show(number)),
    width: () => c._mv_panelcfg_width(),
    height: () => c._mv_panelcfg_height(),
    /* the shown window with the gauge's RGBA picture in its boxes: a copy, or null */
    draw: (pixels, width, height) => picture(c._mv_panelcfg_draw, pixels, width, height),
    /* a point of the shown window on the gauge: { x, y, line } in the gauge's pixels, or null */
    point: (x, y) => gaugePoint(text(c._mv_panelcfg_point(x, y))),
    /* the simulator's screen of width x height, with the hidden windows in `show`
       opened: { size, windows: [{ number, x, y, w, h, shown, hidden }], notes } or { error } */
    screen: (width, height, show) => withString(show.join(","), (p) => json(c._mv_panelcfg_screen(width, height, p))),
    /* the screen with the gauge's RGBA picture live in it: a copy, or null */
    screenDraw: (pixels, width, height) => picture(c._mv_panelcfg_screen_draw, pixels, width, height),
    /* a point of the screen on the gauge: { x, y, line, window } in the gauge's pixels, or null */
    screenPoint: (x, y) => gaugePoint(text(c._mv_panelcfg_screen_point(x, y))),
    /* an aircraft.cfg's panel folders: [{ folder, titles }] */
    variants(bytes) {
      const p = c._malloc(Math.max(1, bytes.length));
      if (!p) return [];
      c.HEAPU8.set(bytes, p);
      try { return json(c._mv_aircraft_variants(p, bytes.length)); } finally { c._free(p); }
    },
    /* --place: { line, content, added } or { error } */
    place: (window, x, y, w, h) => json(c._mv_panelcfg_place(window, x, y, w, h)),
    /* a diagnostic's fix-it (0 and "": all of them) applied: the panel's JSON, or { error } */
    fix(line, code) {
      if (typeof c._mv_panelcfg_fix !== "function") return { error: "this build of the page cannot apply fix-its" };
      return withString(code, (p) => json(c._mv_panelcfg_fix(line, p)));
    },
    /* the line edits of `panel --move`, `--remove` and `--add-window` and the window
       form's, on the bytes given: { line, kind, content[, window], bytes } or { error } */
    move: (bytes, line, x, y, w, h) => edited(bytes, (p, n) => c._mv_panel_move(p, n, line, x, y, w, h)),
    remove: (bytes, line) => edited(bytes, (p, n) => c._mv_panel_remove(p, n, line)),
    duplicate: (bytes, line) => edited(bytes, (p, n) => c._mv_panel_duplicate(p, n, line)),
    windowKey: (bytes, window, key, value) =>
      edited(bytes, (p, n) => withString(key, (k) => withString(value, (v) => c._mv_panel_window_key(p, n, window, k, v)))),
    windowTitle: (bytes, window, title) => edited(bytes, (p, n) => withString(title, (t) => c._mv_panel_window_title(p, n, window, t))),
    addWindow: (bytes, title, w, h, gauge) =>
      edited(bytes, (p, n) => withString(title, (t) => c._mv_panel_add_window(p, n, t, w, h, gauge ? 1 : 0))),
    /* the panel.cfg's bytes as they stand (after edits and fixes) */
    bytes() {
      const at = c._mv_panelcfg_text();
      return c.HEAPU8.slice(at, at + c._mv_panelcfg_text_size());
    },
  };
}

let core = null, starting = null;
function panelCore() {
  if (core) return Promise.resolve(core);
  if (!starting)
    starting = (async () => {
      try {
        await loadScript();
      } catch { /* (said below) */ }
      if (typeof window.MorvaltineCore !== "function") throw new Error("the panel view runs in the static page (make web)");
      core = calls(await window.MorvaltineCore());
      return core;
    })().finally(() => { starting = null; });
  return starting;
}

Object.assign(mv, { panelCore });
})(globalThis.morvaltinePage ||= {});
