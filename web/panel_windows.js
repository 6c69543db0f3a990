/*
 * Editing the panel's windows (#panel-edit on): #panel-window-form holds the chosen
 * window's title, window_pos and window_size (fractions of the screen), size_mm and
 * visible, each written to its line when changed (or added after the section's last
 * key); in the screen view a window is dragged whole or by its corner, which writes
 * its window_pos or window_size; #panel-add-window adds a window (a title after the
 * last, a section, and Morvaltine in it if #panel-new-gauge is checked), as
 * `panel --add-window` does. Every edit goes through the gauge editor's versions.
 *
 * Takes from morvaltinePage: boxDrag (panel_pointer.js). Gives
 * morvaltinePage.panelWindows(view, editor, screen): { show() }.
 */
"use strict";
(function (mv) {
const { boxDrag } = mv;

function panelWindows(view, editor, screen) {
  const $ = (id) => document.getElementById(id);
  const edit = $("panel-edit"), form = $("panel-window-form"), select = $("panel-window");
  const input = (k) => $("panel-window-" + k);
  const chosen = () => (select.value === "" ? null : view.windowOf(Number(select.value)));
  const pair = (text) => (text || "").split(",").map((v) => v.trim());
  const fraction = (v) => (Math.round(v * 1000) / 1000).toFixed(3);

  function show() {
    const w = edit.checked ? chosen() : null;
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

  /* ---- the screen view: windows dragged ---- */
  let base = null;
  const shownWindows = () => {
    const layout = view.screenLayout();
    return layout ? layout.windows.filter((x) => x.shown && x.w > 0).map((x) => ({ ...x, line: x.number })) : [];
  };
  const drag = boxDrag({
    boxes: shownWindows,
    chosen(box) {
      base = view.core.bytes();
      if (view.windowOf(box.number) && Number(select.value) !== box.number) view.choose(box.number);
    },
    change(box, to, ev, moving) {
      const [W, H] = view.screenLayout().size;
      const r = to.corner ? view.core.windowKey(base, box.number, "window_size", fraction(to.w / W) + "," + fraction(to.h / H))
                          : view.core.windowKey(base, box.number, "window_pos", fraction(to.x / W) + "," + fraction(to.y / H));
      if (!moving) base = null;
      if (r.error && /already/.test(r.error)) return;
      editor.change(r, moving);
    },
    miss() {},
  });
  screen.editWith({ editing: () => edit.checked, edit: drag });
  edit.addEventListener("change", show);
  return { show };
}

mv.panelWindows = panelWindows;
})(globalThis.morvaltinePage ||= {});
