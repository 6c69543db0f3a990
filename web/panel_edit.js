/*
 * Editing the gauge lines of the window shown (#panel-edit on): a gauge is chosen by
 * a click or by Tab through the window's gauges in line order (#panel-selection
 * marks it), dragged whole or by its corner, moved with the arrow keys a design unit
 * (Shift: ten) and resized with Alt or Ctrl and the arrows; its numbers are in
 * #panel-gauge-form, where they can be typed, with button#panel-duplicate and
 * button#panel-delete. Morvaltine keeps its shape unless Shift is held, another gauge
 * the shape of its own picture where it has one. Every edit is the core's (the same
 * as `panel --move` and `--remove`) on the bytes as they stand, and the page reads
 * the new bytes again. The edits of the session are versions of the file, undone
 * and redone (button#panel-undo, button#panel-redo, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y)
 * back to the file as loaded.
 *
 * Takes from morvaltinePage: boxDrag (panel_pointer.js), panelDiagnostics.windowName.
 * Gives morvaltinePage.panelEditor(view), view = { core, shown(), windowOf(n),
 * restore(bytes, moving), say(why), place(p), shared() }: { loaded(), record(),
 * edit (for panelPointer), showSelection(), selected(), change(r, moving),
 * dragGauge(g, to, ev, moving, from), choose(line) }.
 */
