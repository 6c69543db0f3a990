/*
 * Placing the gauge in the aircraft panel's window (#panel-edit): put it in a window
 * without it (button#panel-place, or a click where it goes), at a size that fits the
 * window from there, as the bench's --place does on the file's text; #panel-line
 * shows the gauge's line. Moving and resizing it, as any gauge, is panel_edit.js's.
 *
 * Takes morvaltinePage.panelDiagnostics.windowName (panel_diagnostics.js). Gives
 * morvaltinePage.panelPlacing(view), with the pure panelPlacing.fitted(size, x, y,
 * gauge, heightFor): edit mode over the view of
 * panel_view.js, which gives it core, shown (the window number drawn or null),
 * windowOf(n), placed(moving) (after an edit: the panel read again and drawn) and
 * say(why); it answers placeAt(p), showLine().
 */
"use strict";
(function (mv) {
const { windowName } = mv.panelDiagnostics;

/* the smallest box placing makes */
const MIN_SIZE = 8;

/* The gauge's size placed at (x, y) of a window of `size` ([w, h], or null when
   unknown): its own, or as large as fits from there in its shape, never below
   MIN_SIZE. */
function fitted(size, x, y, gauge, heightFor) {
  let w = gauge.w;
  if (size) {
    const roomW = size[0] - Math.max(0, x), roomH = size[1] - Math.max(0, y);
    /* the height in its shape, w * gauge.h / gauge.w rounded, is then at most roomH */
    w = Math.max(MIN_SIZE, Math.min(w, roomW, Math.floor((roomH * gauge.w) / gauge.h)));
  }
  return { w, h: w === gauge.w ? gauge.h : heightFor(w) };
}

function panelPlacing(view) {
  const $ = (id) => document.getElementById(id);
  const canvas = $("panel-view"), edit = $("panel-edit"), lineOut = $("panel-line");
  const placeButton = document.createElement("button");
  placeButton.type = "button";
  placeButton.id = "panel-place";
  placeButton.textContent = "place Morvaltine here";
  placeButton.hidden = true;
  lineOut.before(placeButton);

  function box() {
    const w = view.windowOf(view.shown());
    const boxes = w ? w.gauges.filter((g) => g.runs) : [];
    return boxes.length ? boxes[0] : null;
  }
  const lineFor = (b) => windowName(view.shown()) + ": gauge line " + (b.line ? b.line + ": " : "") +
                         "Morvaltine!Morvaltine, " + b.x + ", " + b.y + ", " + b.w + ", " + b.h;
  /* what edit mode says of the window shown: its gauge line, or how to put one there */
  function showLine() {
    const shown = view.shown() !== null, b = shown ? box() : null;
    placeButton.hidden = !(edit.checked && shown && !b);
    lineOut.textContent = !edit.checked || !shown ? ""
                        : b ? lineFor(b) : "No Morvaltine in this window: place it here, or click where it goes.";
  }
  function place(x, y, w, h, moving = false) {
    const r = view.core.place(view.shown(), x, y, w, h);
    if (r.error) { view.say(r.error); return null; }
    view.placed(moving);
    placeButton.hidden = true;
    lineOut.textContent = "line " + r.line + ": " + r.content;
    return r;
  }
  /* a new gauge at (x, y): a size that fits the window shown */
  function placeNew(x, y) {
    const w = view.windowOf(view.shown());
    const size = fitted(w && w.size, x, y, { w: view.core.gaugeWidth, h: view.core.gaugeHeight }, view.core.heightFor);
    return place(x, y, size.w, size.h);
  }

  /* a click in a window without the gauge puts it there */
  function placeAt(p) {
    if (!box()) placeNew(p.x, p.y);
  }
  edit.addEventListener("change", () => {
    canvas.classList.toggle("editing", edit.checked);
    showLine();
  });
  placeButton.addEventListener("click", () => {
    if (view.shown() === null || box()) return;
    placeNew(0, 0);
    canvas.focus();
  });

  return { placeAt, showLine };
}

panelPlacing.fitted = fitted;
mv.panelPlacing = panelPlacing;
})(globalThis.morvaltinePage ||= {});
