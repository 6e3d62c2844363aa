// The core in WebAssembly against the native core: the same inputs through the page's binding must give
// the same boxes at the same fields, the same counts, the same data file bytes and the same imported values.
// Usage: node core-differential.mjs SITE_FOLDER REFERENCE_PROGRAM DATA_FILE_FOLDER

import { execFileSync } from 'node:child_process';
import { loadSite, applyValues, formValues, runCommand, bytesFromHex, hexFromBytes } from './harness.mjs';

const [site, referenceProgram, dataFolder] = process.argv.slice(2);
const reference = JSON.parse(execFileSync(referenceProgram, [dataFolder], { maxBuffer: 1 << 28 }).toString());
const { Core, module, Command } = await loadSite(site);

let failures = 0;
function expectEqual(what, actual, expected) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) {
    failures++;
    console.error(`${what}:\n  wasm:   ${a.slice(0, 400)}\n  native: ${e.slice(0, 400)}`);
  }
}
function withForm(body) {
  const core = new Core(module);
  try {
    return body(core);
  } finally {
    core.form.delete();
  }
}
const lf = (text) => text.replaceAll('\r\n', '\n');

reference.checks.forEach((c, n) => withForm((core) => {
  applyValues(core, reference.validForm);
  for (const [index, text] of c.edits) {
    core.editText(index, core.catalogue.controls[index].kind === 'memo' ? lf(text) : text);
  }
  const boxes = runCommand(core, Command.check, c.answers);
  expectEqual(`check ${n} (${JSON.stringify(c.edits).slice(0, 80)}) boxes`, boxes, c.boxes);
  const values = formValues(core);
  expectEqual(`check ${n} values`, values, { texts: c.texts, choices: c.choices, locked: c.locked, caption: c.caption });
  expectEqual(`check ${n} focus`, core.focus(), c.focus);
}));

reference.counts.forEach((c, n) => withForm((core) => {
  if (core.editText(53, lf(c.text)) !== null) {
    failures++;
    console.error(`count ${n}: the memo refused the text`);
  }
  core.memoKeyOrMouseUp();
  expectEqual(`count ${n}`, [core.counterText(), core.counterColour()], [String(c.count), c.count > 300 ? 0xff : 0]);
}));

reference.exports.forEach((c, n) => withForm((core) => {
  applyValues(core, c);
  const [hour, minute, second] = c.time;
  const boxes = runCommand(core, Command.export, [], new Date(2026, 0, 1, hour, minute, second));
  expectEqual(`export ${n} boxes`, boxes, c.boxes);
  expectEqual(`export ${n} files`, core.written().map((f) => ({ name: f.name, bytes: hexFromBytes(f.bytes) })), c.files);
}));

reference.imports.forEach((c, n) => withForm((core) => {
  core.stageImport(c.name, bytesFromHex(c.bytes));
  const boxes = runCommand(core, Command.import, []);
  expectEqual(`import ${n} (${c.name}) boxes`, boxes, c.boxes);
  expectEqual(`import ${n} (${c.name}) values`, formValues(core),
              { texts: c.texts, choices: c.choices, locked: c.locked, caption: c.caption });
}));

const total = reference.checks.length + reference.counts.length + reference.exports.length + reference.imports.length;
console.log(`${total} cases compared, ${failures} differences`);
process.exit(failures === 0 && total > 0 ? 0 : 1);
