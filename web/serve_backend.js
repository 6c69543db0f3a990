/*
 * The page's back end over `morvaltine-bench serve`: presses, releases and values
 * as POSTs, states as server-sent events (whole, then only what changed), pictures
 * as PNG. A back end offers
 *
 *   start(listener)      listener.state(state), .picture(p), .connected(yes, why),
 *                        .restarted(), .stopped(why) (the page's own core), .note(kind, text)
 *   press(x, y, button), release(), setVariable(id, text), setOverlay(on)
 *                        each resolves to null or the reason of a refusal
 *   reset(), restart(), pause(), resume(), step(), saveScenario(), loadScenario(text, name)
 *                        restart: the module loaded again, the session's journal
 *                        replayed without the input that led it to stop
 *   clickBytes()         the click's WAV file as an ArrayBuffer
 *
 * A picture is { data, frame }: an ImageData that stands for the whole picture,
 * put in place of the last one (a transparent pixel is transparent, not the last
 * picture's), so that both back ends show the same pixels.
 *
 * Takes morvaltinePage.foldState (state.js). Gives morvaltinePage.serveBackend.
 */
"use strict";
(function (mv) {
const { foldState } = mv;

function serveBackend() {
  let listener, events, lost = false, whole = null;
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
      /* every answer read to its end: a body left unread stays in the browser */
      const answer = await res.text();
      return res.ok ? null : answer || "refused (" + res.status + ")";
    } catch (e) {
      return "the bench does not answer";
    }
  }

  /* Pictures: one fetch at a time, each decoded into a bitmap, copied out as the
     picture's own pixels and closed at once, so that no picture outlives its frame;
     a newer frame asked for while one is on its way is fetched next, the ones
     between are never fetched. */
  let fetching = false, wanted = 0, shown = 0, fetches = 0, generation = 0, scratch = null;
  function pixelsOf(bitmap) {
    const w = bitmap.width, h = bitmap.height;
    if (!scratch || scratch.canvas.width !== w || scratch.canvas.height !== h) {
      const c = new OffscreenCanvas(w, h);
      scratch = c.getContext("2d", { willReadFrequently: true });
      scratch.globalCompositeOperation = "copy"; /* the picture's pixels, alpha and all */
    }
    scratch.drawImage(bitmap, 0, 0);
    bitmap.close();
    return scratch.getImageData(0, 0, w, h);
  }
  function wantPicture(n) {
    wanted = n;
    if (!fetching) fetchPictures();
  }
  async function fetchPictures() {
    fetching = true;
    while (wanted !== shown && wanted !== 0) {
      const n = wanted, mine = generation;
      try {
        /* a restarted server numbers its frames from 1 again: every fetch its own URL */
        const res = await fetch("/frame.png?n=" + n + "&fetch=" + ++fetches, { cache: "no-store" });
        const bytes = await res.blob();
        if (!res.ok) throw new Error("status " + res.status);
        const bitmap = await createImageBitmap(bytes, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
        if (mine !== generation) { bitmap.close(); continue; } /* the old server's */
        shown = n;
        if (n === wanted) listener.picture({ data: pixelsOf(bitmap), frame: n });
        else bitmap.close();
      } catch (e) {
        break; /* the stream's next state asks again, or reports the server gone */
      }
    }
    fetching = false;
  }

  return {
    kind: "serve",
    start(l) {
      listener = l;
      events = new EventSource("/events");
      events.onopen = () => {
        if (lost) listener.restarted(); /* a server that came back is a new session */
      };
      events.onmessage = (ev) => {
        const state = foldState(whole, JSON.parse(ev.data));
        whole = state;
        if (lost) { lost = false; listener.connected(true); }
        listener.state(state);
        if (state.frame !== shown) wantPicture(state.frame);
      };
      events.onerror = () => {
        if (!lost) { lost = true; listener.connected(false, "Disconnected from the bench: waiting for it to come back"); }
        generation++;
        shown = 0;
        wanted = 0;
        whole = null; /* the next stream starts with a whole state */
      };
    },
    press: (x, y, button) => post("/api/press", { x, y, button }),
    release: () => post("/api/release", {}),
    setVariable: (id, value) => post("/api/variable", { id, value }),
    setOverlay: (on) => post("/api/overlay", { on }),
    reset: () => post("/api/reset", {}),
    restart: () => post("/api/restart", {}),
    pause: () => post("/api/pause", {}),
    resume: () => post("/api/resume", {}),
    step: () => post("/api/step", {}),
    async saveScenario() {
      try {
        const res = await fetch("/api/journal", { cache: "no-store" });
        const text = await res.text();
        return res.ok ? { text } : { error: text };
      } catch (e) {
        return { error: "the bench does not answer" };
      }
    },
    /* the server names the scenario in its messages as ?name= says */
    async loadScenario(text, name) {
      const reason = await post("/api/scenario" + (name ? "?name=" + encodeURIComponent(name) : ""), text);
      return reason ? { error: reason } : { started: true };
    },
    async clickBytes() {
      const res = await fetch("/sound/click2.wav");
      const bytes = await res.arrayBuffer();
      if (!res.ok) throw new Error("no click: status " + res.status);
      return bytes;
    },
  };
}

Object.assign(mv, { serveBackend });
})(globalThis.morvaltinePage ||= {});
