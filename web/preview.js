/*
 * The preview page, for both back ends: the session runs either in the page (the
 * WebAssembly core, window.MorvaltineCore, inlined by the static build; see
 * wasm_backend.js) or in `morvaltine-bench serve` (serve_backend.js). This part
 * joins the page around the gauge: it holds what the page shows of the session,
 * sends the inputs, takes what the back end reports to the parts that show it, and
 * starts the session. It runs after the parts it uses.
 *
 * Takes from morvaltinePage: isNewSession (state.js), clickSound (click.js),
 * serveBackend, wasmBackend, gaugeView (gauge.js), previewStatus
 * (preview_status.js), previewReadouts (preview_readouts.js), previewVars
 * (preview_vars.js), previewButtons (preview_buttons.js). Gives
 * morvaltinePage.preview (what the page shows of the session; window.morvaltine too,
 * for the tests) and morvaltinePage.gauge (the gauge's view: press and release).
 */
"use strict";
(function (mv) {
const { isNewSession, clickSound, serveBackend, wasmBackend, gaugeView, previewStatus, previewReadouts, previewVars,
        previewButtons } = mv;

const $ = (id) => document.getElementById(id);

/* What the tests and a curious user can look at. */
const preview = {
  backend: null, state: null, shownFrame: 0, lastSeq: 0, soundsPlayed: 0, sounds: [], errors: [],
  paused: false, ready: false, pending: 0, click: clickSound(), stopped: null,
  /* the loads of the module that are not reloads: the first, and each Reset's */
  loadsBefore: 1, resetFrom: null,
  get clicksPlayed() { return preview.click.played; },
};
window.morvaltine = preview;

const status = previewStatus(preview);
const readouts = previewReadouts();
const vars = previewVars(preview, status, send);
const buttons = previewButtons(preview, status, vars, send);
const { wanted } = buttons;

const gauge = gaugeView({
  ready: () => preview.ready,
  press: (x, y, button) => send(() => preview.backend.press(x, y, button), "press"),
  release: () => send(() => preview.backend.release(), "release"),
});

/* Why no input can reach the session now (null: one can): its module stopped, or no
   module loads. Then nothing is sent, and the alert says why once. */
preview.notRunning = () => {
  if (preview.stopped) return preview.stopped; /* the page's own core stopped */
  const s = preview.state;
  if (!s) return null;
  if (s.error) return s.error;
  if (s.module && s.module.running === false) return s.module.error || "the module stopped";
  return null;
};
/* after a crash: the session can be replayed onto the module loaded again */
preview.canRestart = () => !!preview.stopped || !!(preview.state && preview.state.module &&
                                                   preview.state.module.running === false);
function refuseWhileStopped(why) {
  status.announceError("not-running", "Not sent: no module runs (" + why + "). " +
                       (preview.canRestart() ? "Restart, keeping the session, or Reset starts it again."
                                             : "Reset starts it again."));
}

/* An input to the session, `call` making it: while paused it waits for Step or Resume,
   and says so; while no module runs it is not sent. */
async function send(call, what) {
  preview.click.wake();
  const stopped = preview.notRunning();
  if (stopped) { refuseWhileStopped(stopped); return stopped; }
  const why = await call();
  if (why) { status.announceError(what, what + ": " + why); return why; }
  status.clearAlert(what);
  if (preview.paused && what !== "release") { preview.pending++; status.show(); }
  return null;
}

/* -- what the back end reports -- */

const listener = {
  state(state) {
    if (isNewSession(preview.state, state, preview.shownFrame, preview.lastSeq)) listener.restarted();
    /* a new session's log is read, not played */
    const first = preview.state === null;
    if (first) vars.build(state.variables);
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
    vars.show(state.variables);
    readouts.show(state);
    preview.state = state;
    /* the log first: a crash's line comes after the input that led to it */
    status.showLog(state.log, !first);
    status.showStateProblems(state);
    if (!preview.notRunning()) status.clearAlert("not-running");
    /* a server that pauses says so; the page follows it */
    if (wanted.paused === state.paused) wanted.paused = null;
    if (wanted.paused === null && typeof state.paused === "boolean" && state.paused !== preview.paused)
      buttons.setPaused(state.paused);
    preview.ready = !!gauge.size;
    buttons.update();
    status.show();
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
      status.say(why, true);
    }
    buttons.update();
  },
  note(kind, text) { status.note(kind, text); },
  /* the page's own core stopped (a trap in the module): as a crash the server reports */
  stopped(why) {
    preview.stopped = why;
    status.note("error", why);
    status.show();
    buttons.update();
  },
  restarted() {
    preview.stopped = null;
    preview.state = null;
    preview.shownFrame = 0;
    preview.lastSeq = 0;
    preview.pending = 0;
    wanted.overlay = wanted.paused = null;
    $("log").textContent = "";
    readouts.clear();
    status.clearAlerts();
    status.note("scenario", "a new session");
  },
};
/* The areas are placed over the gauge's pictures once their size is known. */
function tryBuildAreas(state) {
  if (!gauge.size) return;
  gauge.buildAreas(state.areas);
  gauge.areasBuilt = true;
}

async function start() {
  const backend = typeof window.MorvaltineCore === "function" ? wasmBackend(window.MorvaltineCore) : serveBackend();
  preview.backend = backend;
  preview.click.use(() => backend.clickBytes());
  buttons.update();
  status.say(backend.kind === "wasm" ? "starting the gauge in the page" : "connecting to the bench");
  await backend.start(listener);
  buttons.update();
}
start();

Object.assign(mv, { preview, gauge });
})(globalThis.morvaltinePage ||= {});
