/*
 * The preview page, one script for both back ends: the session runs either in the
 * page (the WebAssembly core, window.MorvaltineCore, inlined by the static build) or
 * in `morvaltine-bench serve` (HTTP and server-sent events). A back end offers
 *
 *   start(listener)      listener.state(state), .picture(source), .status(text, bad),
 *                        .connected(yes, why), .restarted()
 *   press(x, y, button), release(), setVariable(id, text), setOverlay(on)
 *                        each resolves to null or the reason of a refusal
 *   reset(), pause(), resume(), step(), saveScenario(), loadScenario(text, name)
 *   has(feature)         whether the back end can do it now ("reset", "pause", ...)
 *
 * and the page draws what it is given on canvas#panel, 1:1 in its backing store.
 */
"use strict";

const W = 418, H = 366;
const FPS = 18;
const $ = (id) => document.getElementById(id);
const canvas = $("panel"), stage = $("stage"), g = canvas.getContext("2d");

/* What the tests and a curious user can look at. */
const preview = {
  backend: null, state: null, shownFrame: 0, lastSeq: 0, soundsPlayed: 0, clicksPlayed: 0, sounds: [], errors: [],
  paused: false, ready: false,
};
window.morvaltine = preview;

/* ---- the server's back end ---- */

/* An event of the server's changes stream folded into the last whole state: it names
   only the variables, texts, log entries and scenario results that are new. A whole
   state (the first event, and the first of a new session) stands as it is. */
function fold(whole, ev) {
  if (ev.full || !whole || ev.session !== whole.session) return ev;
  const next = Object.assign({}, whole);
  for (const k of ["frame", "frames", "paused", "held", "overlay", "journal", "error"]) if (k in ev) next[k] = ev[k];
  const merge = (list, changes, key) => {
    if (!changes || !changes.length) return list;
    const by = new Map(changes.map((c) => [c[key], c]));
    return list.map((item) => (by.has(item[key]) ? Object.assign({}, item, by.get(item[key])) : item));
  };
  next.variables = merge(whole.variables, ev.variables, "id");
  next.texts = merge(whole.texts, ev.texts, "name");
  if (ev.log && ev.log.length) next.log = whole.log.concat(ev.log).slice(-200);
  if (ev.scenario) {
    const before = whole.scenario || {};
    const kept = before.id === ev.scenario.id ? before.results || [] : [];
    next.scenario = Object.assign({}, before, ev.scenario,
                                  { results: kept.concat(ev.scenario.results || []).slice(-200) });
  }
  return next;
}

const SESSION_FEATURES = ["reset", "pause", "step", "saveScenario", "loadScenario"];

