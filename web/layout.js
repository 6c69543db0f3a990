/*
 * The gauge's mouse areas as the page offers them, pure: their names, their order
 * for the keyboard (the gauge's rows, top down, each left to right), the area a
 * touch beside a small area means, and the area a key on a knob presses.
 *
 * Takes nothing. Gives morvaltinePage.areasInLayoutOrder, touchPoint, knobAreaFor,
 * areaLabel, readoutLabel, KNOB_AREA.
 */
"use strict";
(function (mv) {

/* Areas are in one row while they overlap the first of the row vertically. */
function areasInLayoutOrder(areas) {
  const byTop = areas.slice().sort((a, b) => a.y - b.y || a.x - b.x);
  const rows = [];
  for (const a of byTop) {
    const row = rows[rows.length - 1];
    if (row && a.y < row.bottom) row.areas.push(a);
    else rows.push({ bottom: a.y + a.h, areas: [a] });
  }
  return rows.flatMap((r) => r.areas.sort((a, b) => a.x - b.x));
}

/* The distance from (x, y) to a box holding x .. x + w - 1, y .. y + h - 1. */
function distanceToArea(a, x, y) {
  const dx = Math.max(a.x - x, 0, x - (a.x + a.w - 1));
  const dy = Math.max(a.y - y, 0, y - (a.y + a.h - 1));
  return Math.hypot(dx, dy);
}

/* The point a touch at (x, y) presses: its own where it is on an area or far from
   every area; else the nearest point of the one area within `reach` gauge pixels.
   A touch within reach of two areas lies between them and presses nothing more
   than it hits. */
function touchPoint(areas, x, y, reach) {
  const near = [];
  for (const a of areas) {
    const d = distanceToArea(a, x, y);
    if (d === 0) return { x, y };
    if (d <= reach) near.push(a);
  }
  if (near.length !== 1) return { x, y };
  const a = near[0];
  return { x: Math.min(Math.max(x, a.x), a.x + a.w - 1), y: Math.min(Math.max(y, a.y), a.y + a.h - 1) };
}

/* The area of the same knob that a key steps, as a slider's keys do: the arrows
   the fraction, Page Up and Page Down the whole megahertz. */
const KNOB_AREA = /^(com|nav)(\d)_(whole|fract)_(inc|dec)$/;
const KNOB_KEYS = { ArrowUp: ["fract", "inc"], ArrowDown: ["fract", "dec"], PageUp: ["whole", "inc"],
                    PageDown: ["whole", "dec"] };
function knobAreaFor(areas, name, key) {
  const m = KNOB_AREA.exec(name || "");
  if (!m || !(key in KNOB_KEYS)) return null;
  const [part, way] = KNOB_KEYS[key];
  return areas.find((a) => a.name === `${m[1]}${m[2]}_${part}_${way}`) || null;
}

/* Readable names for the mouse areas and the readouts. */
const RADIO_NAME = /^(com|nav)(\d)/;
const SPECIAL_AREAS = { power_switch: "ON/OFF", centre_button: "centre button", dme1: "NAV1 DME", knt1: "NAV1 KNT",
                        dme2: "NAV2 DME", knt2: "NAV2 KNT" };
function areaLabel(name, number) {
  if (!name) return "area " + number;
  const m = RADIO_NAME.exec(name);
  const radio = m ? m[1].toUpperCase() + m[2] : "";
  if (/_transfer$/.test(name)) return radio + " STBY";
  const knob = /_(whole|fract)_(inc|dec)$/.exec(name);
  if (knob) return radio + (knob[1] === "whole" ? " megahertz " : " fraction ") + (knob[2] === "inc" ? "up" : "down");
  return SPECIAL_AREAS[name] || name.replace(/_/g, " ");
}
function readoutLabel(name) {
  const m = RADIO_NAME.exec(name);
  const radio = m ? m[1].toUpperCase() + m[2] : "";
  if (/_active_text$/.test(name)) return radio + " active";
  if (/_standby_text$/.test(name)) return radio + " standby";
  if (/_dme_text$/.test(name)) return radio + " DME";
  return ({ gs_text: "GS", hdg_text: "HDG", min_text: "MIN" })[name] || name;
}

Object.assign(mv, { areasInLayoutOrder, touchPoint, knobAreaFor, areaLabel, readoutLabel, KNOB_AREA });
})(globalThis.morvaltinePage ||= {});
