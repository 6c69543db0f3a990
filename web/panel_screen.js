/*
 * The aircraft panel on the simulator's screen: select#panel-screen chooses the
 * resolution, canvas#panel-screen-view shows every window the simulator opens at
 * start, placed and sized as its keys say, in zorder order, drawn by the same code
 * as `panel --screen --png` with the gauge live in it. The windows that start
 * hidden are toggles in #panel-screen-hidden; a press on the gauge on the screen
 * goes to the session as a press on the gauge itself does. The canvas is scaled
 * down to the page's width, as the window view is.
 *
 * Takes from morvaltinePage: preview and gauge (preview.js). Gives
 * morvaltinePage.panelScreen(state): { open(core), redraw(), clear() }, keeping
 * in `state` the screen's layout (`screen`), its last drawing as the core made it
 * (`screenPicture`) and how many drawings (`screenDrawn`).
 */
"use strict";
(function (mv) {
const { preview, gauge } = mv;
const $ = (id) => document.getElementById(id);

function panelScreen(state) {
  const canvas = $("panel-screen-view"), ctx = canvas.getContext("2d"), gaugeCanvas = $("panel");
  const select = $("panel-screen"), hidden = $("panel-screen-hidden"), tools = $("panel-screen-tools");
  const opened = new Set();
  let core = null, pressing = false;
  state.screen = null;
  state.screenDrawn = 0;

  const name = (n) => "Window" + String(n).padStart(2, "0");
  const size = () => select.value.split("x").map(Number);

  function clear() {
    core = null;
    state.screen = null;
    opened.clear();
    canvas.hidden = true;
    tools.hidden = true;
  }
  /* the layout for the chosen size, the hidden windows as toggles, and a drawing */
  function open(c) {
    core = c;
    const [w, h] = size();
    const layout = core.screen(w, h, [...opened]);
    /* a file with no window (no text, no [Window Titles]) has no screen to show */
    if (layout.error || !layout.windows.length) { clear(); return; }
    state.screen = layout;
    canvas.width = w;
    canvas.height = h;
    hidden.textContent = "";
    /* by number, each with its title (the layout is in drawing order) */
    const title = (n) => { const w = state.panel && state.panel.windows.find((x) => x.number === n); return w && w.title ? " " + w.title : ""; };
    for (const win of layout.windows.filter((x) => x.hidden).sort((a, b) => a.number - b.number)) {
      const label = document.createElement("label"), box = document.createElement("input");
      box.type = "checkbox";
      box.checked = opened.has(win.number);
      box.dataset.window = win.number;
      box.addEventListener("change", () => {
        if (box.checked) opened.add(win.number); else opened.delete(win.number);
        open(core);
      });
      label.append(box, " " + name(win.number) + title(win.number) + (win.w ? "" : " (no size)"));
      hidden.append(label);
    }
    hidden.hidden = !hidden.childElementCount;
    tools.hidden = false;
    canvas.hidden = false;
    redraw();
  }
  function redraw() {
    if (!core || !state.screen) return;
    const pixels = gaugeCanvas.getContext("2d").getImageData(0, 0, core.gaugeWidth, core.gaugeHeight).data;
    const data = core.screenDraw(pixels, canvas.width, canvas.height);
    if (!data) return;
    ctx.putImageData(new ImageData(data, canvas.width, canvas.height), 0, 0);
    state.screenPicture = data;
    state.screenDrawn++;
  }

  function screenPoint(ev) {
    const r = canvas.getBoundingClientRect();
    return { x: Math.floor((ev.clientX - r.left) * canvas.width / r.width),
             y: Math.floor((ev.clientY - r.top) * canvas.height / r.height) };
  }
  canvas.addEventListener("pointerdown", (ev) => {
    if (!core || (ev.button !== 0 && ev.button !== 2)) return;
    ev.preventDefault();
    canvas.setPointerCapture(ev.pointerId);
    const p = screenPoint(ev), at = core.screenPoint(p.x, p.y);
    if (at) pressing = gauge.press("panel", at.x, at.y, ev.button === 2 ? "right" : "left");
  });
  canvas.addEventListener("pointermove", (ev) => {
    if (!core) return;
    const p = screenPoint(ev), at = core.screenPoint(p.x, p.y), s = preview.state;
    const a = at && s && s.areas.find((r) => at.x >= r.x && at.y >= r.y && at.x < r.x + r.w && at.y < r.y + r.h);
    canvas.style.cursor = !a ? "default" : a.cursor === 1 ? "n-resize" : a.cursor === 2 ? "s-resize" : "pointer";
  });
  const end = () => {
    if (pressing) {
      pressing = false;
      gauge.release();
    }
  };
  canvas.addEventListener("pointerup", end);
  canvas.addEventListener("pointercancel", end);
  canvas.addEventListener("lostpointercapture", end);
  canvas.addEventListener("contextmenu", (ev) => ev.preventDefault());
  select.addEventListener("change", () => { if (core) open(core); });
  clear();
  return { open, redraw, clear };
}

Object.assign(mv, { panelScreen });
})(globalThis.morvaltinePage ||= {});
