/*
 * The session's buttons (#tools): the mouse areas' overlay, Pause and Step, Reset
 * (and after a crash Restart, keeping the session),
 * Save PNG, and saving and loading a scenario (through input#scenario-file).
 *
 * Takes nothing. Gives morvaltinePage.previewButtons(preview, status, vars, send):
 * over the page's `preview`, its words (preview_status.js), its variables
 * (preview_vars.js) and its way to send an input (preview.js), { wanted,
 * setPaused(yes), update() }; `wanted` is what the user asked of the toggles that
 * the state has not said yet (null: nothing).
 */
"use strict";
(function (mv) {

const $ = (id) => document.getElementById(id);

function download(name, blob) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function previewButtons(preview, status, vars, send) {
  const { say, announceError, clearAlert } = status;
  const wanted = { overlay: null, paused: null };

  function setPaused(yes) {
    preview.paused = yes;
    $("pause").setAttribute("aria-pressed", String(yes));
    if (!yes) vars.clearPending();
    update();
    status.show();
  }
  function update() {
    $("restart").hidden = !preview.canRestart();
    const step = $("step");
    step.disabled = !preview.backend || !preview.paused;
    step.title = step.disabled ? "Pause first, then step one frame" : "";
  }

  $("overlay").addEventListener("change", async (ev) => {
    const on = ev.target.checked;
    wanted.overlay = on;
    if (!(await send(() => preview.backend.setOverlay(on), "overlay"))) return;
    wanted.overlay = null;
    ev.target.checked = preview.state ? preview.state.overlay : !on;
  });
  $("pause").addEventListener("click", async () => {
    const pausing = !preview.paused;
    wanted.paused = pausing;
    const why = await (pausing ? preview.backend.pause() : preview.backend.resume());
    if (why) {
      wanted.paused = null;
      return announceError("pause", why);
    }
    clearAlert("pause");
    setPaused(pausing);
  });
  $("step").addEventListener("click", async () => {
    const why = await preview.backend.step();
    if (why) return announceError("step", why);
    clearAlert("step");
    vars.clearPending();
    status.show();
  });
  $("reset").addEventListener("click", async () => {
    say("resetting");
    const module = (preview.state && preview.state.module) || {};
    preview.resetFrom = module.loads || 0;
    const why = await preview.backend.reset();
    if (why) return announceError("reset", "Reset: " + why);
    status.clearAlerts();
    if (preview.state) status.showStateProblems(preview.state);
    status.show();
  });
  $("restart").addEventListener("click", async () => {
    say("restarting, keeping the session");
    const why = await preview.backend.restart();
    if (why) return announceError("restart", "Restart: " + why);
    clearAlert("restart");
    clearAlert("not-running");
    update();
    status.show();
  });
  $("save-png").addEventListener("click", () => {
    $("panel").toBlob((blob) => download("morvaltine-frame-" + preview.shownFrame + ".png", blob), "image/png");
  });
  $("save-scenario").addEventListener("click", async () => {
    const r = await preview.backend.saveScenario();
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
    const r = await preview.backend.loadScenario(await file.text(), file.name);
    if (r.error) return announceError("load-scenario", "Load scenario: " + r.error);
    clearAlert("load-scenario");
    status.note("scenario", "running " + file.name);
  });

  return { wanted, setPaused, update };
}

mv.previewButtons = previewButtons;
})(globalThis.morvaltinePage ||= {});
