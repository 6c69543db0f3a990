// node pack_install.mjs MODULE FFLATE_UMD OUT
// The page's install part, morvaltine-install.js: fflate (the zip library the page's
// install button writes its zip with, as its package ships it for browsers) and the
// shipped module's bytes, deflated and in base64. The part leaves no global name:
// it gives morvaltinePage.fflate and morvaltinePage.shippedModule.
import { readFileSync, writeFileSync, renameSync } from "node:fs";
import { createHash } from "node:crypto";
import { deflateRawSync } from "node:zlib";
import { basename, dirname, join } from "node:path";

const [moduleFile, umdFile, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: node pack_install.mjs MODULE FFLATE_UMD OUT");
  process.exit(2);
}
const bytes = readFileSync(moduleFile);
const umd = readFileSync(umdFile, "utf8");
const version = JSON.parse(readFileSync(join(dirname(umdFile), "..", "package.json"), "utf8")).version;
const shipped = {
  name: basename(moduleFile),
  size: bytes.length,
  sha256: createHash("sha256").update(bytes).digest("hex"),
  deflated: deflateRawSync(bytes, { level: 9 }).toString("base64"),
};
if (/<\/script/i.test(umd)) throw new Error(umdFile + " holds </script, which would end the page's script element");
const part = `/* The page's install part, written by cmake/pack_install.mjs. Do not edit.
   fflate ${version} (MIT licence, its package's umd/index.js) and ${shipped.name}, deflated. */
(function (mv) {
const module = { exports: {} }, exports = module.exports;
${umd.trim()}
mv.fflate = module.exports;
mv.shippedModule = ${JSON.stringify(shipped)};
})(globalThis.morvaltinePage ||= {});
`;
writeFileSync(out + ".tmp", part);
renameSync(out + ".tmp", out);
