/*
 * The preview page, for both back ends: the session runs either in the page (the
 * WebAssembly core, window.MorvaltineCore, inlined by the static build; see
 * wasm_backend.js) or in `morvaltine-bench serve` (serve_backend.js). This part
 * holds the page around the gauge: the variable fields, the readouts as text, the
 * log, the status, the session's buttons, and what the back end reports. It runs
 * after the parts it uses and starts the session.
 *
 * Takes from morvaltinePage: isNewSession, displayOf, readoutsInGaugeOrder
 * (state.js), readoutLabel (layout.js), fieldValue (values.js), clickSound
 * (click.js), serveBackend, wasmBackend, gaugeView (gauge.js). Gives
 * morvaltinePage.preview (what the page shows of the session; window.morvaltine too,
 * for the tests) and morvaltinePage.gauge (the gauge's view: press and release).
 */
"use strict";
(function (mv) {
const { isNewSession, displayOf, readoutsInGaugeOrder, readoutLabel, fieldValue, clickSound, serveBackend, wasmBackend,
        gaugeView } = mv;

const $ = (id) => document.getElementById(id);
const LOG_LINES = 500; /* the log list keeps the newest */

/* What the tests and a curious user can look at. */
const preview = {
  backend: null, state: null, shownFrame: 0, lastSeq: 0, soundsPlayed: 0, sounds: [], errors: [],
  paused: false, ready: false, pending: 0, click: clickSound(),
  /* the loads of the module that are not reloads: the first, and each Reset's */
  loadsBefore: 1, resetFrom: null,
  get clicksPlayed() { return preview.click.played; },
};
window.morvaltine = preview;

let backend = null;
const gauge = gaugeView({
  ready: () => preview.ready,
  press: (x, y, button) => send(backend.press(x, y, button), "press"),
  release: () => send(backend.release(), "release"),
});

/* An input to the session: while paused it waits for Step or Resume, and says so. */
async function send(result, what) {
  preview.click.wake();
  const why = await result;
  if (why) { announceError(what, what + ": " + why); return why; }
  clearAlert(what);
  if (preview.paused && what !== "release") { preview.pending++; showStatus(); }
  return null;
}

const statusLine = $("status"), alertLine = $("alert");
function say(text, bad) {
  if (statusLine.textContent !== text) statusLine.textContent = text;
  statusLine.classList.toggle("bad", !!bad);
}
function showStatus() {
  const s = preview.state || {}, module = s.module || {};
  if (s.error) return say("no session: the module does not load, Reset tries again", true);
  /* its process crashed or hung: the last good picture stays */
  if (module.running === false) return say("stopped: " + module.error + "; Reset starts it again", true);
  const n = preview.pending;
  let text = !preview.paused ? (s.held ? "live, held" : "live")
    : n ? `paused: ${n} input${n === 1 ? "" : "s"} pending, shown after Step or Resume` : "paused";
  if (module.error) return say(text + ", the module file does not load: the last good picture stays", true);
  /* loads counts from the server's start, a Reset's load too: only the loads past
     the first, or past the page's last Reset, are reloads */
  const reloads = (module.loads || 0) - preview.loadsBefore;
  if (reloads > 0) text += reloads === 1 ? ", module reloaded" : `, module reloaded ${reloads} times`;
  say(text);
}

/* The alert is one line: the newest reason of the problems that stand (an action of
   the page, a field, the session's log, the module file, the session itself), one a
   kind. A problem goes when its cause does: the same action succeeding later, its
   field reverted or taking a value, a Reset, the module file loading again; the one
   before it, if it still stands, is the line again. Only what is new is announced. */
const alerts = new Map(); /* kind -> reason, the newest last */
const ERRORS_KEPT = 100; /* preview.errors and preview.sounds: the newest */
function showAlert() {
  const text = [...alerts.values()].pop() || "";
  if (alertLine.textContent !== text) alertLine.textContent = text;
}
function announceError(kind, text) {
  if (alerts.get(kind) === text) return false;
  preview.errors.push(text);
  if (preview.errors.length > ERRORS_KEPT) preview.errors.shift();
  alerts.delete(kind);
  alerts.set(kind, text);
  showAlert();
  return true;
}
function clearAlert(kind) {
  if (alerts.delete(kind)) showAlert();
}
/* Reset and a new session leave no problem of the old one on screen. */
function clearAlerts() { for (const kind of [...alerts.keys()]) clearAlert(kind); }
/* The problems the state itself carries: in the alert while it carries them, and
   in the log when one appears. */
function showStateProblems(state) {
  /* with no session, its reason names the file's as well */
  const why = !state.error && state.module && state.module.error;
  const stopped = state.module && state.module.running === false;
  stateProblem("module", why && (stopped ? "The module stopped: " : "The module file does not load: ") + why);
  stateProblem("session", state.error);
}
function stateProblem(kind, text) {
  if (!text) clearAlert(kind);
  else if (announceError(kind, text)) note("error", text);
}

/* -- the variables: one control each, fitting its kind -- */

const controls = new Map();

function buildVars(vars) {
  const root = $("vars-list");
  root.textContent = "";
  controls.clear();
  const groups = new Map();
  for (const v of vars) {
    if (!groups.has(v.group)) {
      const h = document.createElement("h2");
      h.textContent = v.group;
      h.id = "group-title-" + v.group;
      const gr = document.createElement("div");
      gr.id = "group-" + v.group;
      gr.setAttribute("role", "group");
      gr.setAttribute("aria-labelledby", h.id);
      root.append(h, gr);
      groups.set(v.group, gr);
    }
    groups.get(v.group).appendChild(varRow(v));
  }
}

function varRow(v) {
  const row = document.createElement("div");
  row.className = "var";
  const label = document.createElement("label");
  label.textContent = v.name;
  const unit = document.createElement("span");
  unit.className = "unit";
  unit.textContent = v.unit;
  const err = document.createElement("span");
  err.className = "err";
  err.id = "err-" + v.id;
  const waiting = document.createElement("span");
  waiting.className = "pending";
  waiting.id = "pending-" + v.id;
  const c = { v, err, waiting, input: null, text: null, rejected: false };
  /* checked here first with the session's own rule: a refusal never reaches it */
  const submit = async (typed, field) => {
    const checked = fieldValue(v, typed);
    const why = checked.why || (await send(backend.setVariable(v.id, checked.value), v.name));
    if (why) {
      c.rejected = true;
      err.textContent = why;
      field.setAttribute("aria-invalid", "true");
      if (checked.why) announceError(v.name, v.name + ": " + why);
    } else {
      clearError(c);
      if (preview.paused) waiting.textContent = "pending: shown after Step or Resume";
    }
  };
  const textField = (id, name) => {
    const t = document.createElement("input");
    t.type = "text";
    t.id = id;
    t.autocomplete = "off";
    t.spellcheck = false;
    t.setAttribute("aria-describedby", err.id);
    if (name) t.setAttribute("aria-label", name);
    t.addEventListener("keydown", (ev) => {
      if (ev.key === "Enter") t.blur();
      if (ev.key === "Escape") { clearError(c); showVar(c, lastValueOf(v.id), true); t.blur(); }
    });
    t.addEventListener("input", () => { if (c.rejected) clearError(c); });
    return t;
  };
  let input;
  if (v.type === "bcd32") {
    input = textField("var-" + v.id);
    input.inputMode = "decimal";
    input.placeholder = "118.25";
    input.title = "megahertz, e.g. 121.5 or 121,5 (cut to two decimals, as the radio keeps them); raw digits as 0x2150";
    input.addEventListener("change", () => submit(input.value, input));
  } else if (v.unit === "switch") {
    input = document.createElement("input");
    input.type = "checkbox";
    input.id = "var-" + v.id;
    input.addEventListener("change", () => submit(input.checked ? "1" : "0", input));
  } else if (v.unit === "-127..127") {
    input = document.createElement("input");
    input.type = "range";
    input.id = "var-" + v.id;
    input.min = -127; input.max = 127; input.step = 1;
    input.addEventListener("input", () => submit(input.value, input));
    /* beside the slider, any value: nan, inf, -inf, -0.0 included */
    c.text = textField("var-" + v.id + "-text", v.name + " value");
    c.text.addEventListener("change", () => submit(c.text.value, c.text));
  } else {
    input = textField("var-" + v.id);
    input.placeholder = "nan, inf, -0.0";
    input.addEventListener("change", () => submit(input.value, input));
  }
  label.htmlFor = input.id;
  c.input = input;
  row.append(label, input);
  if (c.text) row.append(c.text);
  row.append(unit, waiting, err);
  controls.set(v.id, c);
  return row;
}

function clearError(c) {
  clearAlert(c.v.name);
  c.rejected = false;
  c.err.textContent = "";
  c.input.removeAttribute("aria-invalid");
  if (c.text) c.text.removeAttribute("aria-invalid");
}
function lastValueOf(id) { return preview.state && preview.state.variables.find((x) => x.id === id); }
const shownNumber = (value) => (typeof value === "number" ? (Object.is(value, -0) ? "-0.0" : String(value)) : String(value));

/* A field shows the session's value unless the user is in it; a rejected entry stays
   with its reason until the field reverts (the value changes, Escape, or new typing). */
function showVar(c, v, force) {
  if (!v) return;
  const text = c.v.type === "bcd32" ? v.text : shownNumber(v.value);
  const changed = c.last !== undefined && c.last !== text;
  c.last = text;
  if (c.rejected && !changed && !force) return;
  if (c.rejected && changed) clearError(c);
  const input = c.input;
  if (input !== document.activeElement || force) {
    if (input.type === "checkbox") input.checked = v.value !== 0;
    else if (input.type === "range") input.value = String(typeof v.value === "number" && isFinite(v.value) ? v.value : 0);
    else input.value = text;
  }
  if (c.text && (c.text !== document.activeElement || force)) c.text.value = text;
}

/* -- the readouts, as text beside the gauge, in the gauge's order -- */

const readouts = new Map();
let readoutDisplay;
function showReadouts(state) {
  const list = $("readouts"), display = displayOf(state);
  if (display !== readoutDisplay) {
    readoutDisplay = display;
    $("display-row").hidden = display === null;
    $("readout-display").textContent = display === "off" ? "off: the gauge shows no readouts" : "on";
  }
  for (const t of readoutsInGaugeOrder(state.texts)) {
    let r = readouts.get(t.name);
    if (!r) {
      const dt = document.createElement("dt"), dd = document.createElement("dd");
      dt.textContent = readoutLabel(t.name);
      dd.id = "readout-" + t.name;
      list.append(dt, dd);
      r = { dt, dd, text: null };
      readouts.set(t.name, r);
    }
    const shown = t.hidden ? "(hidden)" : t.text;
    if (r.text !== shown) { r.text = shown; r.dd.textContent = shown; }
    r.dt.hidden = r.dd.hidden = display === "off";
  }
}
function clearReadouts() {
  for (const r of readouts.values()) { r.dt.remove(); r.dd.remove(); }
  readouts.clear();
  readoutDisplay = undefined;
}

/* -- the log, its last line under the gauge -- */

function showLog(entries, play) {
  let last = null;
  for (const e of entries) {
    if (e.seq <= preview.lastSeq) continue;
    preview.lastSeq = e.seq;
    last = logLine(e.kind, e.text);
    if (e.kind === "error") announceError("log", e.text);
    if (e.sound && play) {
      preview.soundsPlayed++;
      preview.sounds.push(e.text);
      if (preview.sounds.length > ERRORS_KEPT) preview.sounds.shift();
      preview.click.play();
    }
  }
  if (last) showLastLine(last);
}
function logLine(kind, text) {
  const list = $("log"), li = document.createElement("li");
  li.className = kind;
  li.textContent = text;
  list.appendChild(li);
  while (list.childElementCount > LOG_LINES) list.firstElementChild.remove();
  return li;
}
function showLastLine(li) {
  const list = $("log");
  list.scrollTop = list.scrollHeight;
  const line = $("last-log");
  line.textContent = li.textContent;
  line.className = li.className;
}
function note(kind, text) { showLastLine(logLine(kind, text)); }

/* -- what the back end reports -- */

const listener = {
  state(state) {
    if (isNewSession(preview.state, state, preview.shownFrame, preview.lastSeq)) listener.restarted();
    /* a new session's log is read, not played */
    const first = preview.state === null;
    if (first) buildVars(state.variables);
    if (first || !gauge.areasBuilt) tryBuildAreas(state);
    /* the page's own toggles stand until the state says them: an event sent before
       the click does not undo it */
    if (wanted.overlay === state.overlay) wanted.overlay = null;
    if (wanted.overlay === null) $("overlay").checked = state.overlay;
    const module = state.module || {};
    /* a Reset's load is its own, not a reload; a Reset that loads nothing ends there */
    if (preview.resetFrom !== null && (state.error || module.loads !== preview.resetFrom)) {
      if (!state.error) preview.loadsBefore = module.loads;
      preview.resetFrom = null;
    }
    for (const v of state.variables) {
      const c = controls.get(v.id);
      if (c) showVar(c, v, false);
    }
    showReadouts(state);
    preview.state = state;
    showStateProblems(state);
    showLog(state.log, !first);
    /* a server that pauses says so; the page follows it */
    if (wanted.paused === state.paused) wanted.paused = null;
    if (wanted.paused === null && typeof state.paused === "boolean" && state.paused !== preview.paused)
      setPaused(state.paused);
    preview.ready = !!gauge.size;
    updateButtons();
    showStatus();
  },
  picture(p) {
    gauge.draw(p);
    preview.shownFrame = p.frame;
    $("panel").dataset.frame = p.frame;
    $("frame-number").textContent = "frame " + p.frame;
    if (preview.state && !gauge.areasBuilt) tryBuildAreas(preview.state);
    preview.ready = !!preview.state;
  },
  connected(yes, why) {
    $("offline").hidden = !!yes;
    if (!yes) {
      $("offline-text").textContent = why;
      say(why, true);
    }
    updateButtons();
  },
  restarted() {
    preview.state = null;
    preview.shownFrame = 0;
    preview.lastSeq = 0;
    preview.pending = 0;
    wanted.overlay = wanted.paused = null;
    $("log").textContent = "";
    clearReadouts();
    clearAlerts();
    note("scenario", "a new session");
  },
};
/* The areas are placed over the gauge's pictures once their size is known. */
function tryBuildAreas(state) {
  if (!gauge.size) return;
  gauge.buildAreas(state.areas);
  gauge.areasBuilt = true;
}

/* -- the buttons -- */

function setPaused(yes) {
  preview.paused = yes;
  $("pause").setAttribute("aria-pressed", String(yes));
  if (!yes) clearPending();
  updateButtons();
  showStatus();
}
function clearPending() {
  preview.pending = 0;
  for (const c of controls.values()) c.waiting.textContent = "";
}
function updateButtons() {
  const step = $("step");
  step.disabled = !backend || !preview.paused;
  step.title = step.disabled ? "Pause first, then step one frame" : "";
}

function download(name, blob) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

/* What the user asked of the toggles and the state has not said yet (null: nothing). */
const wanted = { overlay: null, paused: null };
$("overlay").addEventListener("change", async (ev) => {
  const on = ev.target.checked;
  wanted.overlay = on;
  if (!(await send(backend.setOverlay(on), "overlay"))) return;
  wanted.overlay = null;
  ev.target.checked = preview.state ? preview.state.overlay : !on;
});
$("pause").addEventListener("click", async () => {
  const pausing = !preview.paused;
  wanted.paused = pausing;
  const why = await (pausing ? backend.pause() : backend.resume());
  if (why) {
    wanted.paused = null;
    return announceError("pause", why);
  }
  clearAlert("pause");
  setPaused(pausing);
});
$("step").addEventListener("click", async () => {
  const why = await backend.step();
  if (why) return announceError("step", why);
  clearAlert("step");
  clearPending();
  showStatus();
});
$("reset").addEventListener("click", async () => {
  say("resetting");
  const module = (preview.state && preview.state.module) || {};
  preview.resetFrom = module.loads || 0;
  const why = await backend.reset();
  if (why) return announceError("reset", "Reset: " + why);
  clearAlerts();
  if (preview.state) showStateProblems(preview.state);
  showStatus();
});
$("save-png").addEventListener("click", () => {
  $("panel").toBlob((blob) => download("morvaltine-frame-" + preview.shownFrame + ".png", blob), "image/png");
});
$("save-scenario").addEventListener("click", async () => {
  const r = await backend.saveScenario();
  if (r.error) return announceError("save-scenario", "Save scenario: " + r.error);
  clearAlert("save-scenario");
  download("morvaltine-session.scn", new Blob([r.text], { type: "text/plain" }));
  say("scenario saved");
});
$("load-scenario").addEventListener("click", () => $("scenario-file").click());
$("scenario-file").addEventListener("change", async (ev) => {
  const file = ev.target.files[0];
  ev.target.value = "";
  if (!file) return;
  const r = await backend.loadScenario(await file.text(), file.name);
  if (r.error) return announceError("load-scenario", "Load scenario: " + r.error);
  clearAlert("load-scenario");
  note("scenario", "running " + file.name);
});

async function start() {
  backend = typeof window.MorvaltineCore === "function" ? wasmBackend(window.MorvaltineCore) : serveBackend();
  preview.backend = backend;
  preview.click.use(() => backend.clickBytes());
  updateButtons();
  say(backend.kind === "wasm" ? "starting the gauge in the page" : "connecting to the bench");
  await backend.start(listener);
  updateButtons();
}
start();

Object.assign(mv, { preview, gauge });
})(globalThis.morvaltinePage ||= {});
