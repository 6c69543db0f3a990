/*
 * Values typed into the variable fields, pure: the same rule as the bench's own
 * parser (bench/core/variables.cpp), so that a value the session would refuse is
 * refused in the page with the session's reason, before it is sent.
 *
 * Takes nothing. Gives morvaltinePage.fieldValue, checkValue.
 */
"use strict";
(function (mv) {

const MAX_VALUE_LENGTH = 64; /* what the session takes */
const FLOAT64_SPECIALS = new Set(["nan", "NaN", "+nan", "-nan", "inf", "+inf", "-inf"]);

/* What a field sends for what was typed: { value } or { why }. A frequency field
   reads a number without a point as megahertz (121 is 121.00); raw binary-coded
   digits only with 0x. */
function fieldValue(variable, typed) {
  const t = String(typed).trim();
  if (variable.type === "bcd32" && /^[+-]?\d+$/.test(t)) return checkValue(variable, t + ".00");
  return checkValue(variable, t);
}

function checkValue(variable, t) {
  const id = variable.id;
  if (t.length > MAX_VALUE_LENGTH) return { why: "value too long" };
  const bcd = variable.type === "bcd32";
  const integer = /^([+-]?)(0[xX][0-9a-fA-F]+|\d+)$/.exec(t);
  if (integer) {
    let n;
    try {
      n = BigInt(integer[2]);
    } catch (e) {
      return { why: "bad value: '" + t + "' is not a number" };
    }
    if (n >= 1n << 64n || BigInt(Number(n)) !== n)
      return { why: "bad value: '" + t + "' has no exact 64-bit float (above 2^53 not every whole number has one)" };
    const v = integer[1] === "-" ? -n : n;
    if (bcd && (v < 0n || v > 0xFFFFFFFFn))
      return { why: `bad value: variable ${id} holds a 32-bit frequency; ${t} does not fit` };
    return { value: t };
  }
  if (bcd) {
    /* megahertz as typed, 100.00 to 199.99; a comma stands for the point */
    if (!/^0*1\d\d[.,]\d*$/.test(t))
      return { why: `bad value: variable ${id} is a frequency: give MHz from 100.00 to 199.99, or the raw value as 0x... (0x2150 is 121.50)` };
    return { value: t };
  }
  if (FLOAT64_SPECIALS.has(t)) return { value: t };
  if (!/^[0-9.eE+-]+$/.test(t) || !/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t))
    return { why: "bad value: '" + t + "' is not a number" };
  if (!isFinite(Number(t)))
    return { why: "bad value: '" + t + "' is beyond the range of a 64-bit float (write inf for infinity)" };
  return { value: t };
}

Object.assign(mv, { fieldValue, checkValue });
})(globalThis.morvaltinePage ||= {});
