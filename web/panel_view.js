/*
 * The panel view: an aircraft's panel.cfg and its bitmaps, chosen with
 * input#panel-files or dropped as a folder, read, checked and drawn by the page's
 * WebAssembly core (the code of `morvaltine-bench panel`), with the gauge that the
 * preview runs live in its box. Nothing leaves the browser. Clicks on the gauge
 * go through the placement to the preview's session; #panel-edit drags the gauge
 * or its corner (Shift: free aspect) and #panel-download saves the edited file.
 *
 * It reads only what the preview shows: canvas#panel (the gauge's picture) and
 * window.morvaltine (its back end and state), so it works on either back end.
 */
"use strict";

(function panelView() {
  const GW = 418, GH = 366, FPS = 18;
  /* a corner grip this many window units wide; the files read from a folder */
  const GRIP = 12, MAX_FILE = 64 << 20, WANTED = /\.(cfg|bmp|gau|cab)$/i;
  const $ = (id) => document.getElementById(id);
  const view = $("panel-view"), ctx = view.getContext("2d"), gaugeCanvas = $("panel");
  const select = $("panel-window"), edit = $("panel-edit"), lineOut = $("panel-line");
  /* What the tests and a curious user can look at; `picture` is the window's last
     drawing as the core made it, before the canvas holds it. */
  const panelView = { panel: null, shown: null, drawn: 0, error: null, picture: null };
  window.morvaltinePanel = panelView;

  let core = null, gaugePtr = 0, timer = 0, lastFrame = -1, pressing = false, drag = null;

  const text = (ptr) => core.UTF8ToString(ptr);
  function withString(s, fn) {
    const n = core.lengthBytesUTF8(s) + 1, p = core._malloc(n);
    core.stringToUTF8(s, p, n);
    try { return fn(p); } finally { core._free(p); }
  }
  function say(message) {
    panelView.error = message;
    $("panel-status").textContent = message || "";
  }

  /* The served page has no core of its own: `serve` has the static page's, when its
     build had it, and it is fetched only once a panel is loaded (before that the
     page is what it was). A bench built without it answers 404. */
  let coreScript = null;
  function loadCore() {
    if (typeof window.MorvaltineCore === "function") return Promise.resolve();
    if (!coreScript)
      coreScript = new Promise((ok, bad) => {
        const s = document.createElement("script");
        s.src = "morvaltine-core.js";
        s.onload = ok;
        s.onerror = () => { coreScript = null; s.remove(); bad(); };
        document.body.append(s);
      });
    return coreScript;
  }

  /* a compositor of its own: the preview's instance is replaced at every reset */
  let starting = null;
  async function compositor() {
    if (core) return core;
    if (!starting)
      starting = (async () => {
        try {
          await loadCore();
        } catch { /* (said below) */ }
        if (typeof window.MorvaltineCore !== "function") throw new Error("the panel view runs in the static page (make web)");
        const c = await window.MorvaltineCore();
        gaugePtr = c._malloc(GW * GH * 4);
        core = c;
        return c;
      })().finally(() => { starting = null; });
    return starting;
  }

  /* ---- reading the files ---- */

  async function filesOfDrop(items) {
    const found = [];
    async function walk(entry, path, depth) {
      if (entry.isFile) {
        if (WANTED.test(entry.name)) found.push({ path, file: await new Promise((ok, bad) => entry.file(ok, bad)) });
      } else if (entry.isDirectory && depth < 4) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((ok, bad) => reader.readEntries(ok, bad));
          if (!batch.length) break;
          for (const e of batch) await walk(e, path + "/" + e.name, depth + 1);
        }
      }
    }
    for (const item of items) {
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      if (entry) await walk(entry, entry.name, 0);
    }
    return found;
  }

  async function load(list) {
    say("");
    const folder = (p) => p.slice(0, p.lastIndexOf("/") + 1);
    const cfgs = list.filter((f) => f.file.name.toLowerCase() === "panel.cfg");
    const cfg = cfgs.find((f) => /(^|\/)panel\/[^/]*$/i.test(f.path)) || cfgs[0] ||
                list.find((f) => /\.cfg$/i.test(f.file.name));
    if (!cfg) { say("No panel.cfg among the files."); return; }
    /* the panel's own folder: the simulator looks nowhere else for its bitmaps */
    const mine = list.filter((f) => folder(f.path) === folder(cfg.path));
    try {
      await compositor();
    } catch (e) { say(e.message); return; }
    core._mv_panelcfg_begin();
    for (const f of mine) {
      if (f.file.size > MAX_FILE) continue;
      /* gauge files count by their presence only */
      const bytes = /\.(gau|cab)$/i.test(f.file.name) ? new Uint8Array(0) : new Uint8Array(await f.file.arrayBuffer());
      const p = core._malloc(Math.max(1, bytes.length));
      core.HEAPU8.set(bytes, p);
      withString(f.file.name, (n) => core._mv_panelcfg_add_file(n, p, bytes.length));
      core._free(p);
    }
    const panel = JSON.parse(withString(cfg.file.name, (n) => text(core._mv_panelcfg_open(n))));
    if (panel.error) { say(panel.error); return; }
    show(panel, panel.default_window);
  }

  /* ---- the panel and its window ---- */

  function show(panel, number) {
    panelView.panel = panel;
    $("panel-view-tools").hidden = false;
    select.textContent = "";
    for (const w of panel.windows) {
      const o = document.createElement("option");
      o.value = w.number;
      o.textContent = "Window" + String(w.number).padStart(2, "0") + (w.title ? " " + w.title : "");
      select.append(o);
    }
    listDiagnostics(panel.diagnostics);
    if (number !== null && number !== undefined) choose(number);
  }

  function choose(number) {
    select.value = String(number);
    const why = text(core._mv_panelcfg_show(number));
    panelView.shown = why ? null : number;
    view.hidden = !!why;
    $("panel-highlight").hidden = true;
    if (why) { say(why); stopTimer(); return; }
    say("");
    view.width = core._mv_panelcfg_width();
    view.height = core._mv_panelcfg_height();
    lastFrame = -1;
    redraw();
    if (!timer) timer = setInterval(tick, 1000 / FPS);
  }
  function stopTimer() { if (timer) clearInterval(timer); timer = 0; }

  function windowOf(number) { return panelView.panel && panelView.panel.windows.find((w) => w.number === number); }

  /* the gauge's picture as the preview shows it, into the window */
  function redraw() {
    if (!core || panelView.shown === null) return;
    const pixels = gaugeCanvas.getContext("2d").getImageData(0, 0, GW, GH).data;
    core.HEAPU8.set(pixels, gaugePtr);
    const out = core._mv_panelcfg_draw(gaugePtr);
    if (!out) return;
    const data = new Uint8ClampedArray(core.HEAPU8.buffer, out, view.width * view.height * 4).slice();
    ctx.putImageData(new ImageData(data, view.width, view.height), 0, 0);
    panelView.picture = data;
    panelView.drawn++;
  }
  /* a new picture of the gauge is a new frame number of the preview; nothing else costs */
  function tick() {
    const preview = window.morvaltine;
    const frame = preview ? preview.shownFrame : 0;
    if (frame !== lastFrame) {
      lastFrame = frame;
      redraw();
    }
  }

  function listDiagnostics(list) {
    const ol = $("panel-diagnostics");
    ol.textContent = "";
    for (const d of list) {
      const li = document.createElement("li");
      const b = document.createElement("button");
      b.type = "button";
      b.className = "diag " + d.severity;
      b.textContent = (d.line ? d.line + ": " : "") + d.severity + ": " + d.message;
      b.addEventListener("click", () => reveal(d.line));
      li.append(b);
      ol.append(li);
    }
  }

  /* a diagnostic's gauge: its window shown, its box marked */
  function reveal(line) {
    const panel = panelView.panel;
    for (const w of panel.windows)
      for (const g of w.gauges)
        if (g.line === line) {
          if (panelView.shown !== w.number) choose(w.number);
          mark(g);
          return;
        }
    const w = panel.windows.find((x) => x.line === line);
    if (w) choose(w.number);
  }
  function mark(g) {
    const h = $("panel-highlight");
    if (!view.width) return;
    h.style.left = (100 * g.x / view.width) + "%";
    h.style.top = (100 * g.y / view.height) + "%";
    h.style.width = (100 * g.w / view.width) + "%";
    h.style.height = (100 * g.h / view.height) + "%";
    h.hidden = false;
  }

  /* ---- pointer: the gauge live, or placing it ---- */

  function windowPoint(ev) {
    const r = view.getBoundingClientRect();
    return { x: Math.floor((ev.clientX - r.left) * view.width / r.width),
             y: Math.floor((ev.clientY - r.top) * view.height / r.height) };
  }
  function gaugeAt(p) {
    const s = text(core._mv_panelcfg_point(p.x, p.y));
    if (!s) return null;
    const [x, y, line] = s.split(",").map(Number);
    return { x, y, line };
  }
  function morvaltineBox() {
    const w = windowOf(panelView.shown);
    const boxes = w ? w.gauges.filter((g) => g.runs) : [];
    return boxes.length ? boxes[0] : null;
  }
  function cursorFor(p) {
    if (edit.checked) {
      const b = morvaltineBox();
      if (!b) return "copy";
      if (p.x >= b.x + b.w - GRIP && p.x < b.x + b.w + 2 && p.y >= b.y + b.h - GRIP && p.y < b.y + b.h + 2) return "nwse-resize";
      return p.x >= b.x && p.y >= b.y && p.x < b.x + b.w && p.y < b.y + b.h ? "move" : "copy";
    }
    const at = gaugeAt(p), preview = window.morvaltine;
    if (!at || !preview || !preview.state) return "default";
    const a = preview.state.areas.find((r) => at.x >= r.x && at.y >= r.y && at.x < r.x + r.w && at.y < r.y + r.h);
    return !a ? "default" : a.cursor === 1 ? "n-resize" : a.cursor === 2 ? "s-resize" : "pointer";
  }
  function lineFor(b) {
    return "Window" + String(panelView.shown).padStart(2, "0") + ": gauge line " + (b.line ? b.line + ": " : "") +
           "Morvaltine!Morvaltine, " + b.x + ", " + b.y + ", " + b.w + ", " + b.h;
  }
  function place(x, y, w, h) {
    const r = JSON.parse(text(core._mv_panelcfg_place(panelView.shown, x, y, w, h)));
    if (r.error) { say(r.error); return null; }
    const panel = JSON.parse(text(core._mv_panelcfg_json()));
    panelView.panel = panel;
    listDiagnostics(panel.diagnostics);
    view.width = core._mv_panelcfg_width();
    view.height = core._mv_panelcfg_height();
    redraw();
    lineOut.textContent = "line " + r.line + ": " + r.content;
    return r;
  }

  view.addEventListener("pointerdown", (ev) => {
    if (!core || panelView.shown === null || (ev.button !== 0 && ev.button !== 2)) return;
    ev.preventDefault();
    view.setPointerCapture(ev.pointerId);
    const p = windowPoint(ev);
    if (edit.checked) {
      if (ev.button !== 0) return;
      let b = morvaltineBox();
      if (!b) {
        place(p.x, p.y, GW, GH);
        b = morvaltineBox();
        if (!b) return;
      }
      const corner = cursorFor(p) === "nwse-resize";
      drag = { start: p, box: { x: b.x, y: b.y, w: b.w, h: b.h }, corner };
      return;
    }
    const at = gaugeAt(p), preview = window.morvaltine;
    if (!at || !preview || !preview.backend) return;
    pressing = true;
    preview.backend.press(at.x, at.y, ev.button === 2 ? "right" : "left");
  });
  view.addEventListener("pointermove", (ev) => {
    if (!core || panelView.shown === null) return;
    const p = windowPoint(ev);
    if (!drag) { view.style.cursor = cursorFor(p); return; }
    const dx = p.x - drag.start.x, dy = p.y - drag.start.y, b = drag.box;
    let box;
    if (drag.corner) {
      const w = Math.max(8, b.w + dx);
      const h = ev.shiftKey ? Math.max(8, b.h + dy) : Math.max(1, Math.round(w * GH / GW));
      box = { x: b.x, y: b.y, w, h };
    } else {
      box = { x: b.x + dx, y: b.y + dy, w: b.w, h: b.h };
    }
    if (drag.last && ["x", "y", "w", "h"].every((k) => drag.last[k] === box[k])) return;
    drag.last = box;
    const r = place(box.x, box.y, box.w, box.h);
    if (r) lineOut.textContent = "line " + r.line + ": " + r.content;
  });
  function end() {
    drag = null;
    if (pressing) {
      pressing = false;
      const preview = window.morvaltine;
      if (preview && preview.backend) preview.backend.release();
    }
  }
  view.addEventListener("pointerup", end);
  view.addEventListener("pointercancel", end);
  view.addEventListener("lostpointercapture", end);
  view.addEventListener("contextmenu", (ev) => ev.preventDefault());

  /* ---- the controls ---- */

  $("panel-files").addEventListener("change", (ev) => {
    const list = [...ev.target.files].map((file) => ({ path: file.webkitRelativePath || file.name, file }));
    load(list);
  });
  document.addEventListener("dragover", (ev) => {
    if (ev.dataTransfer && [...ev.dataTransfer.types].includes("Files")) ev.preventDefault();
  });
  document.addEventListener("drop", async (ev) => {
    if (!ev.dataTransfer || !ev.dataTransfer.files.length) return;
    ev.preventDefault();
    const items = [...ev.dataTransfer.items];
    let list = await filesOfDrop(items);
    if (!list.length) list = [...ev.dataTransfer.files].map((file) => ({ path: file.name, file }));
    load(list);
  });
  select.addEventListener("change", () => choose(Number(select.value)));
  edit.addEventListener("change", () => {
    view.classList.toggle("editing", edit.checked);
    const b = morvaltineBox();
    lineOut.textContent = edit.checked ? (b ? lineFor(b) : "Click the window to put the gauge there.") : "";
  });
  $("panel-download").addEventListener("click", () => {
    if (!core || !panelView.panel) return;
    const bytes = core.HEAPU8.slice(core._mv_panelcfg_text(), core._mv_panelcfg_text() + core._mv_panelcfg_text_size());
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    a.download = "panel.cfg";
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  });
})();
