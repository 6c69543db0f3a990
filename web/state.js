/*
 * The page's state, pure: the server's changes events folded into the whole state
 * the page holds, when a state starts a new session, and what the readouts list
 * shows of a state (in the gauge's order, or that the display is off).
 *
 * Takes nothing. Gives morvaltinePage.foldState, isNewSession, displayOf,
 * readoutsInGaugeOrder.
 */
"use strict";
(function (mv) {

/* How many log entries and scenario results the page keeps: the newest, as the
   session itself keeps them. */
const KEPT_ENTRIES = 200;
/* What a changes event names by key and merges item by item; every other field it
   carries stands for the field as a whole. */
const MERGED_LISTS = { variables: "id", texts: "name" };

/* A changes event folded into the last whole state: it names only the variables,
   texts, log entries and scenario results that are new. A whole state (the first
   event, and the first of a new session) stands as it is. */
function foldState(whole, ev) {
  if (ev.full || !whole || ev.session !== whole.session) return ev;
  const next = Object.assign({}, whole);
  for (const [k, v] of Object.entries(ev)) {
    if (k in MERGED_LISTS) next[k] = mergeList(whole[k] || [], v, MERGED_LISTS[k]);
    else if (k === "log") next.log = keepNewest((whole.log || []).concat(v || []));
    else if (k === "scenario") next.scenario = foldScenario(whole.scenario, v);
    else next[k] = v;
  }
  return next;
}

function mergeList(list, changes, key) {
  if (!changes || !changes.length) return list;
  const by = new Map(changes.map((c) => [c[key], c]));
  return list.map((item) => (by.has(item[key]) ? Object.assign({}, item, by.get(item[key])) : item));
}

const keepNewest = (list) => (list.length > KEPT_ENTRIES ? list.slice(list.length - KEPT_ENTRIES) : list);

function foldScenario(before, now) {
  if (!now) return before;
  const was = before || {};
  const kept = was.id === now.id ? was.results || [] : [];
  return Object.assign({}, was, now, { results: keepNewest(kept.concat(now.results || [])) });
}

/* Whether `next` belongs to another session than the page shows: a new session id,
   or a picture or log count that went back (a restarted server, a reset). */
function isNewSession(shown, next, shownFrame, lastSeq) {
  if (!shown) return false;
  if (next.session !== shown.session) return true;
  if (next.frame < shownFrame) return true;
  const log = next.log || [];
  return log.length > 0 && log[log.length - 1].seq < lastSeq;
}

/* "on", "off", or null where the state does not say. */
function displayOf(state) {
  return state && (state.display === "on" || state.display === "off") ? state.display : null;
}

/* The readouts as the gauge shows them: each radio's texts together (active, DME,
   standby, top down), the radios in reading order of their first text (COM1, COM2,
   then NAV1, NAV2), then the other readouts top down. */
const RADIO_OF = /^(com|nav)\d/;
function readoutsInGaugeOrder(texts) {
  const radios = new Map(), others = [];
  for (const t of texts) {
    const m = RADIO_OF.exec(t.name);
    if (!m) { others.push(t); continue; }
    if (!radios.has(m[0])) radios.set(m[0], []);
    radios.get(m[0]).push(t);
  }
  const byPlace = (a, b) => a.y - b.y || a.x - b.x;
  const groups = [...radios.values()].map((g) => g.slice().sort(byPlace)).sort((a, b) => byPlace(a[0], b[0]));
  return groups.flat().concat(others.slice().sort(byPlace));
}

Object.assign(mv, { foldState, isNewSession, displayOf, readoutsInGaugeOrder });
})(globalThis.morvaltinePage ||= {});
