// The core in WebAssembly on the work bench/web/Workloads.cpp gives the native core, through the page's
// binding (core.js), under Node. Prints the medians as "name<TAB>value<TAB>ms" lines.
// Usage: node workloads.mjs SITE_FOLDER WORKLOADS_JSON VALID_FORM_SI

import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { loadSite } from '../../web/tests/harness.mjs';

const [site, workloadsFile, validFile] = process.argv.slice(2);
const workloads = JSON.parse(readFileSync(workloadsFile, 'utf8'));
const valid = new Uint8Array(readFileSync(validFile));
const { Core, Command, module } = await loadSite(site);
const memo = `${workloads.memoLine}\n`.repeat(workloads.memoLines);
const memoIndex = 53;
const mobileIndex = 45;

function median(prepare, work) {
  const times = [];
  for (let i = 0; i < workloads.repetitions; i++) {
    prepare();
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

const session = new Core(module);
session.stageImport('valid.si', valid);
session.start(Command.import);
session.editText(mobileIndex, workloads.mobileNumber);
const check = median(() => {}, () => session.start(Command.check));

const counting = new Core(module);
const counter = median(() => counting.editText(memoIndex, ''), () => {
  counting.editText(memoIndex, memo);
  counting.memoKeyOrMouseUp();
});

session.editText(memoIndex, memo);
// The export command, and the file's bytes in the page's hands.
let bytes = null;
const exported = median(() => {}, () => {
  session.start(Command.export, new Date(2026, 0, 1, 9, 5, 7));
  bytes = session.written()[0].bytes;
});
const importing = new Core(module);
const imported = median(() => importing.stageImport('memo.si', bytes), () => importing.start(Command.import));

if (importing.text(memoIndex).length < memo.length || session.newBoxes().length !== 1 || counting.counterText() === '') {
  console.error('the workloads did not do their work');
  process.exit(1);
}
console.log(`web_check_wasm\t${check.toFixed(4)}\tms\nweb_counter_1MB_wasm\t${counter.toFixed(4)}\tms`);
console.log(`web_export_1MB_wasm\t${exported.toFixed(4)}\tms\nweb_import_1MB_wasm\t${imported.toFixed(4)}\tms`);
