/*
 * Virtual-cockpit sheets in the panel view: each [VCockpitNN] offered after the 2D
 * windows in select#panel-window, named by its section and texture, and chosen by
 * the number the core draws it by (its "target" in the panel's JSON). A sheet's
 * picture is its texture's size; its gauge lines are in the units of size_mm, so a
 * point of the picture is turned into those units before it goes to the core.
 *
 * Takes morvaltinePage.panelDiagnostics.windowName. Gives morvaltinePage.panelSheets:
 * targetOf(panel, n), options(panel), units(entry, canvas).
 */
"use strict";
(function (mv) {
const { windowName } = mv.panelDiagnostics;

/* a drawable entry of the panel's JSON: a window by its number, a sheet by its target */
function targetOf(panel, n) {
  if (!panel) return undefined;
  return panel.windows.find((w) => w.number === n) || (panel.vcockpits || []).find((v) => v.target === n);
}

/* the sheets' options, after the windows' */
function options(panel) {
  return (panel.vcockpits || []).map((v) => {
    const o = document.createElement("option");
    o.value = v.target;
    o.textContent = windowName(v.target) + (v.texture ? " " + v.texture : "");
    return o;
  });
}

/* the units of the picture's width and height: a window's are its pixels */
function units(entry, canvas) {
  return entry && entry.target !== undefined && entry.size ? entry.size : [canvas.width, canvas.height];
}

mv.panelSheets = { targetOf, options, units };
})(globalThis.morvaltinePage ||= {});
