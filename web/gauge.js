/*
 * The gauge on the page: its pictures drawn on canvas#panel at 1:1 in its backing
 * store (the size is the pictures' own), scaled by CSS with crisp pixels; the 26
 * mouse areas as buttons over it in the gauge's layout order; mouse, touch and keys
 * turned into presses and releases; the zoom. (The element ids say "panel" for the
 * gauge's picture: they are older than the aircraft panel's view and stay.)
 *
 * Takes morvaltinePage.areasInLayoutOrder, touchPoint, knobAreaFor, areaLabel,
 * KNOB_AREA (layout.js). Gives morvaltinePage.gaugeView(page): the gauge's view, whose
 * press(by, x, y, button) and release() are the one way a press reaches the session
 * (page.press and page.release, given by preview.js), wherever it comes from.
 */
"use strict";
(function (mv) {
const { areasInLayoutOrder, touchPoint, knobAreaFor, areaLabel, KNOB_AREA } = mv;

/* A finger is wider than the gauge's smallest buttons: a touch this close to one
   area (and no nearer to another) is taken as that area. */
const TOUCH_REACH_CSS_PX = 6;

function gaugeView(page) {
  const $ = (id) => document.getElementById(id);
  /* the aircraft panel's view reads this canvas back on every new picture */
  const canvas = $("panel"), stage = $("stage"), g = canvas.getContext("2d", { willReadFrequently: true });
  const zoom = $("zoom"), fitOption = zoom.querySelector('option[value="fit"]');
  /* who holds the button: "pointer", "key:" and the key, or what press() was given */
  let size = null, areas = [], pressed = null;

  function draw(p) {
    const source = p.bitmap || p.data;
    if (!size || size.w !== source.width || size.h !== source.height) {
      size = { w: source.width, h: source.height };
      canvas.width = size.w;
      canvas.height = size.h;
      fit();
    }
    if (p.bitmap) {
      g.drawImage(p.bitmap, 0, 0);
      p.bitmap.close();
    } else {
      g.putImageData(p.data, 0, 0);
    }
  }

  function gaugePoint(ev) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((ev.clientX - r.left) * size.w / r.width), y = Math.floor((ev.clientY - r.top) * size.h / r.height);
    const p = { x: Math.min(Math.max(x, 0), size.w - 1), y: Math.min(Math.max(y, 0), size.h - 1) };
    if (ev.pointerType !== "touch") return p;
    return touchPoint(areas, p.x, p.y, TOUCH_REACH_CSS_PX * size.w / r.width);
  }
  function release() {
    if (!pressed) return;
    pressed = null;
    page.release();
  }
  function hold(by, x, y, button) {
    if (pressed) release();
    pressed = by;
    page.press(x, y, button);
  }
  stage.addEventListener("pointerdown", (ev) => {
    if (ev.button !== 0 && ev.button !== 2) return;
    if (!size || !page.ready()) return;
    ev.preventDefault();
    stage.setPointerCapture(ev.pointerId);
    const p = gaugePoint(ev);
    hold("pointer", p.x, p.y, ev.button === 2 ? "right" : "left");
  });
  stage.addEventListener("pointerup", release);
  stage.addEventListener("pointercancel", release);
  stage.addEventListener("lostpointercapture", release);
  stage.addEventListener("contextmenu", (ev) => ev.preventDefault());
  window.addEventListener("blur", release);
  document.addEventListener("visibilitychange", () => { if (document.hidden) release(); });

  /* Space or Enter presses the area at its centre, an arrow or Page key the knob's
     area for it; the key held is the button held. */
  function keyTarget(a, key) {
    if (key === " " || key === "Enter") return a;
    return knobAreaFor(areas, a.name, key);
  }
  function buildAreas(list) {
    areas = list;
    const box = $("areas");
    box.textContent = "";
    for (const a of areasInLayoutOrder(list)) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "area c" + a.cursor;
      const label = areaLabel(a.name, a.number);
      b.setAttribute("aria-label", label);
      b.title = label;
      if (KNOB_AREA.test(a.name || "")) b.setAttribute("aria-keyshortcuts", "ArrowUp ArrowDown PageUp PageDown");
      b.dataset.number = a.number;
      if (a.name) b.dataset.name = a.name;
      Object.assign(b.style, { left: (a.x * 100 / size.w) + "%", top: (a.y * 100 / size.h) + "%",
                               width: (a.w * 100 / size.w) + "%", height: (a.h * 100 / size.h) + "%" });
      b.addEventListener("keydown", (ev) => {
        const target = keyTarget(a, ev.key);
        if (!target) return;
        ev.preventDefault();
        if (ev.repeat || pressed === "key:" + ev.key) return;
        hold("key:" + ev.key, target.x + (target.w >> 1), target.y + (target.h >> 1), "left");
      });
      b.addEventListener("keyup", (ev) => {
        if (pressed !== "key:" + ev.key) return;
        ev.preventDefault();
        release();
      });
      b.addEventListener("blur", () => { if (pressed && pressed.startsWith("key:")) release(); });
      b.addEventListener("click", (ev) => ev.preventDefault());
      box.appendChild(b);
    }
  }

  /* 1:1, twice, or as large as the window allows; a scale that does not fit the
     screen's width becomes the fit, and the zoom box says the scale shown. */
  function fit() {
    if (!size) return;
    const r = stage.getBoundingClientRect();
    const width = document.documentElement.clientWidth - 2 * Math.max(r.left, 0);
    const room = Math.max(0.25, Math.min(width / size.w, (window.innerHeight - Math.max(r.top, 0) - 8) / size.h));
    if (zoom.value !== "fit" && Number(zoom.value) * size.w > width) zoom.value = "fit";
    const scale = zoom.value === "fit" ? room : Number(zoom.value);
    canvas.style.width = Math.floor(size.w * scale) + "px";
    const fitted = zoom.value === "fit" ? canvas.getBoundingClientRect().width / size.w : room;
    fitOption.textContent = "fit to window (" + fitted.toFixed(2) + "\u00d7)";
  }
  zoom.addEventListener("change", fit);
  window.addEventListener("resize", fit);

  return {
    draw, buildAreas, fit, release,
    /* a press from elsewhere (the aircraft panel's view), by `by`: as one on the
       gauge, refused until the gauge shows a picture; false when refused */
    press(by, x, y, button) {
      if (!size || !page.ready()) return false;
      hold(by, x, y, button);
      return true;
    },
    get size() { return size; },
  };
}

Object.assign(mv, { gaugeView });
})(globalThis.morvaltinePage ||= {});
