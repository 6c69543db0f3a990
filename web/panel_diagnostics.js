/*
 * The panel check's diagnostics beside the aircraft panel's window: those of the
 * window chosen first, then the file's own (its other sections, the whole file);
 * #panel-diagnostics-all shows every one in the file's order, #panel-notes hides
 * the notes. Each shows its line, severity, message and code; choosing one shows its
 * window and marks its gauge, and a fix-it has its button.panel-fix beside it
 * (data-line, data-code), #panel-fix-all applies them all.
 *
 * Takes nothing. Gives morvaltinePage.panelDiagnostics: the pure decodeCfg(bytes),
 * lineOwners(text), shownDiagnostics(list, owners, window, options),
 * diagnosticText(d), fixText(d), and diagnosticsList(elements, actions), the list.
 */
"use strict";
(function (mv) {

/* A panel.cfg's text: UTF-16 (either order) or UTF-8 by its byte-order mark, else
   the Windows code page, as the simulator reads it. */
function decodeCfg(bytes) {
  const [a, b, c] = bytes;
  const as = a === 0xFF && b === 0xFE ? "utf-16le" : a === 0xFE && b === 0xFF ? "utf-16be"
           : a === 0xEF && b === 0xBB && c === 0xBF ? "utf-8" : "windows-1252";
  return new TextDecoder(as).decode(bytes);
}

/* For each line of a panel.cfg (1 up; a CR LF, a LF or a lone CR ends one), the
   window it belongs to, or null for the file's own: a [WindowNN] section's lines,
   and its WindowNN= line in [Window Titles]; a [VCockpitNN]'s lines, by its sheet's number. */
function lineOwners(text) {
  const owners = [null];
  let section = null, titles = false;
  for (const line of text.split(/\r\n|\r|\n/)) {
    /* a header the simulator cannot read still ends the section before it */
    const header = /^\s*\[([^\]]*)(\])?/.exec(line);
    if (header) {
      const name = header[2] ? header[1].trim() : "";
      const w = /^window(\d+)$/i.exec(name), v = /^vcockpit(\d{1,3})$/i.exec(name);
      section = w ? Number(w[1]) : v ? 1000 + Number(v[1]) : null;
      titles = /^window\s*titles$/i.test(name);
      owners.push(section);
      continue;
    }
    const title = titles && /^\s*window(\d+)\s*=/i.exec(line);
    owners.push(title ? Number(title[1]) : section);
  }
  return owners;
}

/* What the list shows: the window's diagnostics, then the file's; or with `all`
   every one in the file's order; without `notes` no note. Each as { d, own }. */
function shownDiagnostics(list, owners, window, { all, notes }) {
  const owner = (d) => (d.line > 0 && d.line < owners.length ? owners[d.line] : null);
  const kept = list.filter((d) => notes || d.severity !== "note");
  const tagged = kept.map((d) => ({ d, own: window !== null && owner(d) === window, fileWide: owner(d) === null }));
  if (all) return tagged;
  return tagged.filter((t) => t.own).concat(tagged.filter((t) => t.fileWide));
}

const diagnosticText = (d) => (d.line ? d.line + ": " : "") + d.severity + ": " + d.message + (d.code ? " [" + d.code + "]" : "");
const fixText = (d) => d.fix.map((f) => "fix-it: line " + f.line + ": " + f.text).join("\n");
/* a window's number, or a virtual-cockpit sheet's: 1000 plus its NN (ORDER: kSheetTarget, vc_sheet.h) */
const windowName = (n) => n >= 1000 ? "VCockpit" + String(n - 1000).padStart(2, "0") : "Window" + String(n).padStart(2, "0");
const plural = (n, one) => n + " " + one + (n === 1 ? "" : "s");

/* The list in its elements ({ tools, list, count, all, notes, fixAll }), calling
   actions.reveal(d) for a diagnostic chosen and actions.fix(line, code) for a fix-it. */
function diagnosticsList(el, actions) {
  let shown = { panel: null, owners: [null], window: null };

  function item({ d, own }) {
    const li = document.createElement("li");
    if (own) li.className = "own";
    const b = document.createElement("button");
    b.type = "button";
    b.className = "diag " + d.severity;
    b.textContent = diagnosticText(d);
    b.dataset.line = d.line;
    b.addEventListener("click", () => actions.reveal(d));
    li.append(b);
    if (d.fix && d.fix.length) {
      const fix = document.createElement("button");
      fix.type = "button";
      fix.className = "panel-fix";
      fix.dataset.line = d.line;
      fix.dataset.code = d.code || "";
      fix.textContent = "Fix";
      fix.setAttribute("aria-label", "Apply the fix-it: " + d.fix.map((f) => "line " + f.line + ": " + f.text).join("; "));
      const what = document.createElement("code");
      what.className = "fix-text";
      what.textContent = fixText(d);
      fix.addEventListener("click", () => actions.fix(d.line, d.code || ""));
      li.append(fix, what);
    }
    return li;
  }

  function render() {
    const { panel, owners, window } = shown;
    el.list.textContent = "";
    el.tools.hidden = !panel;
    if (!panel) { el.count.textContent = ""; el.fixAll.hidden = true; return; }
    const all = panel.diagnostics;
    const list = shownDiagnostics(all, owners, window, { all: el.all.checked, notes: el.notes.checked });
    for (const t of list) el.list.append(item(t));
    const whose = el.all.checked ? "the whole file" : window === null ? "the file" : windowName(window) + " and the file";
    el.count.textContent = all.length ? whose + ": " + list.length + " of " + plural(all.length, "diagnostic") : "no diagnostics";
    const fixes = all.filter((d) => d.fix && d.fix.length).length;
    el.fixAll.hidden = fixes < 2;
    el.fixAll.textContent = "Apply every fix-it (" + fixes + ")";
  }

  el.all.addEventListener("change", render);
  el.notes.addEventListener("change", render);
  el.fixAll.addEventListener("click", () => actions.fix(0, ""));
  return {
    show(panel, owners, window) { shown = { panel, owners, window }; render(); },
    clear() { shown = { panel: null, owners: [null], window: null }; render(); },
  };
}

mv.panelDiagnostics = { decodeCfg, lineOwners, shownDiagnostics, diagnosticText, fixText, diagnosticsList, windowName, plural };
})(globalThis.morvaltinePage ||= {});