function serveBackend() {
  let listener, events, lost = false, features = new Set(), shownAsked = 0, fetches = 0, whole = null;
  /* One request at a time, in order: a release sent beside its press could overtake
     it on another connection and leave the button held. */
  let queue = Promise.resolve();
  function post(path, body) {
    const sent = queue.then(() => send(path, body));
    queue = sent;
    return sent;
  }
  /* a JSON body, or text as it is (a scenario) */
  async function send(path, body) {
    const text = typeof body === "string";
    try {
      const res = await fetch(path, { method: "POST",
                                      headers: { "Content-Type": text ? "text/plain" : "application/json" },
                                      body: text ? body : JSON.stringify(body) });
      if (!res.ok) return (await res.text()) || ("refused (" + res.status + ")");
      return null;
    } catch (e) {
      return "the bench does not answer";
    }
  }
  /* The picture of frame n, drawn when it is still the newest asked for. */
  function fetchPicture(n) {
    shownAsked = n;
    const img = new Image();
    img.onload = () => { if (n === shownAsked) listener.picture({ image: img, frame: n }); };
    /* a document reuses an image it has by URL, whatever the cache headers say, and a
       restarted server numbers its frames from 1 again: every fetch its own URL */
    img.src = "/frame.png?n=" + n + "&fetch=" + ++fetches;
  }
  const needsServer = (name) => () =>
    features.has(name) ? null : Promise.resolve("the bench's server has no endpoint for this yet");
  return {
    kind: "serve",
    /* what the server can do: a server that reports "paused" in its state has the
       session routes, else it lists them as "features"; Save PNG is the page's own */
    has: (f) => f === "savePng" || features.has(f),
    why: () => "The bench's server has no endpoint for this yet",
    start(l) {
      listener = l;
      events = new EventSource("/events");
      events.onopen = () => {
        if (lost) listener.restarted(); /* a server that came back is a new session */
      };
      events.onmessage = (ev) => {
        const state = fold(whole, JSON.parse(ev.data));
        whole = state;
        if (lost) { lost = false; listener.connected(true); }
        features = new Set(typeof state.paused === "boolean" ? SESSION_FEATURES : state.features || []);
        listener.state(state);
        if (state.frame !== preview.shownFrame && state.frame !== shownAsked) fetchPicture(state.frame);
      };
      events.onerror = () => {
        if (!lost) { lost = true; listener.connected(false, "Disconnected from the bench: waiting for it to come back"); }
        shownAsked = 0;
        whole = null; /* the next stream starts with a whole state */
      };
    },
    press: (x, y, button) => post("/api/press", { x, y, button }),
    release: () => post("/api/release", {}),
    setVariable: (id, value) => post("/api/variable", { id, value }),
    setOverlay: (on) => post("/api/overlay", { on }),
    reset: () => needsServer("reset")() || post("/api/reset", {}),
    pause: () => needsServer("pause")() || post("/api/pause", {}),
    resume: () => needsServer("pause")() || post("/api/resume", {}),
    step: () => needsServer("step")() || post("/api/step", {}),
    async saveScenario() {
      const missing = needsServer("saveScenario")();
      if (missing) return { error: await missing };
      try {
        const res = await fetch("/api/journal", { cache: "no-store" });
        return res.ok ? { text: await res.text() } : { error: await res.text() };
      } catch (e) {
        return { error: "the bench does not answer" };
      }
    },
    /* the server names a scenario it is sent "scenario" in its messages */
    async loadScenario(text) {
      const missing = needsServer("loadScenario")();
      if (missing) return { error: await missing };
      const reason = await post("/api/scenario", text);
      return reason ? { error: reason } : { started: true };
    },
  };
}

/* ---- the page's own back end: the WebAssembly core ---- */

