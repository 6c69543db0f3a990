/*
 * The click of the ON/OFF switch: the bench's own WAV file (made once, in C++),
 * given by the back end (the served /sound/click2.wav, or the page's core), decoded
 * once by Web Audio and played each time the gauge asks for it.
 *
 * Takes nothing. Gives morvaltinePage.clickSound.
 */
"use strict";
(function (mv) {

/* A running AudioContext keeps the browser's audio thread waking even in silence:
   it is suspended this long after the last click or input, and resumed for the next. */
const AUDIO_REST_MS = 2000;

function clickSound() {
  let audio = null, loadBytes = null, buffer = null, decoding = null, resting = 0;
  function rest() {
    clearTimeout(resting);
    resting = setTimeout(() => { if (audio && audio.state === "running") audio.suspend().catch(() => {}); },
                         AUDIO_REST_MS);
  }
  const sound = {
    played: 0,
    /* the decoded click, once there is one (for the tests: its length and rate) */
    get buffer() { return buffer; },
    /* the audio's state: none, "running", or "suspended" at rest */
    get audioState() { return audio ? audio.state : "none"; },
    /* where the bytes come from: a function resolving to an ArrayBuffer */
    use(load) { loadBytes = load; },
    /* An AudioContext may only start after a gesture: the page calls this on one. */
    wake() {
      if (!audio && window.AudioContext) {
        try { audio = new AudioContext(); } catch (e) { audio = null; }
      }
      if (audio && audio.state === "suspended") audio.resume().catch(() => {});
      if (audio && !buffer && !decoding && loadBytes) decoding = decode();
      if (audio) rest();
      return decoding;
    },
    async play() {
      sound.wake();
      if (!audio || !decoding) return false;
      await decoding;
      if (!buffer) return false;
      if (audio.state === "suspended") await audio.resume().catch(() => {});
      const src = audio.createBufferSource();
      src.buffer = buffer;
      src.connect(audio.destination);
      src.start();
      sound.played++;
      return true;
    },
  };
  async function decode() {
    try {
      buffer = await audio.decodeAudioData(await loadBytes());
    } catch (e) {
      decoding = null; /* the next request tries again */
    }
  }
  return sound;
}

Object.assign(mv, { clickSound });
})(globalThis.morvaltinePage ||= {});
