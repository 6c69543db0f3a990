/*
 * The ready install (button#panel-install): a zip to unpack into the simulator's
 * main folder, holding the shipped module as Gauges/Morvaltine.gau, the loaded
 * aircraft's panel.cfg as it stands after the page's edits at its place
 * (Aircraft/NAME/PANEL/panel.cfg) with the file as loaded beside it as
 * panel.cfg.orig, and INSTALL.txt, which says where it goes, what it changes and how
 * to undo it. With no panel loaded it holds the module and, in INSTALL.txt, the line
 * to add by hand. The zip is written by fflate; both come in the install part
 * (cmake/pack_install.mjs): inlined in the static page, fetched as
 * /morvaltine-install.js from `serve` on the first press.
 *
 * Takes morvaltinePage.panelCore (panel_core.js), window.morvaltinePanel
 * (panel_view.js: the panel's JSON and `source`, the panel.cfg's path among the
 * files and its bytes as loaded), and, once loaded, morvaltinePage.fflate and
 * shippedModule. Gives morvaltinePage.panelInstall: contents(panel) (the zip's name
 * and files as bytes), installText(what).
 */
"use strict";
(function (mv) {

const GAUGE_LINE = "Morvaltine!Morvaltine";
const windowName = (n) => "Window" + String(n).padStart(2, "0");

/* The install part: there already (static page) or fetched once (served page). */
let fetching = null;
function installPart() {
  if (mv.fflate && mv.shippedModule) return Promise.resolve();
  if (!fetching)
    fetching = new Promise((ok, bad) => {
      const s = document.createElement("script");
      s.src = "morvaltine-install.js";
      s.onload = () => (mv.fflate && mv.shippedModule ? ok() : bad());
      s.onerror = () => { s.remove(); bad(); };
      document.body.append(s);
    }).catch(() => {
      fetching = null;
      throw new Error("this bench was built without the Windows module: build it (make gau), then the bench again");
    });
  return fetching;
}

/* The shipped module's bytes, checked against the size and digest the build took. */
async function moduleBytes() {
  const m = mv.shippedModule;
  const packed = Uint8Array.from(atob(m.deflated), (c) => c.charCodeAt(0));
  const bytes = mv.fflate.inflateSync(packed, { out: new Uint8Array(m.size) });
  let digest = m.sha256;
  /* (no digest outside a secure context, as a page served to another machine is) */
  if (globalThis.crypto && crypto.subtle)
    digest = [...new Uint8Array(await crypto.subtle.digest("SHA-256", bytes))]
      .map((b) => b.toString(16).padStart(2, "0")).join("");
  if (bytes.length !== m.size || digest !== m.sha256) throw new Error("the page's copy of " + m.name + " is damaged");
  return bytes;
}

/* Where a panel.cfg goes in the simulator's folder, from its path among the files
   given: the aircraft's folder is the one above its panel folder. A panel.cfg chosen
   alone, or its panel folder dropped alone, has no aircraft: null. */
function placeOf(path) {
  const parts = path.split("/").filter((p) => p);
  if (parts.length < 3) return { aircraft: null, panel: parts.length === 2 ? parts[0] : "panel" };
  return { aircraft: parts[parts.length - 3], panel: parts[parts.length - 2] };
}

/* Morvaltine's lines in the panel: [{ window, line, x, y, w, h }] */
function placements(panel) {
  const found = [];
  for (const w of panel ? panel.windows : [])
    for (const g of w.gauges) if (g.runs) found.push({ window: w.number, line: g.line, x: g.x, y: g.y, w: g.w, h: g.h });
  return found;
}

/* how to add the line by hand, where the page did not write it */
const BY_HAND = [
  "Add one line to the [WindowNN] section of the panel window the radio belongs",
  "in, with NN the next free gauge number in that section and X, Y where the",
  "radio's top left corner goes in the window:",
  "",
  "    gaugeNN=" + GAUGE_LINE + ", X, Y, 418, 366",
  "",
  "For example:  gauge07=" + GAUGE_LINE + ", 0, 0, 418, 366",
  "",
  "418 x 366 is the radio's own size; other sizes scale it. Write \"!\" between",
  "the two names, not a dot: the simulator leaves out a line it cannot read.",
];

/* INSTALL.txt for what the zip holds: { aircraft, panel, cfg (the panel.cfg's path in
   the zip, or null), placed (Morvaltine's lines) }. Lines end in CR LF, for Notepad. */
function installText({ aircraft, panel, cfg, placed }) {
  const win = (p) => p.replace(/\//g, "\\");
  const title = "Morvaltine radio panel" + (aircraft ? " for " + aircraft : "");
  const held = [["Gauges/Morvaltine.gau", "the radio panel gauge"]];
  if (cfg) held.push([cfg, "the panel, with the changes made in the page"], [cfg + ".orig", "the panel as it was, to go back to"]);
  held.push(["INSTALL.txt", "this file"]);
  const width = Math.max(...held.map(([f]) => f.length));
  const t = [title, "=".repeat(title.length), "", "What is in this zip", "-------------------",
             ...held.map(([f, what]) => "  " + win(f).padEnd(width) + "  " + what),
             "", "Installing", "----------", "1. Close the simulator.",
             "2. Unpack this zip into the simulator's main folder: the folder that holds",
             "   the folders Aircraft and Gauges. Keep the folders as they are in the zip."];
  let step = 3;
  if (cfg && aircraft)
    t.push("   When Windows asks whether to replace files, say yes: the aircraft's old",
           "   panel.cfg is in the zip as panel.cfg.orig, and goes beside the new one.");
  else if (cfg)
    t.push("3. Move panel.cfg and panel.cfg.orig from the main folder into the",
           "   aircraft's " + panel + " folder (Aircraft\\<the aircraft>\\" + panel + "), replacing",
           "   the panel.cfg there.");
  else
    t.push("3. Open the panel.cfg of the aircraft that should show the radio (keep a",
           "   copy of it first).", ...BY_HAND.map((l) => (l ? "   " + l : "")));
  if (!(cfg && aircraft)) step++;
  t.push(step + ". Start the simulator and choose the aircraft" + (aircraft ? " (" + aircraft + ")." : "."));
  t.push("", "What it changes", "---------------",
         "It adds one file, Gauges\\Morvaltine.gau" + (cfg ? ", and replaces the aircraft's panel.cfg." : "."));
  for (const p of placed)
    t.push("The radio is in [" + windowName(p.window) + "] at " + p.x + ", " + p.y + ", " + p.w + " x " + p.h +
           " (line " + p.line + " of panel.cfg).");
  if (cfg && !placed.length)
    t.push("This panel.cfg has no " + GAUGE_LINE + " line yet, so the radio does not",
           "show: place it in the page and download again, or add it by hand.", "", ...BY_HAND);
  t.push("", "Undoing it", "----------", "1. Close the simulator.");
  if (cfg)
    t.push("2. In the aircraft's " + panel + " folder" + (aircraft ? " (" + win(cfg.slice(0, cfg.lastIndexOf("/"))) + ")" : "") +
             ", delete",
           "   panel.cfg and rename panel.cfg.orig to panel.cfg.",
           "3. Delete Gauges\\Morvaltine.gau, unless another aircraft's panel uses it.");
  else
    t.push("2. Remove the " + GAUGE_LINE + " line from the panel.cfg (or put back",
           "   the copy you kept), and delete Gauges\\Morvaltine.gau unless another",
           "   aircraft's panel uses it.");
  return t.join("\r\n") + "\r\n";
}

/* The zip's name and files for the panel as it stands: { name, files: { path: bytes } }. */
async function contents(panelState) {
  await installPart();
  const files = { "Gauges/Morvaltine.gau": await moduleBytes() };
  const source = panelState && panelState.panel && panelState.source;
  let what = { aircraft: null, panel: "panel", cfg: null, placed: [] };
  if (source) {
    const core = await mv.panelCore();
    const place = placeOf(source.path);
    const cfg = place.aircraft ? "Aircraft/" + place.aircraft + "/" + place.panel + "/panel.cfg" : "panel.cfg";
    files[cfg] = core.bytes();
    files[cfg + ".orig"] = source.original;
    what = { ...place, cfg, placed: placements(panelState.panel) };
  }
  files["INSTALL.txt"] = new TextEncoder().encode(installText(what));
  return { name: (what.aircraft || "Morvaltine") + (what.aircraft ? " with Morvaltine" : "") + ".zip", files, what };
}

function save(name, bytes) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/zip" }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

const button = document.getElementById("panel-install"), said = document.getElementById("panel-install-status");
button.addEventListener("click", async () => {
  button.disabled = true;
  said.classList.remove("bad");
  try {
    const { name, files, what } = await contents(window.morvaltinePanel);
    /* the module deflates well; panel.cfg and the text too */
    const entries = Object.fromEntries(Object.entries(files).map(([p, b]) => [p, [b, { level: 9 }]]));
    save(name, mv.fflate.zipSync(entries));
    said.textContent = name + ": " + Object.keys(files).join(", ") +
                       (what.cfg ? "" : " (load the aircraft's folder to have its panel.cfg in it)");
  } catch (e) {
    said.textContent = "No install zip: " + (e.message || e);
    said.classList.add("bad");
  } finally {
    button.disabled = false;
  }
});

mv.panelInstall = { contents, installText };
})(globalThis.morvaltinePage ||= {});