function wasmBackend(factory) {
  let core = null, listener, timer = 0, next = 0, paused = false, generation = 0;
  const text = (ptr) => core.UTF8ToString(ptr);
  /* a JavaScript string as a C string for the length of one call */
  function withString(s, fn) {
    const n = core.lengthBytesUTF8(s) + 1, p = core._malloc(n);
    core.stringToUTF8(s, p, n);
    try { return fn(p); } finally { core._free(p); }
  }
  function deliver(bits) {
    if (bits & 1) {
      const ptr = core._mv_pixels();
      const pixels = new Uint8ClampedArray(core.HEAPU8.buffer, ptr, W * H * 4).slice();
      const state = JSON.parse(text(core._mv_state()));
      listener.picture({ data: new ImageData(pixels, W, H), frame: state.frame });
      listener.state(state);
    } else if (bits & 2) {
      listener.state(JSON.parse(text(core._mv_state())));
    }
  }
  function tick() { deliver(core._mv_tick()); }
  /* the host's 18 frames a second, on the page's clock; a late page catches up by skipping */
  function loop() {
    timer = 0;
    if (paused || !core) return;
    try {
      tick();
    } catch (e) {
      /* a trap in the core: nothing more will run in this instance */
      core = null;
      listener.connected(false, "The gauge stopped: " + e.message + ". Reset starts it again.");
      return;
    }
    const now = performance.now();
    next += 1000 / FPS;
    if (now > next + 1000) next = now;
    timer = setTimeout(loop, Math.max(0, next - now));
  }
  function run() {
    if (timer) clearTimeout(timer);
    next = performance.now();
    timer = setTimeout(loop, 0);
  }
  async function load() {
    const mine = ++generation;
    if (timer) { clearTimeout(timer); timer = 0; }
    core = null;
    /* a fresh instance is a fresh module: its own statics, loaded anew */
    const instance = await factory();
    if (mine !== generation) return;
    core = instance;
    const why = text(core._mv_start());
    if (why) throw new Error(why);
    deliver(3);
    if (!paused) run();
  }
  const refusal = (ptr) => Promise.resolve(text(ptr) || null);
  return {
    kind: "wasm",
    has: (f) => ["reset", "pause", "step", "savePng"].includes(f) ||
                ((f === "saveScenario" || f === "loadScenario") && core && "_mv_journal" in core),
    why: () => "Not in this build of the page",
    async start(l) {
      listener = l;
      try {
        await load();
        listener.connected(true);
      } catch (e) {
        listener.connected(false, "The gauge could not be started: " + e.message);
      }
    },
    press: (x, y, button) => (core ? refusal(core._mv_press(x, y, button === "right" ? 1 : 0)) : Promise.resolve("not loaded")),
    release: () => { if (core) core._mv_release(); return Promise.resolve(null); },
    setVariable: (id, value) =>
      core ? refusal(withString(String(value), (p) => core._mv_set_variable(id, p))) : Promise.resolve("not loaded"),
    setOverlay: (on) => { if (core) core._mv_set_overlay(on ? 1 : 0); return Promise.resolve(null); },
    async reset() {
      listener.restarted();
      try {
        await load();
      } catch (e) {
        listener.connected(false, "The gauge could not be started: " + e.message);
        return e.message;
      }
      listener.connected(true);
      return null;
    },
    pause() { paused = true; if (core) core._mv_set_paused(1); if (timer) { clearTimeout(timer); timer = 0; } return Promise.resolve(null); },
    resume() { paused = false; if (core) core._mv_set_paused(0); run(); return Promise.resolve(null); },
    step() { if (paused && core) tick(); return Promise.resolve(null); },
    async saveScenario() {
      if (!this.has("saveScenario")) return { error: this.why() };
      return { text: text(core._mv_journal()) };
    },
    async loadScenario(source, name) {
      if (!this.has("loadScenario")) return { error: this.why() };
      const n = core.lengthBytesUTF8(source);
      const why = withString(source, (p) => withString(name, (q) => text(core._mv_load_scenario(p, n, q))));
      return why ? { error: why } : { started: true };
    },
    /* the scenario parser of the page's core: "" or "FILE:LINE: what is wrong" */
    checkScenario: (source, name) =>
      withString(source, (p) => withString(name, (q) => text(core._mv_check_scenario(p, core.lengthBytesUTF8(source), q)))),
    /* the speed figure: milliseconds for `count` module frames, each rendered */
    timeFramesAndRenders(count) {
      const t0 = performance.now();
      core._mv_frames_and_renders(count);
      return performance.now() - t0;
    },
  };
}

/* ---- sound: the click, made by Web Audio ---- */

let audio = null;
function ensureAudio() {
  if (!audio && window.AudioContext) {
    try { audio = new AudioContext(); } catch (e) { audio = null; }
  }
  if (audio && audio.state === "suspended") audio.resume().catch(() => {});
}
/* The bench's own click: a sharp attack, a 1.8 kHz ring and a little noise, decaying fast. */
function playClick() {
  ensureAudio();
  if (!audio) return;
  const rate = audio.sampleRate, n = Math.round(rate * 0.025);
  const buffer = audio.createBuffer(1, n, rate), s = buffer.getChannelData(0);
  let noise = 12345;
  for (let i = 0; i < n; i++) {
    noise = (Math.imul(noise, 1103515245) + 12345) >>> 0;
    const t = i / rate;
    const hiss = (((noise >>> 16) & 0x7fff) / 16384 - 1) * (t < 60 / 22050 ? 1 : 0.15);
    s[i] = Math.exp(-t * 280) * (0.6 * Math.sin(2 * Math.PI * 1800 * t) + 0.4 * hiss) * 0.8;
  }
  const src = audio.createBufferSource();
  src.buffer = buffer;
  src.connect(audio.destination);
  src.start();
  preview.clicksPlayed++;
}

