/*
 * The pointer on the panel's two canvases, the window view and the screen view:
 * one helper maps a pointer to the canvas's own units, presses the live gauge
 * where the point is on it (the mouse area's cursor shown), and in edit mode hands
 * the point to the boxes being edited: a box is hit topmost first, dragged whole or
 * by its lower right corner, its shape kept as the caller says.
 *
 * Takes from morvaltinePage: preview and gauge (preview.js). Gives
 * morvaltinePage.panelPointer(canvas, h), h = { ready(), gaugeAt(p) (the gauge's
 * own point, or null), editing(), edit, units() (optional: the canvas's width and
 * height in the units its points are in, where they are not its pixels) } with edit = { down(p, ev), move(p, ev)
 * (true while a drag goes on), end(), cursor(p) }; and morvaltinePage.boxDrag(b),
 * such an edit over b = { boxes() (topmost last), chosen(box), change(box, to, ev,
 * moving), miss(p) }; and morvaltinePage.ARROWS, the arrow keys as steps.
 */
"use strict";
(function (mv) {
const { preview, gauge } = mv;

/* a corner grip this many canvas units wide; the smallest box a drag makes */
const GRIP = 12, MIN_SIZE = 8;

function panelPointer(canvas, h) {
  /* while a button is down, points map through the canvas's place at the press: a
     form that appears above the canvas mid-drag must not move the drag */
  let pressing = false, held = null;
  const point = (ev) => {
    const r = held || canvas.getBoundingClientRect();
    const [W, H] = h.units ? h.units() : [canvas.width, canvas.height];
    return { x: Math.floor((ev.clientX - r.left) * W / r.width),
             y: Math.floor((ev.clientY - r.top) * H / r.height) };
  };
  /* the cursor of the gauge's mouse area under the point */
  function areaCursor(p) {
    const at = h.gaugeAt(p), s = preview.state;
    const a = at && s && s.areas.find((r) => at.x >= r.x && at.y >= r.y && at.x < r.x + r.w && at.y < r.y + r.h);
    return !a ? "default" : a.cursor === 1 ? "n-resize" : a.cursor === 2 ? "s-resize" : "pointer";
  }
  canvas.addEventListener("pointerdown", (ev) => {
    if (!h.ready() || (ev.button !== 0 && ev.button !== 2)) return;
    ev.preventDefault();
    canvas.setPointerCapture(ev.pointerId);
    held = canvas.getBoundingClientRect();
    const p = point(ev);
    if (h.editing()) { canvas.focus(); return h.edit.down(p, ev); }
    const at = h.gaugeAt(p);
    /* the same way as a press on the gauge: refused, or pending while paused, it says so */
    if (at) pressing = gauge.press("panel", at.x, at.y, ev.button === 2 ? "right" : "left");
  });
  canvas.addEventListener("pointermove", (ev) => {
    if (!h.ready()) return;
    const p = point(ev);
    if (h.editing()) { if (!h.edit.move(p, ev)) canvas.style.cursor = h.edit.cursor(p); }
    else canvas.style.cursor = areaCursor(p);
  });
  function end() {
    held = null;
    h.edit.end();
    if (pressing) {
      pressing = false;
      gauge.release();
    }
  }
  canvas.addEventListener("pointerup", end);
  canvas.addEventListener("pointercancel", end);
  canvas.addEventListener("lostpointercapture", end);
  canvas.addEventListener("contextmenu", (ev) => ev.preventDefault());
}

function boxDrag(b) {
  let drag = null;
  const inside = (p, x) => p.x >= x.x && p.y >= x.y && p.x < x.x + x.w && p.y < x.y + x.h;
  const onCorner = (p, x) => p.x >= x.x + x.w - GRIP && p.x < x.x + x.w + 2 && p.y >= x.y + x.h - GRIP && p.y < x.y + x.h + 2;
  /* the topmost box under the point, its corner first */
  function hit(p) {
    const all = b.boxes();
    for (let i = all.length - 1; i >= 0; i--) if (onCorner(p, all[i])) return { box: all[i], corner: true };
    for (let i = all.length - 1; i >= 0; i--) if (inside(p, all[i])) return { box: all[i], corner: false };
    return null;
  }
  function down(p, ev) {
    if (ev.button !== 0) return;
    const at = hit(p);
    if (!at) return b.miss(p);
    b.chosen(at.box);
    drag = { start: p, box: at.box, corner: at.corner, last: null };
  }
  function move(p, ev) {
    if (!drag) return false;
    const dx = p.x - drag.start.x, dy = p.y - drag.start.y, x = drag.box;
    const to = drag.corner ? { x: x.x, y: x.y, w: Math.max(MIN_SIZE, x.w + dx), h: Math.max(MIN_SIZE, x.h + dy), corner: true }
                           : { x: x.x + dx, y: x.y + dy, w: x.w, h: x.h, corner: false };
    if (drag.last && ["x", "y", "w", "h"].every((k) => drag.last[k] === to[k])) return true;
    drag.last = to;
    b.change(x, to, ev, true);
    return true;
  }
  function end() {
    if (drag && drag.last) b.change(drag.box, drag.last, null, false);
    drag = null;
  }
  function cursor(p) {
    const at = hit(p);
    return !at ? b.missCursor || "default" : at.corner ? "nwse-resize" : "move";
  }
  return { down, move, end, cursor, dragging: () => !!drag };
}

/* the arrow keys that move what is chosen in edit mode, as [dx, dy], on both views */
const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

Object.assign(mv, { panelPointer, boxDrag, MIN_BOX: MIN_SIZE, ARROWS });
})(globalThis.morvaltinePage ||= {});
