/*
 * The click of the ON/OFF switch: the bench's own WAV file (made once, in C++),
 * given by the back end (the served /sound/click2.wav, or the page's core), decoded
 * once by Web Audio and played each time the gauge asks for it.
 *
 * Takes nothing. Gives morvaltinePage.clickSound.
 */
"use strict";
(function (mv) {

function clickSound() {
  let audio = null, loadBytes = null, buffer = null, decoding = null;
  const sound = {
    played: 0,
    /* the decoded click, once there is one (for the tests: its length and rate) */
    get buffer() { return buffer; },
    /* where the bytes come from: a function resolving to an ArrayBuffer */
    use(load) { loadBytes = load; },
    /* An AudioContext may only start after a gesture: the page calls this on one. */
    wake() {
      if (!audio && window.AudioContext) {
        try { audio = new AudioContext(); } catch (e) { audio = null; }
      }
      if (audio && audio.state === "suspended") audio.resume().catch(() => {});
      if (audio && !buffer && !decoding && loadBytes) decoding = decode();
      return decoding;
    },
    async play() {
      sound.wake();
      if (!audio || !decoding) return false;
      await decoding;
      if (!buffer) return false;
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
