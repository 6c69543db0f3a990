/*
 * The preview's words: the status line (#status), the alert (#alert), which holds
 * the newest of the problems that stand, and the log (#log, its last line in
 * #last-log), with the sounds the log's entries play.
 *
 * Takes nothing. Gives morvaltinePage.previewStatus(preview): over the page's
 * `preview` (preview.js), { say, show, announceError, clearAlert, clearAlerts,
 * showStateProblems, showLog, note }.
 */
"use strict";
(function (mv) {

const $ = (id) => document.getElementById(id);
const LOG_LINES = 500; /* the log list keeps the newest */
const ERRORS_KEPT = 100; /* preview.errors and preview.sounds: the newest */

function previewStatus(preview) {
  const statusLine = $("status"), alertLine = $("alert");
  function say(text, bad) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
    statusLine.classList.toggle("bad", !!bad);
  }
  function show() {
    const s = preview.state || {}, module = s.module || {};
    if (s.error) return say("no session: the module does not load, Reset tries again", true);
    /* its process crashed or hung: the last good picture stays */
    if (module.running === false || preview.stopped)
      return say("stopped: " + (preview.stopped || module.error) +
                 "; Restart keeps the session, Reset starts afresh", true);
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
    /* a stop is in the session's own log, after the input that led to it: not noted twice */
    stateProblem("module", why && (stopped ? "The module stopped: " : "The module file does not load: ") + why,
                 !stopped);
    stateProblem("session", state.error);
  }
  function stateProblem(kind, text, logged = true) {
    if (!text) clearAlert(kind);
    else if (announceError(kind, text) && logged) note("error", text);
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

  return { say, show, announceError, clearAlert, clearAlerts, showStateProblems, showLog, note };
}

mv.previewStatus = previewStatus;
})(globalThis.morvaltinePage ||= {});
