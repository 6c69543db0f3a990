/*
 * The simulator's variables (#vars-list): one control each, fitting its kind, in
 * its group, with its unit, its reason when a value is refused (span#err-ID) and
 * what waits for Step or Resume while paused (span#pending-ID).
 *
 * Takes morvaltinePage.fieldValue (values.js). Gives
 * morvaltinePage.previewVars(preview, status, send): over the page's `preview`, its
 * words (preview_status.js) and its way to send an input (preview.js),
 * { build(variables), show(variables), clearPending() }.
 */
"use strict";
(function (mv) {
const { fieldValue } = mv;

const $ = (id) => document.getElementById(id);
const shownNumber = (value) => (typeof value === "number" ? (Object.is(value, -0) ? "-0.0" : String(value)) : String(value));

function previewVars(preview, status, send) {
  const controls = new Map();

  function build(vars) {
    const root = $("vars-list");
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
      groups.get(v.group).appendChild(varRow(v));
    }
  }

  function varRow(v) {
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
    const waiting = document.createElement("span");
    waiting.className = "pending";
    waiting.id = "pending-" + v.id;
    const c = { v, err, waiting, input: null, text: null, rejected: false };
    /* checked here first with the session's own rule: a refusal never reaches it */
    /* `field` left on a taken value when the user pressed Enter (`leave`); a refused
       one keeps the focus, to be corrected where it was typed */
    const submit = async (typed, field, leave = false) => {
      const checked = fieldValue(v, typed);
      /* nothing is sent while no module runs (the alert says why): the field shows the session's value */
      if (!checked.why && preview.notRunning()) {
        await send(null, v.name);
        showVar(c, lastValueOf(v.id), true);
        return;
      }
      const why = checked.why || (await send(() => preview.backend.setVariable(v.id, checked.value), v.name));
      if (why) {
        c.rejected = true;
        err.textContent = why;
        field.setAttribute("aria-invalid", "true");
        if (checked.why) status.announceError(v.name, v.name + ": " + why);
      } else {
        clearError(c);
        if (preview.paused) waiting.textContent = "pending: shown after Step or Resume";
        if (leave && field === document.activeElement) field.blur();
      }
    };
    /* A text field's value sent once: on Enter, or on leaving the field changed
       (the browser's change event), not twice for one typing. */
    const commit = (t, leave) => {
      if (t.committed === t.value) {
        if (leave && !c.rejected) t.blur();
        return;
      }
      t.committed = t.value;
      submit(t.value, t, leave);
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
        if (ev.key === "Enter") { ev.preventDefault(); commit(t, true); }
        if (ev.key === "Escape") {
          clearError(c);
          showVar(c, lastValueOf(v.id), true);
          t.committed = t.value; /* the session's value: leaving the field sends nothing */
          t.blur();
        }
      });
      t.addEventListener("focus", () => { t.committed = t.value; });
      t.addEventListener("input", () => { t.committed = undefined; if (c.rejected) clearError(c); });
      t.addEventListener("change", () => commit(t, false));
      return t;
    };
    let input;
    if (v.type === "bcd32") {
      input = textField("var-" + v.id);
      input.inputMode = "decimal";
      input.placeholder = "118.25";
      input.title = "megahertz, e.g. 121.5 or 121,5 (cut to two decimals, as the radio keeps them); raw digits as 0x2150";
    } else if (v.unit === "switch") {
      input = document.createElement("input");
      input.type = "checkbox";
      input.id = "var-" + v.id;
      input.addEventListener("change", () => submit(input.checked ? "1" : "0", input));
    } else if (v.unit === "-127..127") {
      input = document.createElement("input");
      input.type = "range";
      input.id = "var-" + v.id;
      input.min = -127; input.max = 127; input.step = 1;
      input.addEventListener("input", () => submit(input.value, input));
      /* beside the slider, any value: nan, inf, -inf, -0.0 included */
      c.text = textField("var-" + v.id + "-text", v.name + " value");
    } else {
      input = textField("var-" + v.id);
      input.placeholder = "nan, inf, -0.0";
    }
    label.htmlFor = input.id;
    c.input = input;
    row.append(label, input);
    if (c.text) row.append(c.text);
    row.append(unit, waiting, err);
    controls.set(v.id, c);
    return row;
  }

  function clearError(c) {
    status.clearAlert(c.v.name);
    c.rejected = false;
    c.err.textContent = "";
    c.input.removeAttribute("aria-invalid");
    if (c.text) c.text.removeAttribute("aria-invalid");
  }
  function lastValueOf(id) { return preview.state && preview.state.variables.find((x) => x.id === id); }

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
      else input.value = input.committed = text;
    }
    if (c.text && (c.text !== document.activeElement || force)) c.text.value = c.text.committed = text;
  }
  function show(variables) {
    for (const v of variables) {
      const c = controls.get(v.id);
      if (c) showVar(c, v, false);
    }
  }

  /* Step or Resume showed what waited. */
  function clearPending() {
    preview.pending = 0;
    for (const c of controls.values()) c.waiting.textContent = "";
  }

  return { build, show, clearPending };
}

mv.previewVars = previewVars;
})(globalThis.morvaltinePage ||= {});
