/*
 * Placing the gauge in the aircraft panel's window (#panel-edit): drag the gauge or
 * its corner (Shift: any shape), move it with the arrow keys a design unit (Shift:
 * ten), resize it with Alt or Ctrl and the arrows in its shape, or put it in a window
 * without it (button#panel-place, or a click where it goes), at a size that fits the
 * window from there. Each change is the
 * bench's --place on the file's text; #panel-line shows the gauge's line.
 *
 * Takes morvaltinePage.panelDiagnostics.windowName (panel_diagnostics.js). Gives
 * morvaltinePage.panelPlacing(view), with the pure panelPlacing.fitted(size, x, y,
 * gauge, heightFor): edit mode over the view of
 * panel_view.js, which gives it core, shown (the window number drawn or null),
 * windowOf(n), placed(moving) (after an edit: the panel read again and drawn) and
 * say(why); it answers pointerDown(p, ev), pointerMove(p, ev), end(), cursor(p),
 * showLine().
 */
"use strict";
(function (mv) {
const { windowName } = mv.panelDiagnostics;

/* a corner grip this many window units wide; the smallest box placing makes (below
   it the grip covers the gauge) */
const GRIP = 12, MIN_SIZE = 8, SHIFT_STEP = 10;
const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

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
  let drag = null;

  function box() {
    const w = view.windowOf(view.shown());
    const boxes = w ? w.gauges.filter((g) => g.runs) : [];
    return boxes.length ? boxes[0] : null;
  }
  function cursor(p) {
    const b = box();
    if (!b) return "copy";
    if (p.x >= b.x + b.w - GRIP && p.x < b.x + b.w + 2 && p.y >= b.y + b.h - GRIP && p.y < b.y + b.h + 2) return "nwse-resize";
    return p.x >= b.x && p.y >= b.y && p.x < b.x + b.w && p.y < b.y + b.h ? "move" : "copy";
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
  /* a new gauge at (x, y): a size that fits the window shown */
  function placeNew(x, y) {
    const w = view.windowOf(view.shown());
    const size = fitted(w && w.size, x, y, { w: view.core.gaugeWidth, h: view.core.gaugeHeight }, view.core.heightFor);
    return place(x, y, size.w, size.h);
  }
  function place(x, y, w, h, moving = false) {
    const r = view.core.place(view.shown(), x, y, w, h);
    if (r.error) { view.say(r.error); return null; }
    view.placed(moving);
    placeButton.hidden = true;
    lineOut.textContent = "line " + r.line + ": " + r.content;
    return r;
  }

  function pointerDown(p, ev) {
    if (ev.button !== 0) return;
    let b = box();
    if (!b) {
      placeNew(p.x, p.y);
      b = box();
      if (!b) return;
    }
    drag = { start: p, box: { x: b.x, y: b.y, w: b.w, h: b.h }, corner: cursor(p) === "nwse-resize" };
  }
  /* true while a drag goes on */
  function pointerMove(p, ev) {
    if (!drag) return false;
    const dx = p.x - drag.start.x, dy = p.y - drag.start.y, b = drag.box;
    let moved;
    if (drag.corner) {
      const w = Math.max(MIN_SIZE, b.w + dx);
      moved = { x: b.x, y: b.y, w, h: ev.shiftKey ? Math.max(MIN_SIZE, b.h + dy) : view.core.heightFor(w) };
    } else {
      moved = { x: b.x + dx, y: b.y + dy, w: b.w, h: b.h };
    }
    if (drag.last && ["x", "y", "w", "h"].every((k) => drag.last[k] === moved[k])) return true;
    drag.last = moved;
    place(moved.x, moved.y, moved.w, moved.h, true);
    return true;
  }

  /* Arrows move the gauge; with Alt or Ctrl they resize it from its top left, the
     width by a unit (Shift: ten), right and down growing it, left and up shrinking it,
     the height following the gauge's shape. */
  canvas.addEventListener("keydown", (ev) => {
    const dir = ARROWS[ev.key];
    if (!dir || !edit.checked || view.shown() === null || drag) return;
    const b = box();
    if (!b) return;
    ev.preventDefault();
    const step = ev.shiftKey ? SHIFT_STEP : 1;
    if (ev.altKey || ev.ctrlKey) {
      const w = Math.max(MIN_SIZE, b.w + step * (dir[0] || dir[1]));
      place(b.x, b.y, w, view.core.heightFor(w));
    } else {
      place(b.x + step * dir[0], b.y + step * dir[1], b.w, b.h);
    }
  });
  edit.addEventListener("change", () => {
    canvas.classList.toggle("editing", edit.checked);
    showLine();
  });
  placeButton.addEventListener("click", () => {
    if (view.shown() === null || box()) return;
    placeNew(0, 0);
    canvas.focus();
  });

  /* a drag's end: the lists of the file as it now stands */
  function end() {
    if (drag && drag.last) view.placed(false);
    drag = null;
  }

  return { pointerDown, pointerMove, end, cursor, showLine };
}

panelPlacing.fitted = fitted;
mv.panelPlacing = panelPlacing;
})(globalThis.morvaltinePage ||= {});
