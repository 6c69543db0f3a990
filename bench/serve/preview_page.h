/*
** The preview page, served from the binary as it stands: the panel as the bench
** renders it, the host's cursors and mouse delivery, the variables and the log.
*/
#pragma once

#include <string_view>

namespace bench::serve {

// Shows the running panel in a browser and sends the user's input back, all from one string. Each
// message on /events carries a whole state, which apply() turns into page content: the first
// message also builds the mouse areas and the variable controls, and later ones only refresh what
// is there. Input goes the other way through post(), and its effect becomes visible when a later
// state brings it back. The preview object holds what must last between messages: the last state,
// the frame shown and the last log number.
inline constexpr std::string_view kPreviewPage = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Morvaltine preview</title>
<style>
  body { font: 13px/1.35 system-ui, sans-serif; margin: 12px; background: #1e2124; color: #ddd; }
  h1 { font-size: 16px; margin: 0 12px 0 0; display: inline; }
  h2 { font-size: 13px; margin: 10px 0 4px; text-transform: capitalize; color: #9bc; }
  header { margin-bottom: 10px; }
  header label { margin-right: 12px; }
  #status { color: #8a8; }
  #status.bad { color: #e77; }
  main { display: flex; gap: 16px; align-items: flex-start; flex-wrap: wrap; }
  #panel { position: relative; width: 418px; height: 366px; user-select: none; background: #000; }
  #panel.zoom { width: 836px; height: 732px; }
  #frame { display: block; width: 100%; height: 100%; image-rendering: pixelated; -webkit-user-drag: none; }
  .area { position: absolute; }
  .area.c1 { cursor: n-resize; }
  .area.c2 { cursor: s-resize; }
  .area.c5 { cursor: pointer; }
  #vars { min-width: 330px; }
  .var { display: flex; align-items: center; gap: 6px; margin: 2px 0; }
  .var > span.name { width: 170px; }
  .var input[type=text], .var input[type=number] { width: 80px; background: #2b2f33; color: #eee; border: 1px solid #555; }
  .var input[type=range] { width: 110px; }
  .var .unit { color: #888; width: 48px; }
  .var .err { color: #e77; }
  #log-wrap { min-width: 320px; }
  #log { font: 12px/1.3 ui-monospace, monospace; height: 520px; overflow-y: auto; margin: 0; padding: 4px 4px 4px 36px;
         background: #15171a; border: 1px solid #333; }
  #log li.key { color: #cde; } #log li.sound { color: #fc8; } #log li.model { color: #9c9; }
  #log li.press { color: #999; } #log li.error { color: #e77; }
</style>
</head>
<body>
<header>
  <h1>Morvaltine preview</h1>
  <label><input type="checkbox" id="zoom"> 2&times; zoom</label>
  <label><input type="checkbox" id="overlay"> mouse areas</label>
  <span id="status">connecting&hellip;</span>
</header>
<main>
  <section>
    <div id="panel"><img id="frame" alt="the Morvaltine panel" draggable="false"><div id="areas"></div></div>
  </section>
  <section id="vars"></section>
  <section id="log-wrap"><h2>Log</h2><ol id="log"></ol></section>
</main>
<script>
"use strict";
const W = 418, H = 366;
const $ = (id) => document.getElementById(id);
const panel = $("panel"), img = $("frame"), statusLine = $("status");
const preview = { state: null, shownFrame: 0, soundsPlayed: 0, lastSeq: 0, errors: [] };
window.morvaltine = preview;

function say(text, bad) { statusLine.textContent = text; statusLine.classList.toggle("bad", !!bad); }

async function post(path, body) {
  try {
    const res = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" },
                                    body: JSON.stringify(body) });
    if (!res.ok) {
      const reason = await res.text();
      preview.errors.push(reason);
      say(path + ": " + reason, true);
      return reason;
    }
  } catch (e) { say("the bench does not answer", true); return String(e); }
  return null;
}

/* the panel: a press where the pointer went down, a release where it went up */
let pressed = false;
function gaugePoint(ev) {
  const r = panel.getBoundingClientRect();
  const x = Math.floor((ev.clientX - r.left) * W / r.width), y = Math.floor((ev.clientY - r.top) * H / r.height);
  return { x: Math.min(Math.max(x, 0), W - 1), y: Math.min(Math.max(y, 0), H - 1) };
}
panel.addEventListener("pointerdown", (ev) => {
  if (ev.button !== 0 && ev.button !== 2) return;
  ev.preventDefault();
  if (pressed) post("/api/release", {});
  pressed = true;
  panel.setPointerCapture(ev.pointerId);
  const p = gaugePoint(ev);
  post("/api/press", { x: p.x, y: p.y, button: ev.button === 2 ? "right" : "left" });
});
function release() { if (pressed) { pressed = false; post("/api/release", {}); } }
panel.addEventListener("pointerup", release);
panel.addEventListener("pointercancel", release);
panel.addEventListener("lostpointercapture", release);
window.addEventListener("blur", release);
document.addEventListener("visibilitychange", () => { if (document.hidden) release(); });
panel.addEventListener("contextmenu", (ev) => ev.preventDefault());

$("zoom").addEventListener("change", (ev) => panel.classList.toggle("zoom", ev.target.checked));
$("overlay").addEventListener("change", (ev) => post("/api/overlay", { on: ev.target.checked }));

function buildAreas(areas) {
  const box = $("areas");
  box.textContent = "";
  for (const a of areas) {
    const d = document.createElement("div");
    d.className = "area c" + a.cursor;
    d.title = a.name || ("area " + a.number);
    Object.assign(d.style, { left: (a.x * 100 / W) + "%", top: (a.y * 100 / H) + "%",
                             width: (a.w * 100 / W) + "%", height: (a.h * 100 / H) + "%" });
    d.dataset.number = a.number;
    box.appendChild(d);
  }
}

/* the variables: one control each, fitting its kind */
const controls = new Map();
function buildVars(vars) {
  const root = $("vars");
  const groups = new Map();
  for (const v of vars) {
    if (!groups.has(v.group)) {
      const h = document.createElement("h2");
      h.textContent = v.group;
      root.appendChild(h);
      const g = document.createElement("div");
      g.id = "group-" + v.group;
      root.appendChild(g);
      groups.set(v.group, g);
    }
    const row = document.createElement("label");
    row.className = "var";
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = v.name;
    const input = document.createElement("input");
    input.id = "var-" + v.id;
    const unit = document.createElement("span");
    unit.className = "unit";
    unit.textContent = v.unit;
    const err = document.createElement("span");
    err.className = "err";
    let read;
    if (v.type === "bcd32") {
      input.type = "text"; input.inputMode = "decimal"; input.placeholder = "118.25";
      read = () => input.value.trim();
    } else if (v.unit === "switch") {
      input.type = "checkbox";
      read = () => (input.checked ? 1 : 0);
    } else if (v.unit === "-127..127") {
      input.type = "range"; input.min = -127; input.max = 127; input.step = 1;
      read = () => Number(input.value);
    } else {
      input.type = "number"; input.step = "any";
      read = () => input.value.trim();
    }
    const send = async () => {
      const reason = await post("/api/variable", { id: v.id, value: read() });
      err.textContent = reason || "";
    };
    input.addEventListener(input.type === "range" ? "input" : "change", send);
    if (input.type === "text" || input.type === "number")
      input.addEventListener("keydown", (ev) => { if (ev.key === "Enter") input.blur(); });
    row.append(name, input, unit, err);
    if (input.type === "range") {
      const shown = document.createElement("output");
      shown.id = "var-" + v.id + "-shown";
      row.insertBefore(shown, unit);
      controls.set(v.id + "-shown", shown);
    }
    groups.get(v.group).appendChild(row);
    controls.set(v.id, input);
  }
}

function showVars(vars) {
  for (const v of vars) {
    const input = controls.get(v.id);
    if (!input || input === document.activeElement) continue;
    const value = typeof v.value === "number" ? v.value : String(v.value);
    if (input.type === "checkbox") input.checked = value !== 0;
    else if (input.type === "text") input.value = v.text;
    else input.value = String(value);
    const shown = controls.get(v.id + "-shown");
    if (shown) shown.textContent = String(value);
  }
}

function showLog(entries, play) {
  const list = $("log");
  for (const e of entries) {
    if (e.seq <= preview.lastSeq) continue;
    preview.lastSeq = e.seq;
    const li = document.createElement("li");
    li.className = e.kind;
    li.textContent = e.text;
    list.appendChild(li);
    if (e.sound && play) {
      preview.soundsPlayed++;
      new Audio(e.sound).play().catch(() => {});
    }
  }
  while (list.childElementCount > 500) list.firstElementChild.remove();
  list.scrollTop = list.scrollHeight;
}

function apply(state) {
  const first = preview.state === null;
  if (first) { buildAreas(state.areas); buildVars(state.variables); }
  if (state.frame !== preview.shownFrame) {
    const n = state.frame;
    const next = new Image();
    next.onload = () => { if (n >= preview.shownFrame) { img.src = next.src; img.dataset.frame = n; preview.shownFrame = n; } };
    next.src = "/frame.png?n=" + n;
  }
  $("overlay").checked = state.overlay;
  showVars(state.variables);
  preview.state = state;
  showLog(state.log, !first);
  say("live, frame " + state.frame + (state.held ? ", held" : ""));
}

const events = new EventSource("/events");
events.onmessage = (ev) => apply(JSON.parse(ev.data));
events.onerror = () => say("connection lost, retrying", true);
</script>
</body>
</html>
)page";

}  // namespace bench::serve
