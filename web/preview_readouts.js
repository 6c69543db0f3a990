/*
 * The readouts as text beside the gauge (#readouts, one dd#readout-NAME each, and
 * #display-row while the state says whether the display is on), in the gauge's order.
 *
 * Takes morvaltinePage.displayOf, readoutsInGaugeOrder (state.js), readoutLabel
 * (layout.js). Gives morvaltinePage.previewReadouts(): { show(state), clear() }.
 */
"use strict";
(function (mv) {
const { displayOf, readoutsInGaugeOrder, readoutLabel } = mv;

const $ = (id) => document.getElementById(id);

function previewReadouts() {
  const readouts = new Map();
  let readoutDisplay;
  function show(state) {
    const list = $("readouts"), display = displayOf(state);
    if (display !== readoutDisplay) {
      readoutDisplay = display;
      $("display-row").hidden = display === null;
      $("readout-display").textContent = display === "off" ? "off: the gauge shows no readouts" : "on";
    }
    for (const t of readoutsInGaugeOrder(state.texts)) {
      let r = readouts.get(t.name);
      if (!r) {
        const dt = document.createElement("dt"), dd = document.createElement("dd");
        dt.textContent = readoutLabel(t.name);
        dd.id = "readout-" + t.name;
        list.append(dt, dd);
        r = { dt, dd, text: null };
        readouts.set(t.name, r);
      }
      const shown = t.hidden ? "(hidden)" : t.text;
      if (r.text !== shown) { r.text = shown; r.dd.textContent = shown; }
      r.dt.hidden = r.dd.hidden = display === "off";
    }
  }
  function clear() {
    for (const r of readouts.values()) { r.dt.remove(); r.dd.remove(); }
    readouts.clear();
    readoutDisplay = undefined;
  }
  return { show, clear };
}

mv.previewReadouts = previewReadouts;
})(globalThis.morvaltinePage ||= {});
