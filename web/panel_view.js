/*
 * The aircraft panel's view: a panel.cfg and its bitmaps, chosen with
 * input#panel-files or dropped as a folder, read, checked and drawn by the page's
 * WebAssembly core (the code of `morvaltine-bench panel`), with the gauge that the
 * preview runs live in its box. Nothing leaves the browser. #panel-status says what
 * was read (or why nothing was); select#panel-variant, for an aircraft's folder,
 * chooses the panel folder its aircraft.cfg names; select#panel-window chooses the window drawn and
 * marks those the simulator never shows; a press on the gauge in the window goes to
 * the session as a press on the gauge itself does; #panel-download saves the file
 * as it stands after placing and fix-its.
 *
 * Takes from morvaltinePage: preview and gauge (preview.js), panelCore
 * (panel_core.js), panelFiles (panel_files.js), panelDiagnostics
 * (panel_diagnostics.js), panelPlacing (panel_place.js). Gives window.morvaltinePanel,
 * what the tests and a curious user can look at: the panel's JSON, the window shown,
 * how many drawings, the last error, and `picture`, the window's last drawing as the
 * core made it (before the canvas holds it) with the gauge's `frame` in it.
 */
"use strict";
(function (mv) {
const { preview, panelCore, panelFiles, panelDiagnostics, panelPlacing, panelScreen, panelPointer, panelEditor, panelWindows, panelSheets } = mv;
const { diagnosticsList, windowName, plural } = panelDiagnostics;

const $ = (id) => document.getElementById(id);
const canvas = $("panel-view"), ctx = canvas.getContext("2d"), gaugeCanvas = $("panel");
const select = $("panel-window"), edit = $("panel-edit"), status = $("panel-status");
/* the canvas takes the keyboard too: arrows move the gauge in edit mode */
canvas.tabIndex = 0;
const state = { panel: null, shown: null, drawn: 0, error: null, picture: null, frame: 0, alias: null };
window.morvaltinePanel = state;
const screen = panelScreen(state);

let core = null, timer = 0, lastFrame = -1, summary = "", loads = 0;

const view = {
  get core() { return core; },
  shown: () => state.shown,
  windowOf: (n) => panelSheets.targetOf(state.panel, n),
  /* after an edit: the panel read again and drawn; while a drag goes on, its lists
     wait for the drag's end (a large file's list takes long to build) */
  placed(moving) {
    if (moving) {
      state.panel = core.json();
    } else {
      took(state.panel = core.json());
      summary = summaryOf(state.panel);
      say(summary);
      screen.open(core);
      editor.record();
    }
    resize();
    redraw();
    editor.showSelection();
  },
  /* the file as `bytes` read again and drawn, the window shown kept; while a drag
     goes on, its lists wait for the drag's end */
  restore(bytes, moving) {
    core.add(state.panel.file, bytes);
    let panel = core.open(state.panel.file);
    if (panel.error) return say(panel.error, true);
    const was = state.shown;
    if (moving) {
      state.panel = panel;
      if (was !== null) core.show(was);
      resize();
      redraw();
      screen.open(core);
      windows.show();
      return;
    }
    retake(panel, was);
    windows.show();
  },
  say: (why, bad = true) => say(bad ? why : summary + " \u2014 " + why, bad),
  place: (p) => placing.placeAt(p),
  shared: () => !!state.alias,
  choose: (n) => choose(n),
  screenLayout: () => state.screen,
};
const placing = panelPlacing(view);
const editor = panelEditor(view);
const windows = panelWindows(view, editor, screen);
const diagnostics = diagnosticsList(
  { tools: $("panel-diagnostics-tools"), list: $("panel-diagnostics"), count: $("panel-diagnostics-count"), all: $("panel-diagnostics-all"),
    notes: $("panel-notes"), fixAll: $("panel-fix-all") },
  { reveal, fix });

/* The status line: what was read, and after it what is wrong now (a window that
   cannot be drawn, an edit refused); a failure alone. */
function say(text, bad) {
  state.error = bad ? text : null;
  status.textContent = bad && summary ? summary + " \u2014 " + text : text;
  status.classList.toggle("bad", !!bad);
}
function summaryOf(panel) {
  const s = panel.summary, a = state.alias, missing = panel.diagnostics.find((d) => d.code === "alias-missing");
  return (a ? a.file + ":" + a.line + ": [fltsim] alias=" + a.value + ": the simulator shows the panel of " +
              a.target + " \u2014 " : "") +
         (missing ? panel.file + ":" + missing.line + ": " + missing.message + " \u2014 " : "") + panel.file + ": " + plural(s.windows, "window") + ", " + plural(s.gauges, "gauge") + ", " +
         plural(s.errors, "error") + ", " + plural(s.warnings, "warning");
}

/* ---- reading the files ---- */

/* Nothing of the last panel stays: its window, list and tools. */
function clear(why) {
  stopTimer();
  state.panel = null;
  state.shown = null;
  state.source = null;
  summary = "";
  canvas.hidden = true;
  $("panel-highlight").hidden = true;
  $("panel-view-tools").hidden = true;
  screen.clear();
  diagnostics.clear();
  say(why, true);
}

/* the files last given, and the panel folder chosen of an aircraft's folder */
let given = [];
const variantSelect = $("panel-variant");

/* Files chosen or dropped; a later choice made while these are read wins. */
async function load(list, variant) {
  const mine = ++loads, current = () => mine === loads;
  say("reading the panel\u2026");
  given = list;
  /* an aircraft's folder: dropped as a folder, so that its panel folders can be told apart */
  const aircraft = list.some((f) => f.path.includes("/")) ? panelFiles.aircraftCfg(list) : null;
  $("panel-variant-label").hidden = !aircraft;
  if (aircraft) {
    try {
      core = await panelCore();
    } catch (e) {
      return current() && clear(e.message);
    }
    let variants = [];
    try {
      const bytes = new Uint8Array(await aircraft.file.arrayBuffer());
      if (!current()) return;
      variants = core.variants(bytes);
    } catch { /* (no variants: said below) */ }
    /* a later choice made while this one was read is the one shown */
    if (!current()) return;
    if (!variants.length) return clear(aircraft.file.name + " names no panel ([fltsim.N] with panel=).");
    if (!variants.some((v) => v.folder === variant)) variant = variants[0].folder;
    variantSelect.textContent = "";
    for (const v of variants) {
      const o = document.createElement("option");
      o.value = v.folder;
      o.textContent = v.folder + (v.titles.length ? " (" + v.titles.join(", ") + ")" : "");
      variantSelect.append(o);
    }
    variantSelect.value = variant;
  }
  const picked = panelFiles.pick(list, aircraft ? variant : undefined);
  state.alias = null;
  if (picked.why) { if (core) core.begin(); return clear(picked.why); }
  try {
    core = await panelCore();
  } catch (e) {
    return current() && clear(e.message);
  }
  if (!current()) return;
  let panel = await panelFiles.readInto(core, picked, current);
  if (panel.superseded) return;
  if (panel.error) return clear(panel.error);
  /* [fltsim] alias=: the panel of another aircraft, where the core finds it among
     the files' paths; one alias is followed, not a chain */
  state.alias = null;
  const alias = core.follow(list.map((f) => f.path), picked.cfg.path);
  if (alias && alias.error) return clear(alias.error);
  if (alias) {
    const target = list.find((f) => f.path === alias.target);
    const aliased = panelFiles.pick(list, undefined, target);
    if (aliased.why) { core.begin(); return clear(aliased.why); }
    panel = await panelFiles.readInto(core, aliased, current, true);
    if (panel.superseded) return;
    if (panel.error) return clear(panel.error);
    state.alias = alias;
  } else {
    panel = panelFiles.sayTooLarge(core.json(), picked.skipped);
  }
  state.shown = null;
  /* for the install zip: the panel.cfg read, where it lies among the files, as loaded */
  state.source = { path: state.alias ? state.alias.target : picked.cfg.path, original: core.bytes() };
  took(panel);
  summary = summaryOf(panel);
  editor.loaded();
  show(panel.default_window);
  screen.open(core);
  windows.show();
}

/* a panel's JSON from the core: kept, its windows offered, its diagnostics listed */
function took(panel) {
  state.panel = panel;
  select.textContent = "";
  for (const w of panel.windows) {
    const o = document.createElement("option");
    o.value = w.number;
    o.textContent = windowName(w.number) + (w.title ? " " + w.title : "") +
                    (w.created === false ? " (never shown: " + (w.why || "the simulator does not create it") + ")" : "");
    if (w.created === false) o.className = "never-shown";
    select.append(o);
  }
  select.append(...panelSheets.options(panel));
  if (state.shown !== null) select.value = String(state.shown);
  diagnostics.show(panel, state.shown);
}

/* ---- the window ---- */

function show(number) {
  $("panel-view-tools").hidden = false;
  say(summary);
  if (number !== null && number !== undefined && view.windowOf(number)) choose(number);
  else { state.shown = null; canvas.hidden = true; diagnostics.show(state.panel, null); }
}

function choose(number) {
  select.value = String(number);
  const why = core.show(number);
  state.shown = why ? null : number;
  canvas.hidden = !!why;
  $("panel-highlight").hidden = true;
  diagnostics.show(state.panel, number);
  placing.showLine();
  /* the canvas takes the window's size before the choice is marked in its units */
  if (!why) resize();
  editor.showSelection();
  windows.show();
  if (why) { say(why, true); stopTimer(); return; }
  say(summary);
  redraw();
  /* the view looks for a new picture of the gauge at the gauge's own rate */
  if (!timer) timer = setInterval(tick, 1000 / core.framesPerSecond);
}
function stopTimer() { if (timer) clearInterval(timer); timer = 0; }
function resize() {
  canvas.width = core.width();
  canvas.height = core.height();
  lastFrame = -1;
}

/* the gauge's picture as the preview shows it, into the window */
function redraw() {
  if (!core || state.shown === null) return;
  const pixels = gaugeCanvas.getContext("2d").getImageData(0, 0, core.gaugeWidth, core.gaugeHeight).data;
  const data = core.draw(pixels, canvas.width, canvas.height);
  if (!data) return;
  ctx.putImageData(new ImageData(data, canvas.width, canvas.height), 0, 0);
  state.picture = data;
  state.frame = preview.shownFrame;
  state.drawn++;
}
/* a new picture of the gauge is a new frame number of the preview; nothing else costs */
function tick() {
  if (preview.shownFrame !== lastFrame) {
    lastFrame = preview.shownFrame;
    redraw();
    screen.redraw();
  }
}

/* ---- the diagnostics ---- */

/* a diagnostic's window shown and scrolled to, its gauge marked */
function reveal(d) {
  const panel = state.panel;
  for (const w of [...panel.windows, ...(panel.vcockpits || [])]) {
    const g = w.gauges.find((x) => x.line === d.line);
    if (g) {
      const n = w.target !== undefined ? w.target : w.number;
      if (state.shown !== n) choose(n);
      return mark(g);
    }
  }
  const owner = d.window === undefined ? null : d.window;
  if (owner !== null && view.windowOf(owner) && state.shown !== owner) choose(owner);
  if (!canvas.hidden) $("panel-view-stage").scrollIntoView({ block: "nearest" });
}
/* the gauge's box within the window: the part outside is clipped there too */
function mark(g) {
  const h = $("panel-highlight"), [W, H] = panelSheets.units(view.windowOf(state.shown), canvas);
  if (canvas.hidden || !W) return;
  const x0 = Math.min(Math.max(g.x, 0), W), y0 = Math.min(Math.max(g.y, 0), H);
  const x1 = Math.min(Math.max(g.x + g.w, x0), W), y1 = Math.min(Math.max(g.y + g.h, y0), H);
  Object.assign(h.style, { left: (100 * x0 / W) + "%", top: (100 * y0 / H) + "%",
                           width: (100 * (x1 - x0) / W) + "%", height: (100 * (y1 - y0) / H) + "%" });
  h.hidden = false;
  /* centred: the screen view below makes the page long, and a stage aligned to the
     viewport's edge can leave the mark a fraction of a pixel outside it */
  $("panel-view-stage").scrollIntoView({ block: "center" });
}

/* The panel read again after an edit: its lists and summary, the window `was`
   shown again where it still is (else the default), and the screen. */
function retake(panel, was) {
  state.shown = null;
  took(panel);
  summary = summaryOf(panel);
  show(view.windowOf(was) ? was : panel.default_window);
  screen.open(core);
}

/* A fix-it applied to the file as it stands, checked again and drawn; the focus
   goes to the list, whose buttons are new. */
function fix(line, code) {
  const panel = core.fix(line, code);
  if (panel.error) return say(panel.error, true);
  /* the window chosen, drawn or not (one without a size has fix-its too) */
  retake(panel, Number(select.value));
  editor.record();
  say("fixed " + (line ? "line " + line : "every fix-it") + "; " + summary);
  $("panel-diagnostics").focus();
}

/* ---- pointer: the gauge live, or editing ---- */

panelPointer(canvas, {
  ready: () => !!core && state.shown !== null,
  gaugeAt: (p) => core.point(p.x, p.y),
  /* a sheet's points are in its lines' units */
  units: () => panelSheets.units(view.windowOf(state.shown), canvas),
  editing: () => edit.checked,
  edit: editor.edit,
});

/* ---- the controls ---- */

/* files chosen, or an aircraft or panel folder chosen whole (input#panel-folder) */
for (const id of ["panel-files", "panel-folder"])
  $(id).addEventListener("change", (ev) => {
    const list = [...ev.target.files].filter((file) => id === "panel-files" || panelFiles.wanted(file.name))
                                     .map((file) => ({ path: file.webkitRelativePath || file.name, file }));
    /* the same files chosen again (edited meanwhile) are read again */
    ev.target.value = "";
    load(list);
  });
document.addEventListener("dragover", (ev) => {
  if (ev.dataTransfer && [...ev.dataTransfer.types].includes("Files")) ev.preventDefault();
});
document.addEventListener("drop", async (ev) => {
  if (!ev.dataTransfer || !ev.dataTransfer.files.length) return;
  ev.preventDefault();
  const items = [...ev.dataTransfer.items];
  let list = await panelFiles.filesOfDrop(items);
  if (!list.length) list = [...ev.dataTransfer.files].map((file) => ({ path: file.name, file }));
  load(list);
});
select.addEventListener("change", () => choose(Number(select.value)));
variantSelect.addEventListener("change", () => load(given, variantSelect.value));
/* what a dropped folder gives, for the tests: [{ path, file }] */
state.load = (list, variant) => load(list, variant);
$("panel-download").addEventListener("click", () => {
  if (!core || !state.panel) return;
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([core.bytes()], { type: "application/octet-stream" }));
  a.download = "panel.cfg";
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
});
})(globalThis.morvaltinePage ||= {});