/* ---- the page ---- */

let backend = null;
const statusLine = $("status"), alertLine = $("alert");

function say(text, bad) {
  if (statusLine.textContent !== text) statusLine.textContent = text;
  statusLine.classList.toggle("bad", !!bad);
}
function announceError(text) {
  preview.errors.push(text);
  alertLine.textContent = text;
}

/* Readable names for the mouse areas and the readouts. */
const RADIO = /^(com|nav)(\d)/;
function areaLabel(name, number) {
  if (!name) return "area " + number;
  const m = RADIO.exec(name);
  const radio = m ? m[1].toUpperCase() + m[2] : "";
  if (/_transfer$/.test(name)) return radio + " STBY";
  const knob = /_(whole|fract)_(inc|dec)$/.exec(name);
  if (knob) return radio + (knob[1] === "whole" ? " megahertz " : " fraction ") + (knob[2] === "inc" ? "up" : "down");
  const special = { power_switch: "ON/OFF", centre_button: "centre button", dme1: "NAV1 DME", knt1: "NAV1 KNT",
                    dme2: "NAV2 DME", knt2: "NAV2 KNT" };
  return special[name] || name.replace(/_/g, " ");
}
function readoutLabel(name) {
  const m = RADIO.exec(name);
  const radio = m ? m[1].toUpperCase() + m[2] : "";
  if (/_active_text$/.test(name)) return radio + " active";
  if (/_standby_text$/.test(name)) return radio + " standby";
  if (/_dme_text$/.test(name)) return radio + " DME";
  return ({ gs_text: "GS", hdg_text: "HDG", min_text: "MIN" })[name] || name;
}

/* -- the panel: pointer and keys into presses and releases -- */

let pressed = null; /* "pointer" or the area button whose key is down */
function gaugePoint(ev) {
  const r = canvas.getBoundingClientRect();
  const x = Math.floor((ev.clientX - r.left) * W / r.width), y = Math.floor((ev.clientY - r.top) * H / r.height);
  return { x: Math.min(Math.max(x, 0), W - 1), y: Math.min(Math.max(y, 0), H - 1) };
}
async function press(x, y, button) {
  ensureAudio();
  const why = await backend.press(x, y, button);
  if (why) announceError("press: " + why);
}
function release() {
  if (!pressed) return;
  pressed = null;
  backend.release();
}
stage.addEventListener("pointerdown", (ev) => {
  if (ev.button !== 0 && ev.button !== 2) return;
  if (!backend || !preview.ready) return;
  ev.preventDefault();
  if (pressed) release();
  pressed = "pointer";
  stage.setPointerCapture(ev.pointerId);
  const p = gaugePoint(ev);
  press(p.x, p.y, ev.button === 2 ? "right" : "left");
});
stage.addEventListener("pointerup", release);
stage.addEventListener("pointercancel", release);
stage.addEventListener("lostpointercapture", release);
stage.addEventListener("contextmenu", (ev) => ev.preventDefault());
window.addEventListener("blur", release);
document.addEventListener("visibilitychange", () => { if (document.hidden) release(); });

function buildAreas(areas) {
  const box = $("areas");
  box.textContent = "";
  for (const a of areas) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "area c" + a.cursor;
    b.setAttribute("aria-label", areaLabel(a.name, a.number));
    b.title = areaLabel(a.name, a.number);
    b.dataset.number = a.number;
    if (a.name) b.dataset.name = a.name;
    Object.assign(b.style, { left: (a.x * 100 / W) + "%", top: (a.y * 100 / H) + "%",
                             width: (a.w * 100 / W) + "%", height: (a.h * 100 / H) + "%" });
    /* Space or Enter presses the area at its centre; the key held is the button held */
    b.addEventListener("keydown", (ev) => {
      if (ev.key !== " " && ev.key !== "Enter") return;
      ev.preventDefault();
      if (ev.repeat || pressed === b) return;
      if (pressed) release();
      pressed = b;
      press(a.x + (a.w >> 1), a.y + (a.h >> 1), "left");
    });
    b.addEventListener("keyup", (ev) => {
      if (ev.key !== " " && ev.key !== "Enter") return;
      ev.preventDefault();
      if (pressed === b) release();
    });
    b.addEventListener("blur", () => { if (pressed === b) release(); });
    b.addEventListener("click", (ev) => ev.preventDefault());
    box.appendChild(b);
  }
}

