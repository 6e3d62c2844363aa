// The page: the form of the desktop program in the browser, on the same core compiled to WebAssembly.
// Other modules (the web intake's submit button) add to it through the functions exported here.

import { Command, loadCore } from './core.js';
import { Commands } from './commands.js';
import { Dialogs, showNotice } from './dialogs.js';
import { DraftKeeper } from './draft.js';
import { Preview } from './preview.js';
import { FormView } from './view.js';

const byId = (id) => document.getElementById(id);
let page = null;

async function start() {
  const core = await loadCore();
  const windowElement = byId('window');
  const dialogs = new Dialogs(core.catalogue.title, [windowElement]);
  const drafts = new DraftKeeper(core);
  const changed = () => drafts.changed();
  let commands = null;
  let preview = null;
  const view = new FormView(core, {
    client: byId('client'), entry: byId('entry'), commands: byId('commands'), counterPanel: byId('counter-panel'), counter: byId('counter'),
  }, {
    changed,
    refused: (index, codePoint) => showNotice(view.fieldElement(index), core.refusalNotice(codePoint)),
    command: (name) => {
      const run = {
        btnCheck: () => commands.run(Command.check),
        BtnPrintPriview: () => preview.show(),
        btnImport: () => byId('picker').click(),
        btnSave: () => commands.run(Command.export),
        ButtonSave: () => commands.run(Command.save),
        ButtonNew: () => commands.run(Command.new),
        btnAbout: () => commands.run(Command.about),
      }[name];
      run();
    },
  });
  commands = new Commands(core, view, dialogs, changed);
  preview = new Preview(core, {
    root: byId('preview'), sheet: byId('sheet'), title: byId('preview-title'), status: byId('preview-status'),
    print: byId('preview-print'),
    close: byId('preview-close'), window: windowElement,
  });

  const picker = byId('picker');
  picker.addEventListener('change', () => {
    const [file] = picker.files;
    picker.value = '';
    if (file) {
      commands.importFile(file);
    }
  });
  // A file dropped anywhere on the page is imported; the browser would otherwise open it.
  addEventListener('dragover', (event) => {
    if (event.dataTransfer?.types.includes('Files')) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  });
  addEventListener('drop', (event) => {
    if (!event.dataTransfer?.types.includes('Files')) {
      return;
    }
    event.preventDefault();
    const files = event.dataTransfer.files;
    if (files.length === 1 && !commands.busy) {
      commands.importFile(files[0]);
    }
  });

  view.renderAll();
  byId('loading').hidden = true;
  windowElement.hidden = false;
  view.focusModel();
  performance.mark('qelvane-interactive');

  await drafts.start();
  const left = await drafts.leftDraft();
  if (left) {
    if (core.draftReadable(left.bytes) && await dialogs.show({ kind: 3, text: core.draftQuestion(), anchor: null })) {
      core.restoreDraft(left.bytes);
      view.render();
      await drafts.writeNow();
    }
    await drafts.discard(left);
  }
  document.documentElement.dataset.ready = 'true';

  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch((error) => console.error('离线功能不可用：', error.name));
  }
  page = { core, view, commands, dialogs };
}

// The bytes the data file of the form would hold now, and the name the export would give it.
export async function currentDataFile() {
  await ready;
  return { bytes: page.core.dataFileBytes() };
}

// A button of one's own below the command panel's seven, in their style: `onClick` runs when it is
// pressed. The panel grows to hold it.
export async function addCommand(caption, onClick) {
  await ready;
  const { commands, layout } = page.core.catalogue;
  const panel = byId('commands');
  const added = panel.querySelectorAll('button[data-added]').length;
  const spacing = commands[1].top - commands[0].top;
  const top = Math.max(...commands.map((c) => c.top)) + spacing * (added + 1);
  const button = document.createElement('button');
  button.type = 'button';
  button.dataset.added = 'true';
  button.textContent = caption;
  for (const [name, value] of [['--l', layout.commandLeft], ['--t', top], ['--w', layout.commandWidth],
                               ['--h', layout.commandHeight]]) {
    button.style.setProperty(name, value);
  }
  button.addEventListener('click', onClick);
  panel.append(button);
  panel.style.setProperty('--h', Math.max(layout.commandPanel.height, top + layout.commandHeight + 6));
  return button;
}

// A plain box with the text (OK only, centred).
export async function showMessage(text) {
  await ready;
  return page.dialogs.show({ kind: 0, text, anchor: null });
}

export const ready = start().catch((error) => {
  byId('loading').textContent = `表格无法载入：${error.message}。请使用最新版本的浏览器。`;
  throw error;
});
