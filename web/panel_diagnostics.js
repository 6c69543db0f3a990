/*
 * The panel check's diagnostics beside the aircraft panel's window: those of the
 * window chosen first, then the file's own (its other sections, the whole file);
 * #panel-diagnostics-all shows every one in the file's order, #panel-notes hides
 * the notes. Each shows its line, severity, message and code; choosing one shows its
 * window and marks its gauge, and a fix-it has its button.panel-fix beside it
 * (data-line, data-code), #panel-fix-all applies them all.
 *
 * The core's JSON says each diagnostic's window; the page reads no panel.cfg itself.
 *
 * Takes nothing. Gives morvaltinePage.panelDiagnostics: the pure
 * shownDiagnostics(list, window, options),
 * diagnosticText(d), fixText(d), and diagnosticsList(elements, actions), the list.
 */
"use strict";
(function (mv) {

/* What the list shows: the window's diagnostics, then the file's (each says its
   window, null for the file as a whole); or with `all` every one in the file's
   order; without `notes` no note. Each as { d, own }. */
function shownDiagnostics(list, window, { all, notes }) {
  const owner = (d) => (d.window === undefined ? null : d.window);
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
  let shown = { panel: null, window: null };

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
    const { panel, window } = shown;
    el.list.textContent = "";
    el.tools.hidden = !panel;
    if (!panel) { el.count.textContent = ""; el.fixAll.hidden = true; return; }
    const all = panel.diagnostics;
    const list = shownDiagnostics(all, window, { all: el.all.checked, notes: el.notes.checked });
    for (const t of list) el.list.append(item(t));
    const whose = el.all.checked ? "the whole file" : window === null ? "the file" : windowName(window) + " and the file";
    el.count.textContent = all.length ? whose + ": " + list.length + " of " + plural(all.length, "diagnostic") : "no diagnostics";
    const fixes = all.filter((d) => d.fix && d.fix.length).length;
    el.fixAll.hidden = fixes < 1;
    el.fixAll.textContent = "Apply every fix-it (" + fixes + ")";
  }

  el.all.addEventListener("change", render);
  el.notes.addEventListener("change", render);
  el.fixAll.addEventListener("click", () => actions.fix(0, ""));
  return {
    show(panel, window) { shown = { panel, window }; render(); },
    clear() { shown = { panel: null, window: null }; render(); },
  };
}

mv.panelDiagnostics = { shownDiagnostics, diagnosticText, fixText, diagnosticsList, windowName, plural };
})(globalThis.morvaltinePage ||= {});