/* -- the variables: one control each, fitting its kind -- */

const controls = new Map();

/* In a frequency field a number is megahertz; raw binary-coded digits only with 0x. */
function frequencyValue(typed) {
  const t = typed.trim();
  if (/^[+-]?\d+$/.test(t)) return t + ".00";
  return t;
}

function buildVars(vars) {
  const root = $("vars");
  root.textContent = "";
  controls.clear();
  const groups = new Map();
  for (const v of vars) {
    if (!groups.has(v.group)) {
      const h = document.createElement("h2");
      h.textContent = v.group;
      h.id = "group-title-" + v.group;
      const gr = document.createElement("div");
      gr.id = "group-" + v.group;
      gr.setAttribute("role", "group");
      gr.setAttribute("aria-labelledby", h.id);
      root.append(h, gr);
      groups.set(v.group, gr);
    }
    const row = document.createElement("div");
    row.className = "var";
    const label = document.createElement("label");
    label.textContent = v.name;
    const unit = document.createElement("span");
    unit.className = "unit";
    unit.textContent = v.unit;
    const err = document.createElement("span");
    err.className = "err";
    err.id = "err-" + v.id;
    const c = { v, err, input: null, text: null, rejected: false };
    let input;
    const send = async (value, field) => {
      const why = await backend.setVariable(v.id, value);
      if (why) {
        c.rejected = true;
        err.textContent = why;
        field.setAttribute("aria-invalid", "true");
        announceError(v.name + ": " + why);
      } else {
        clearError(c);
      }
    };
    const textField = (id, name) => {
      const t = document.createElement("input");
      t.type = "text";
      t.id = id;
      t.autocomplete = "off";
      t.spellcheck = false;
      t.setAttribute("aria-describedby", err.id);
      if (name) t.setAttribute("aria-label", name);
      t.addEventListener("keydown", (ev) => {
        if (ev.key === "Enter") t.blur();
        if (ev.key === "Escape") { clearError(c); showVar(c, lastValueOf(v.id), true); t.blur(); }
      });
      t.addEventListener("input", () => { if (c.rejected) clearError(c); });
      return t;
    };
    if (v.type === "bcd32") {
      input = textField("var-" + v.id);
      input.inputMode = "decimal";
      input.placeholder = "118.25";
      input.title = "megahertz, e.g. 121.5; raw digits as 0x2150";
      input.addEventListener("change", () => send(frequencyValue(input.value), input));
    } else if (v.unit === "switch") {
      input = document.createElement("input");
      input.type = "checkbox";
      input.id = "var-" + v.id;
      input.addEventListener("change", () => send(input.checked ? 1 : 0, input));
    } else if (v.unit === "-127..127") {
      input = document.createElement("input");
      input.type = "range";
      input.id = "var-" + v.id;
      input.min = -127; input.max = 127; input.step = 1;
      input.addEventListener("input", () => send(Number(input.value), input));
      /* beside the slider, any value: nan, inf, -inf, -0.0 included */
      c.text = textField("var-" + v.id + "-text", v.name + " value");
      c.text.addEventListener("change", () => send(c.text.value.trim(), c.text));
    } else {
      input = textField("var-" + v.id);
      input.placeholder = "nan, inf, -0.0";
      input.addEventListener("change", () => send(input.value.trim(), input));
    }
    label.htmlFor = input.id;
    c.input = input;
    row.append(label, input);
    if (c.text) row.append(c.text);
    row.append(unit, err);
    groups.get(v.group).appendChild(row);
    controls.set(v.id, c);
  }
}

