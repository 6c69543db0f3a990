/*
 * Editing the panel's windows (#panel-edit on): #panel-window-form holds the chosen
 * window's title, window_pos and window_size (fractions of the screen), size_mm and
 * visible, each written to its line when changed (or added after the section's last
 * key); in the screen view a window is dragged whole or by its corner, which writes
 * its window_pos or window_size, and a gauge in it as in the window view; with the
 * screen view focused, the arrow keys move the chosen window a thousandth of the
 * screen (Shift: a hundredth) and with Alt or Ctrl resize it; #panel-add-window adds a window (a title after the
 * last, a section, and Morvaltine in it if #panel-new-gauge is checked), as
 * `panel --add-window` does. Every edit goes through the gauge editor's versions.
 *
 * Takes from morvaltinePage: boxDrag (panel_pointer.js). Gives
 * morvaltinePage.panelWindows(view, editor, screen): { show() }.
 */
"use strict";
(function (mv) {
const { boxDrag, ARROWS } = mv;

function panelWindows(view, editor, screen) {
  const $ = (id) => document.getElementById(id);
  const edit = $("panel-edit"), form = $("panel-window-form"), select = $("panel-window");
  const input = (k) => $("panel-window-" + k);
  /* a window: a virtual-cockpit sheet has no screen place or title to edit */
  const chosen = () => {
    const w = select.value === "" ? null : view.windowOf(Number(select.value));
    return w && w.target === undefined ? w : null;
  };
  const pair = (text) => (text || "").split(",").map((v) => v.trim());
  const fraction = (v) => (Math.round(v * 1000) / 1000).toFixed(3);

  /* the chosen window outlined on the screen */
  function outline(w) {
    const mark = $("panel-screen-selection"), layout = view.screenLayout();
    const at = w && layout && layout.windows.find((x) => x.number === w.number && x.shown && x.w > 0);
    mark.hidden = !at || $("panel-screen-view").hidden;
    if (mark.hidden) return;
    const [W, H] = layout.size, clip = (v, m) => Math.min(Math.max(v, 0), m);
    const x0 = clip(at.x, W), y0 = clip(at.y, H), x1 = clip(at.x + at.w, W), y1 = clip(at.y + at.h, H);
    Object.assign(mark.style, { left: (100 * x0 / W) + "%", top: (100 * y0 / H) + "%",
                                width: (100 * (x1 - x0) / W) + "%", height: (100 * (y1 - y0) / H) + "%" });
  }
  function show() {
    const w = edit.checked ? chosen() : null;
    outline(w);
    form.hidden = !w;
    $("panel-add").hidden = !edit.checked || !view.core;
    if (!w) return;
    const s = w.settings || {}, [px, py] = pair(s.window_pos), [sw, sh] = pair(s.window_size);
    const values = { title: w.title, "pos-x": px, "pos-y": py, "size-w": sw, "size-h": sh,
                     "mm-w": w.size ? w.size[0] : "", "mm-h": w.size ? w.size[1] : "" };
    for (const [k, v] of Object.entries(values)) if (document.activeElement !== input(k)) input(k).value = v ?? "";
    input("visible").checked = s.visible === undefined || s.visible.trim() !== "0";
    $("panel-window-name").textContent = "Window" + String(w.number).padStart(2, "0");
  }

  /* a field changed: its key written */
  form.addEventListener("submit", (ev) => ev.preventDefault());
  form.addEventListener("change", (ev) => {
    const w = chosen();
    if (!w) return;
    const id = ev.target.id.replace("panel-window-", ""), bytes = view.core.bytes();
    let r;
    if (id === "title") r = view.core.windowTitle(bytes, w.number, input("title").value);
    else if (id === "visible") r = view.core.windowKey(bytes, w.number, "visible", input("visible").checked ? "1" : "0");
    else {
      const [key, a, b] = id.startsWith("pos") ? ["window_pos", "pos-x", "pos-y"]
                        : id.startsWith("size") ? ["window_size", "size-w", "size-h"] : ["size_mm", "mm-w", "mm-h"];
      if (input(a).value === "" || input(b).value === "") return;
      r = view.core.windowKey(bytes, w.number, key, input(a).value.trim() + "," + input(b).value.trim());
    }
    editor.change(r, false);
  });

  $("panel-add-window").addEventListener("click", () => {
    if (!view.core || !view.windowOf) return;
    const w = Math.round(Number($("panel-new-w").value)), h = Math.round(Number($("panel-new-h").value));
    const r = view.core.addWindow(view.core.bytes(), $("panel-new-title").value, w, h, $("panel-new-gauge").checked);
    if (editor.change(r, false) && r.window !== undefined) view.choose(r.window);
  });

  /* ---- the screen view: windows and their gauges dragged ---- */
  let base = null, start = null;
  /* each window shown in drawing order, its gauges above it, in screen pixels */
  function screenBoxes() {
    const layout = view.screenLayout(), out = [];
    if (!layout) return out;
    for (const at of layout.windows.filter((x) => x.shown && x.w > 0)) {
      out.push({ ...at, window: at });
      const w = view.windowOf(at.number);
      if (!w || !w.size) continue;
      const sx = at.w / w.size[0], sy = at.h / w.size[1];
      for (const g of w.gauges.filter((x) => x.box_w > 0 && x.box_h > 0).sort((a, b) => a.line - b.line)) {
        const x0 = Math.round(at.x + g.x * sx), y0 = Math.round(at.y + g.y * sy);
        out.push({ x: x0, y: y0, w: Math.max(1, Math.round(at.x + (g.x + g.box_w) * sx) - x0),
                   h: Math.max(1, Math.round(at.y + (g.y + g.box_h) * sy) - y0), gauge: g, window: at, sx, sy });
      }
    }
    return out;
  }
  const drag = boxDrag({
    boxes: screenBoxes,
    chosen(box) {
      base = view.core.bytes();
      start = box;
      const n = box.window.number;
      if (view.windowOf(n) && Number(select.value) !== n) view.choose(n);
      if (box.gauge) editor.choose(box.gauge.line);
    },
    change(box, to, ev, moving) {
      if (!start) return;
      if (box.gauge) {
        /* screen pixels back to the window's design units */
        const g = box.gauge;
        const design = { x: g.x + Math.round((to.x - box.x) / box.sx), y: g.y + Math.round((to.y - box.y) / box.sy),
                         w: to.corner ? Math.max(1, Math.round(g.box_w + (to.w - box.w) / box.sx)) : g.box_w,
                         h: to.corner ? Math.max(1, Math.round(g.box_h + (to.h - box.h) / box.sy)) : g.box_h, corner: to.corner };
        editor.dragGauge(g, design, ev, moving, base);
        return;
      }
      const [W, H] = view.screenLayout().size;
      const r = to.corner ? view.core.windowKey(base, box.number, "window_size", fraction(to.w / W) + "," + fraction(to.h / H))
                          : view.core.windowKey(base, box.number, "window_pos", fraction(to.x / W) + "," + fraction(to.y / H));
      if (r.error && /already/.test(r.error)) return view.restore(base, moving);
      editor.change(r, moving);
    },
    miss() {},
  });
  screen.editWith({ editing: () => edit.checked, edit: drag });

  /* the keyboard's drag: from the window's written place and size where it has them
     (the screen's pixels round them), in steps the file's three decimals can hold */
  const screenCanvas = $("panel-screen-view");
  screenCanvas.tabIndex = 0;
  screenCanvas.addEventListener("keydown", (ev) => {
    const w = edit.checked ? chosen() : null, dir = ARROWS[ev.key], layout = view.screenLayout();
    const at = w && dir && layout && layout.windows.find((x) => x.number === w.number && x.shown && x.w > 0);
    if (!at || drag.dragging()) return;
    ev.preventDefault();
    const [W, H] = layout.size, step = ev.shiftKey ? 0.01 : 0.001, s = w.settings || {};
    const written = (text, i, pixels, of) => {
      const v = Number(pair(text)[i]);
      return text !== undefined && Number.isFinite(v) ? v : pixels / of;
    };
    const resize = ev.altKey || ev.ctrlKey, key = resize ? "window_size" : "window_pos";
    const [x, y] = resize ? [written(s.window_size, 0, at.w, W), written(s.window_size, 1, at.h, H)]
                          : [written(s.window_pos, 0, at.x, W), written(s.window_pos, 1, at.y, H)];
    const to = (v, d) => fraction(resize ? Math.max(step, v + step * d) : v + step * d);
    editor.change(view.core.windowKey(view.core.bytes(), w.number, key, to(x, dir[0]) + "," + to(y, dir[1])), false);
  });
  edit.addEventListener("change", show);
  return { show };
}

mv.panelWindows = panelWindows;
})(globalThis.morvaltinePage ||= {});
