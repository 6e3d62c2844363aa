// What the tests of the core in WebAssembly share: loading the built site under Node, putting values into
// a form through the page's binding, reading them back, and running a command with scripted answers.

import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export async function loadSite(folder) {
  const site = path.resolve(folder);
  // The module's Node code looks for these as in a CommonJS script.
  globalThis.require = createRequire(import.meta.url);
  globalThis.__dirname = site;
  const coreModule = await import(pathToFileURL(path.join(site, 'core.js')));
  const { default: createCore } = await import(pathToFileURL(path.join(site, 'qelvane-core.js')));
  // Given the module's bytes, it fetches nothing.
  const module = await createCore({ wasmBinary: readFileSync(path.join(site, 'qelvane-core.wasm')) });
  return { ...coreModule, module };
}

// Values as the reference writes them: texts of text fields and the memo (CR LF), choices by index.
export function applyValues(core, values) {
  for (const [index, item] of values.choices) {
    if (item >= 0) {
      core.choose(index, item);
    }
  }
  for (const [index, text] of values.texts) {
    const refused = core.editText(index, core.catalogue.controls[index].kind === 'memo'
      ? text.replaceAll('\r\n', '\n') : text);
    if (refused !== null) {
      throw new Error(`control ${index} refused U+${refused.toString(16)}`);
    }
  }
}

export function formValues(core) {
  const texts = [];
  const choices = [];
  core.catalogue.controls.forEach((control, index) => {
    if (control.kind === 'text') {
      texts.push([index, core.text(index)]);
    } else if (control.kind === 'memo') {
      texts.push([index, core.text(index).replaceAll('\n', '\r\n')]);
    } else if (control.kind === 'list') {
      choices.push([index, core.itemIndex(index)]);
    }
  });
  return { texts, choices, locked: core.locked(), caption: core.caption() };
}

// Runs a command, answering its questions in order (No once the answers run out); the boxes it showed.
export function runCommand(core, command, answers, time) {
  const boxes = [];
  let state = core.start(command, time);
  let next = 0;
  for (;;) {
    boxes.push(...core.newBoxes().map(({ kind, text, field }) => ({ kind, text, field })));
    if (state === 'done') {
      return boxes;
    }
    state = core.answer(answers[next++] ?? false);
  }
}

export function bytesFromHex(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; i++) {
    bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  }
  return bytes;
}

export function hexFromBytes(bytes) {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}