function clearError(c) {
  c.rejected = false;
  c.err.textContent = "";
  c.input.removeAttribute("aria-invalid");
  if (c.text) c.text.removeAttribute("aria-invalid");
}
function lastValueOf(id) { return preview.state && preview.state.variables.find((x) => x.id === id); }
const shownNumber = (value) => (typeof value === "number" ? (Object.is(value, -0) ? "-0.0" : String(value)) : String(value));

/* A field shows the session's value unless the user is in it; a rejected entry stays
   with its reason until the field reverts (the value changes, Escape, or new typing). */
function showVar(c, v, force) {
  if (!v) return;
  const text = c.v.type === "bcd32" ? v.text : shownNumber(v.value);
  const changed = c.last !== undefined && c.last !== text;
  c.last = text;
  if (c.rejected && !changed && !force) return;
  if (c.rejected && changed) clearError(c);
  const input = c.input;
  if (input !== document.activeElement || force) {
    if (input.type === "checkbox") input.checked = v.value !== 0;
    else if (input.type === "range") input.value = String(typeof v.value === "number" && isFinite(v.value) ? v.value : 0);
    else input.value = text;
  }
  if (c.text && (c.text !== document.activeElement || force)) c.text.value = text;
}
function showVars(vars) {
  for (const v of vars) {
    const c = controls.get(v.id);
    if (c) showVar(c, v, false);
  }
}

/* -- the readouts, as text beside the panel -- */

const readouts = new Map();
function showReadouts(texts) {
  const list = $("readouts");
  for (const t of texts) {
    let r = readouts.get(t.name);
    if (!r) {
      const dt = document.createElement("dt"), dd = document.createElement("dd");
      dt.textContent = readoutLabel(t.name);
      dd.id = "readout-" + t.name;
      list.append(dt, dd);
      r = { dd, text: null };
      readouts.set(t.name, r);
    }
    const shown = t.hidden ? "(hidden)" : t.text;
    if (r.text !== shown) { r.text = shown; r.dd.textContent = shown; }
  }
}

/* -- the log -- */

function showLog(entries, play) {
  const list = $("log");
  let added = false;
  for (const e of entries) {
    if (e.seq <= preview.lastSeq) continue;
    preview.lastSeq = e.seq;
    const li = document.createElement("li");
    li.className = e.kind;
    li.textContent = e.text;
    list.appendChild(li);
    added = true;
    if (e.kind === "error") announceError(e.text);
    if (e.sound && play) {
      preview.soundsPlayed++;
      preview.sounds.push(e.text);
      playClick();
    }
  }
  while (list.childElementCount > 500) list.firstElementChild.remove();
  if (added) list.scrollTop = list.scrollHeight;
}
function note(kind, text) {
  const li = document.createElement("li");
  li.className = kind;
  li.textContent = text;
  $("log").appendChild(li);
  $("log").scrollTop = $("log").scrollHeight;
}

/* -- what the back end reports -- */

const listener = {
  state(state) {
    /* a new session id, or a log or frame count that went back, is a new session
       (a restarted server, a reset) */
    if (preview.state !== null && (state.session !== preview.state.session || state.frame < preview.shownFrame ||
                                   (state.log.length && state.log[state.log.length - 1].seq < preview.lastSeq)))
      listener.restarted();
    /* a new session's log is read, not played */
    const first = preview.state === null;
    if (first) { buildAreas(state.areas); buildVars(state.variables); }
    $("overlay").checked = state.overlay;
    showVars(state.variables);
    showReadouts(state.texts);
    preview.state = state;
    showLog(state.log, !first);
    preview.ready = true;
    /* a server that pauses says so; the page follows it */
    if (typeof state.paused === "boolean" && state.paused !== preview.paused) {
      preview.paused = state.paused;
      $("pause").setAttribute("aria-pressed", String(state.paused));
    }
    updateButtons();
    if (!preview.paused) say(state.held ? "live, held" : "live");
    else say("paused");
  },
  picture(p) {
    if (p.data) {
      g.putImageData(p.data, 0, 0);
    } else {
      g.clearRect(0, 0, W, H);
      g.drawImage(p.image, 0, 0);
    }
    preview.shownFrame = p.frame;
    canvas.dataset.frame = p.frame;
    $("frame-number").textContent = "frame " + p.frame;
  },
  connected(yes, why) {
    $("offline").hidden = !!yes;
    if (!yes) {
      $("offline-text").textContent = why;
      say(why, true);
    }
    updateButtons();
  },
  restarted() {
    preview.state = null;
    preview.shownFrame = 0;
    preview.lastSeq = 0;
    $("log").textContent = "";
    $("readouts").textContent = "";
    readouts.clear();
    note("scenario", "a new session");
  },
};