"use strict";
(function (mv) {
const { boxDrag, MIN_BOX, panelSheets, ARROWS } = mv;
const { windowName } = mv.panelDiagnostics;

const SHIFT_STEP = 10;

function panelEditor(view) {
  const $ = (id) => document.getElementById(id);
  const canvas = $("panel-view"), edit = $("panel-edit"), mark = $("panel-selection"), form = $("panel-gauge-form");
  const fields = ["x", "y", "w", "h"].map((k) => $("panel-gauge-" + k));
  const undoButton = $("panel-undo"), redoButton = $("panel-redo");
  let chosen = null; /* the chosen gauge's line */
  const history = { versions: [], at: 0 };

  const windowShown = () => view.windowOf(view.shown());
  const gauges = () => { const w = windowShown(); return w ? [...w.gauges].sort((a, b) => a.line - b.line) : []; };
  const boxOf = (g) => ({ x: g.x, y: g.y, w: g.box_w, h: g.box_h, line: g.line });
  /* the chosen gauge, else the window's Morvaltine */
  function selected() {
    const all = gauges();
    return all.find((g) => g.line === chosen) || all.find((g) => g.runs) || null;
  }

  /* ---- the versions of the file ---- */
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  function buttons() {
    undoButton.disabled = history.at === 0;
    redoButton.disabled = history.at >= history.versions.length - 1;
  }
  function loaded() {
    history.versions = [view.core.bytes()];
    history.at = 0;
    chosen = null;
    buttons();
  }
  /* the file as it now stands, after any edit (placing and fix-its too) */
  function record() {
    const now = view.core.bytes();
    if (history.versions.length && same(now, history.versions[history.at])) return;
    history.versions.splice(history.at + 1);
    history.versions.push(now);
    history.at = history.versions.length - 1;
    buttons();
  }
  function step(by) {
    const to = history.at + by;
    if (to < 0 || to >= history.versions.length) return;
    history.at = to;
    view.restore(history.versions[to], false);
    buttons();
    view.say(by < 0 ? "undone" : "redone", false);
  }

  /* An edit of the core on the bytes `from` (the current ones by default); the
     result read again. */
  function change(r, moving) {
    if (view.shared()) { view.say("this panel is another aircraft's, shown through its alias=: drop its panel folder alone to change it", true); return null; }
    if (r.error) { view.say(r.error, true); return null; }
    view.restore(r.bytes, moving);
    if (!moving) record();
    if (r.kind === "removed") chosen = null;
    else if (r.line) chosen = r.line;
    showSelection();
    $("panel-line").textContent = "line " + r.line + ": " + (r.kind === "removed" ? "removed " : "") + r.content;
    return r;
  }
  const move = (g, to, moving, from) =>
    change(view.core.move(from || view.core.bytes(), g.line, to.x, to.y, to.w || 0, to.h || 0), moving);

  /* the height a width gives the gauge in its shape, or null where it has none */
  function shapedHeight(g, w) {
    if (g.runs) return view.core.heightFor(w);
    const own = g.picture && g.picture.kind === "own" && g.picture.size;
    return own && own[0] > 0 ? Math.max(1, Math.round(w * own[1] / own[0])) : null;
  }

  /* A gauge dragged to `to` (its design units) from the bytes `from`: while
     `moving`, shown; at the end, one version. A corner keeps the gauge's shape
     unless Shift is held. */
  function dragGauge(g, to, ev, moving, from) {
    let h = to.h;
    if (to.corner && !(ev && ev.shiftKey)) h = shapedHeight(g, to.w) ?? to.h;
    /* a move writes X and Y alone: a size the line gives, or does not, stays as it is */
    const box = to.corner ? { x: to.x, y: to.y, w: to.w, h: Math.max(MIN_BOX, h) } : { x: to.x, y: to.y, w: 0, h: 0 };
    if (moving) return move(g, box, true, from);
    /* back where it started: nothing to write, the file as it was drawn again */
    if (box.x === g.x && box.y === g.y && (!to.corner || box.w === g.box_w && box.h === g.box_h)) return view.restore(from, false);
    return move(g, box, false, from);
  }

  let base = null, start = null; /* the bytes and the gauge a drag started from: one drag, one version */
  const drag = boxDrag({
    boxes: () => gauges().filter((g) => g.box_w > 0 && g.box_h > 0).map(boxOf),
    chosen(box) {
      chosen = box.line;
      base = view.core.bytes();
      start = gauges().find((x) => x.line === box.line);
      showSelection();
    },
    change(box, to, ev, moving) {
      if (start) dragGauge(start, to, ev, moving, base);
    },
    miss: (p) => view.place(p),
  });
  drag.missCursor = () => (selected() ? "default" : "copy");

  /* ---- what is shown of the choice ---- */
  function showSelection() {
    const g = edit.checked && view.shown() !== null ? selected() : null;
    form.hidden = !g;
    mark.hidden = !g || canvas.hidden;
    if (!g) return;
    const [W, H] = panelSheets.units(windowShown(), canvas);
    const x0 = Math.min(Math.max(g.x, 0), W), y0 = Math.min(Math.max(g.y, 0), H);
    const x1 = Math.min(Math.max(g.x + g.box_w, x0), W), y1 = Math.min(Math.max(g.y + g.box_h, y0), H);
    Object.assign(mark.style, { left: (100 * x0 / W) + "%", top: (100 * y0 / H) + "%",
                                width: (100 * (x1 - x0) / W) + "%", height: (100 * (y1 - y0) / H) + "%" });
    $("panel-gauge-key").textContent = windowName(view.shown()) + " " + g.key + " (line " + g.line + "): " + g.file + "!" + g.gauge;
    const values = [g.x, g.y, g.box_w, g.box_h];
    fields.forEach((f, i) => { if (document.activeElement !== f) f.value = values[i]; });
  }

  /* ---- the keyboard ---- */
  canvas.addEventListener("keydown", (ev) => {
    if (!edit.checked || view.shown() === null || drag.dragging()) return;
    if (ev.key === "Tab") {
      /* through the gauges in line order, from the first while none is chosen (the
         form's fallback to Morvaltine is no choice); past the last, on out of the view */
      const all = gauges(), at = all.findIndex((g) => g.line === chosen);
      const next = at + (ev.shiftKey ? -1 : 1);
      if (next < 0 || next >= all.length || at < 0 && ev.shiftKey) return;
      ev.preventDefault();
      chosen = all[at < 0 ? 0 : next].line;
      showSelection();
      $("panel-line").textContent = "chosen: " + $("panel-gauge-key").textContent;
      return;
    }
    const g = selected();
    if (!g) return;
    if (ev.key === "Delete") { ev.preventDefault(); return remove(); }
    const dir = ARROWS[ev.key];
    if (!dir) return;
    ev.preventDefault();
    const s = ev.shiftKey ? SHIFT_STEP : 1;
    if (ev.altKey || ev.ctrlKey) {
      const w = Math.max(MIN_BOX, g.box_w + s * (dir[0] || dir[1]));
      const h = shapedHeight(g, w) ?? Math.max(1, Math.round(w * g.box_h / Math.max(1, g.box_w)));
      move(g, { x: g.x, y: g.y, w, h }, false);
    } else {
      move(g, { x: g.x + s * dir[0], y: g.y + s * dir[1], w: g.w === null ? 0 : g.box_w, h: g.h === null ? 0 : g.box_h }, false);
    }
  });
  document.addEventListener("keydown", (ev) => {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey || !history.versions.length) return;
    const t = ev.target;
    /* a field's own undo in a field being typed in */
    if (t && (t.tagName === "INPUT" && (t.type === "text" || t.type === "number") || t.tagName === "TEXTAREA")) return;
    const key = ev.key.toLowerCase();
    if (key === "z" || key === "y") {
      ev.preventDefault();
      step(key === "y" || ev.shiftKey ? 1 : -1);
    }
  });

  /* ---- the form ---- */
  form.addEventListener("submit", (ev) => ev.preventDefault());
  form.addEventListener("change", () => {
    const g = selected();
    if (!g) return;
    const [x, y, w, h] = fields.map((f) => Math.round(Number(f.value)));
    if (![x, y, w, h].every(Number.isFinite)) return view.say("the gauge's numbers are whole numbers", true);
    /* the size is written as typed once it changes; until then the line's size, or
       its lack of one, stays as it is */
    const resized = w !== g.box_w || h !== g.box_h;
    if (x === g.x && y === g.y && !resized) return;
    move(g, { x, y, w: resized ? w : 0, h: resized ? h : 0 }, false);
  });
  function remove() {
    const g = selected();
    if (g) change(view.core.remove(view.core.bytes(), g.line), false);
    canvas.focus();
  }
  $("panel-delete").addEventListener("click", remove);
  $("panel-duplicate").addEventListener("click", () => {
    const g = selected();
    if (g) change(view.core.duplicate(view.core.bytes(), g.line), false);
  });
  undoButton.addEventListener("click", () => step(-1));
  redoButton.addEventListener("click", () => step(1));
  buttons();

  return { loaded, record, edit: drag, showSelection, selected, change, dragGauge,
           choose(line) { chosen = line; showSelection(); } };
}

mv.panelEditor = panelEditor;
})(globalThis.morvaltinePage ||= {});
