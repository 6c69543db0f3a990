/*
 * The aircraft panel on the simulator's screen: select#panel-screen chooses the
 * resolution, canvas#panel-screen-view shows every window the simulator opens at
 * start, placed and sized as its keys say, in zorder order, drawn by the same code
 * as `panel --screen --png` with the gauge live in it. The windows that start
 * hidden are toggles in #panel-screen-hidden; a press on the gauge on the screen
 * goes to the session as a press on the gauge itself does. The canvas is scaled
 * down to the page's width, as the window view is.
 *
 * Takes from morvaltinePage: panelPointer (panel_pointer.js). Gives
 * morvaltinePage.panelScreen(state): { open(core), redraw(), clear(), editWith(e) }
 * (e = { editing(), edit }: the windows' dragging in edit mode), keeping
 * in `state` the screen's layout (`screen`), its last drawing as the core made it
 * (`screenPicture`) and how many drawings (`screenDrawn`).
 */
"use strict";
(function (mv) {
const { panelPointer } = mv;
const $ = (id) => document.getElementById(id);

function panelScreen(state) {
  const canvas = $("panel-screen-view"), ctx = canvas.getContext("2d"), gaugeCanvas = $("panel");
  const select = $("panel-screen"), hidden = $("panel-screen-hidden"), tools = $("panel-screen-tools");
  const opened = new Set();
  let core = null, editing = null;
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

  /* a press reaches the gauge through its window's place and both scalings; in edit
     mode the windows are dragged (panel_windows.js) */
  panelPointer(canvas, {
    ready: () => !!core && !!state.screen,
    gaugeAt: (p) => core.screenPoint(p.x, p.y),
    editing: () => !!editing && editing.editing(),
    edit: { down: (p, ev) => editing.edit.down(p, ev), move: (p, ev) => !!editing && editing.edit.move(p, ev),
            end: () => editing && editing.edit.end(), cursor: (p) => editing.edit.cursor(p) },
  });
  select.addEventListener("change", () => { if (core) open(core); });
  clear();
  return { open, redraw, clear, editWith: (e) => { editing = e; } };
}

Object.assign(mv, { panelScreen });
})(globalThis.morvaltinePage ||= {});