/* -- the buttons -- */

const buttons = {
  pause: [$("pause"), "pause"], step: [$("step"), "step"], reset: [$("reset"), "reset"],
  saveScenario: [$("save-scenario"), "saveScenario"], loadScenario: [$("load-scenario"), "loadScenario"],
  savePng: [$("save-png"), "savePng"],
};
function updateButtons() {
  for (const [button, feature] of Object.values(buttons)) {
    const offered = !!backend && backend.has(feature);
    const can = offered && (feature !== "step" || preview.paused);
    button.disabled = !can;
    button.title = !backend || can ? "" : !offered ? backend.why() : "Pause first, then step one frame";
  }
}

function download(name, blob) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

$("zoom").addEventListener("change", fitPanel);
window.addEventListener("resize", () => { if ($("zoom").value === "fit") fitPanel(); });
/* 1:1, twice, or as large as the window allows; a narrow screen always gets its width */
function fitPanel() {
  const zoom = $("zoom").value;
  let scale = Number(zoom);
  if (zoom === "fit") {
    const r = stage.getBoundingClientRect();
    const room = Math.min((document.documentElement.clientWidth - 2 * r.left) / W,
                          (window.innerHeight - Math.max(r.top, 0) - 8) / H);
    scale = Math.max(0.25, room);
  }
  canvas.style.width = Math.floor(W * scale) + "px";
}
$("overlay").addEventListener("change", (ev) => backend.setOverlay(ev.target.checked));
$("pause").addEventListener("click", async () => {
  const pausing = !preview.paused;
  const why = await (pausing ? backend.pause() : backend.resume());
  if (why) return announceError(why);
  preview.paused = pausing;
  $("pause").setAttribute("aria-pressed", String(pausing));
  say(pausing ? "paused" : "live");
  updateButtons();
});
$("step").addEventListener("click", async () => {
  const why = await backend.step();
  if (why) announceError(why);
});
$("reset").addEventListener("click", async () => {
  say("resetting");
  const why = await backend.reset();
  if (why) return announceError(why);
  say(preview.paused ? "paused" : "live");
});
$("save-png").addEventListener("click", () => {
  canvas.toBlob((blob) => download("morvaltine-frame-" + preview.shownFrame + ".png", blob), "image/png");
});
$("save-scenario").addEventListener("click", async () => {
  const r = await backend.saveScenario();
  if (r.error) return announceError("Save scenario: " + r.error);
  download("morvaltine-session.scn", new Blob([r.text], { type: "text/plain" }));
  say("scenario saved");
});
$("load-scenario").addEventListener("click", () => $("scenario-file").click());
$("scenario-file").addEventListener("change", async (ev) => {
  const file = ev.target.files[0];
  ev.target.value = "";
  if (!file) return;
  const r = await backend.loadScenario(await file.text(), file.name);
  if (r.error) return announceError("Load scenario: " + r.error);
  note("scenario", "running " + file.name);
});

async function start() {
  backend = typeof window.MorvaltineCore === "function" ? wasmBackend(window.MorvaltineCore) : serveBackend();
  preview.backend = backend;
  updateButtons();
  fitPanel();
  say(backend.kind === "wasm" ? "starting the gauge in the page" : "connecting to the bench");
  await backend.start(listener);
  updateButtons();
}
start();
