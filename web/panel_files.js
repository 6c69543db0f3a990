/*
 * The aircraft panel's files as the user gives them (input#panel-files, or a folder
 * dropped on the page): which panel.cfg is meant, which files are its folder's, and
 * whether the page can hold them. A bitmap past MAX_FILE is not read and is said to
 * be too large; a folder past FOLDER_BYTES in all is not read at all. Nothing leaves
 * the browser.
 *
 * Takes nothing. Gives morvaltinePage.panelFiles: filesOfDrop(items), pick(list[, variant[, cfg]]),
 * aircraftCfg(list), tooLarge(size), sayTooLarge(panel, files), readInto(core, picked, current[, through]),
 * wanted(name); and
 * the limits MAX_FILE, FOLDER_BYTES, MAX_DEPTH.
 */
"use strict";
(function (mv) {

/* the largest bitmap read, as the bench reads it (a window's largest picture,
   4096 x 4096 in 32 bits, and room for its headers), and the most the files of
   one folder may take in the page's memory */
const MAX_FILE = (64 << 20) + 4096, FOLDER_BYTES = 512 << 20;
const WANTED = /\.(cfg|bmp|gau|cab|xml)$/i, GAUGE_FILE = /\.(gau|cab)$/i;
/* how many folders deep a drop is walked: a simulator's folder dropped whole reaches
   its panels' files (SIM/Aircraft/NAME/panel/panel.cfg) and its gauge folders, and a
   drop of a whole disk ends there */
const MAX_DEPTH = 4;
const wanted = (name) => WANTED.test(name);

/* a dropped folder's files, MAX_DEPTH folders deep: [{ path, file }] */
async function filesOfDrop(items) {
  const found = [];
  async function walk(entry, path, depth) {
    if (entry.isFile) {
      if (WANTED.test(entry.name)) found.push({ path, file: await new Promise((ok, bad) => entry.file(ok, bad)) });
    } else if (entry.isDirectory && depth < MAX_DEPTH) {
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

const megabytes = (size) => Math.ceil(size / 1e6) + " MB";
const tooLarge = (size) => "too large (" + megabytes(size) + ", at most " + (MAX_FILE >> 20) + " MiB)";

/* a path's folder ("a/b/" of "a/b/c"), and a folder's own name ("b" of "a/b/") */
const folder = (p) => p.slice(0, p.lastIndexOf("/") + 1);
const folderName = (dir) => dir.slice(0, -1).slice(dir.slice(0, -1).lastIndexOf("/") + 1);

/* The panel.cfg meant (the one in a folder named panel, else any panel.cfg, else any
   .cfg) and the files of its folder, where the simulator looks for its bitmaps:
   { cfg, read, skipped } (read: the files to hand to the core, skipped: the bitmaps
   too large to read), or { why }. Gauge files (.gau, .cab) and gauge folders (a
   folder holding a gauge's XML, handed in as "Folder/name") are read from wherever
   they are among the files, for their pictures; the core reads them as data. `cfg`,
   one of the files, is the panel.cfg meant (an alias's target). */
function pick(list, variant, chosen) {
  const cfgs = list.filter((f) => f.file.name.toLowerCase() === "panel.cfg");
  /* an aircraft folder's variant: the panel.cfg of that panel folder beside aircraft.cfg */
  const aircraft = variant && aircraftCfg(list);
  const inVariant = aircraft && cfgs.find((f) => folder(f.path).toLowerCase() ===
                                                 (folder(aircraft.path) + variant + "/").toLowerCase());
  if (aircraft && !inVariant) return { why: "No " + variant + "/panel.cfg in the aircraft's folder." };
  const cfg = chosen || inVariant || cfgs.find((f) => /(^|\/)panel\/[^/]*$/i.test(f.path)) || cfgs[0] ||
              list.find((f) => /\.cfg$/i.test(f.file.name) && f.file.name.toLowerCase() !== "aircraft.cfg");
  if (!cfg) return { why: "No panel.cfg among the files." };
  const read = [], skipped = [];
  let total = 0;
  const gauges = new Set(), own = (x) => folder(x.path) === folder(cfg.path);
  /* gauge folders: the folders (other than the panel's) that hold an XML file, those
     inside the panel's folder first */
  const xmlFolders = new Set(list.filter((f) => /\.xml$/i.test(f.file.name)).map((f) => folder(f.path)));
  xmlFolders.delete(folder(cfg.path));
  const inGaugeFolder = (x) => xmlFolders.has(folder(x.path)) && /\.(xml|bmp)$/i.test(x.file.name);
  const nameOf = (x) => inGaugeFolder(x) ? folderName(folder(x.path)) + "/" + x.file.name : x.file.name;
  const inside = (x) => folder(folder(x.path).slice(0, -1)) === folder(cfg.path);
  const chosenFolder = new Map();
  for (const f of [...list.filter(inGaugeFolder).filter(inside), ...list.filter(inGaugeFolder)]) {
    const name = folderName(folder(f.path)).toLowerCase();
    if (!chosenFolder.has(name)) chosenFolder.set(name, folder(f.path));
  }
  for (const f of [...list.filter(own), ...list.filter((x) => !own(x))]) {
    const gaugeFolder = inGaugeFolder(f);
    if (gaugeFolder && chosenFolder.get(folderName(folder(f.path)).toLowerCase()) !== folder(f.path)) continue;
    const gauge = GAUGE_FILE.test(f.file.name) || gaugeFolder;
    if (!gauge && !own(f)) continue;
    /* a gauge file of the panel's folder first, as the simulator looks there first */
    if (gauge && !gaugeFolder && gauges.has(f.file.name.toLowerCase())) continue;
    if (gauge) gauges.add(f.file.name.toLowerCase());
    /* a gauge file past MAX_FILE counts by its presence: the core is handed no bytes */
    const large = f.file.size > MAX_FILE;
    if (large && !gauge) { skipped.push({ name: f.file.name, size: f.file.size }); continue; }
    read.push({ name: nameOf(f), file: f.file, gauge, large });
    if (!large) total += f.file.size;
  }
  if (total > FOLDER_BYTES)
    return { why: "The panel's files take " + megabytes(total) + ", more than the page can hold (" +
                  (FOLDER_BYTES >> 20) + " MiB): nothing was read." };
  return { cfg, read, skipped };
}

/* the aircraft.cfg nearest the top of the files, or null */
function aircraftCfg(list) {
  const depth = (f) => f.path.split("/").length;
  return list.filter((f) => f.file.name.toLowerCase() === "aircraft.cfg").sort((a, b) => depth(a) - depth(b))[0] || null;
}

/* The core says a bitmap it was not given is not found: of those the page would not
   read, it says why instead. */
function sayTooLarge(panel, skipped) {
  if (!skipped.length) return panel;
  const size = new Map(skipped.map((s) => [s.name.toLowerCase(), s.size]));
  for (const d of panel.diagnostics) {
    const m = /^bitmap (.+?) not found\b/.exec(d.message);
    const name = m && m[1].slice(m[1].search(/[^/\\]*$/)).toLowerCase();
    if (!name || !size.has(name)) continue;
    d.message = "cannot read bitmap " + m[1] + ": " + tooLarge(size.get(name));
    d.code = "bitmap-unreadable";
  }
  return panel;
}

/* The picked files into the core, read one at a time: the panel's JSON, or { error }.
   A file that cannot be read or held, or a panel.cfg the core refuses, leaves
   nothing in the core. While a file is read, a later load may begin (current()
   turns false): then this one stops, { superseded }, and leaves the core to it.
   `through`: the files are those of the panel an alias the core followed names. */
async function readInto(core, picked, current = () => true, through = false) {
  core.begin(through);
  const fail = (error) => { core.begin(); return { error }; };
  for (const f of picked.read) {
    let bytes;
    try {
      bytes = f.large ? new Uint8Array(0) : new Uint8Array(await f.file.arrayBuffer());
    } catch (e) {
      if (!current()) return { superseded: true };
      return fail("Cannot read " + f.name + ": " + (e.message || e.name));
    }
    if (!current()) return { superseded: true };
    if (!core.add(f.name, bytes))
      return fail("The page's memory cannot hold " + f.name + " (" + megabytes(f.file.size) + "): nothing was read.");
  }
  const panel = core.open(picked.cfg.file.name);
  return panel.error ? fail(picked.cfg.file.name + ": " + panel.error) : sayTooLarge(panel, picked.skipped);
}

mv.panelFiles = { filesOfDrop, pick, aircraftCfg, tooLarge, sayTooLarge, readInto, wanted, MAX_FILE, FOLDER_BYTES, MAX_DEPTH };
})(globalThis.morvaltinePage ||= {});
