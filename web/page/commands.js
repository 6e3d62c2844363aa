// The commands of the command panel, run by the core. A question of the core is asked here and the core
// goes on with the answer; every box appears under the field it speaks of, with the colours the
// window shows while it is open.

import { BoxKind, Command } from './core.js';

export class Commands {
  constructor(core, view, dialogs, onChanged) {
    this.core = core;
    this.view = view;
    this.dialogs = dialogs;
    this.onChanged = onChanged;
    this.busy = false;
  }

  async run(command) {
    if (this.busy) {
      return;
    }
    this.busy = true;
    document.documentElement.dataset.busy = 'true';
    try {
      let state = this.core.start(command);
      for (;;) {
        const boxes = this.core.newBoxes();
        this.view.render();
        if (state === 'done') {
          this.download(this.core.written());
          for (const box of boxes) {
            await this.showBox(box);
          }
          this.view.renderAll();
          if (boxes.some((box) => box.field >= 0)) {
            this.view.focusModel();
          }
          break;
        }
        for (const box of boxes.slice(0, -1)) {
          await this.showBox(box);
        }
        state = this.core.answer(await this.showBox(boxes[boxes.length - 1]));
      }
    } catch (error) {
      // As the window's default error report: the command ends, the page goes on.
      console.error('命令出错：', error.name);
      this.view.renderAll();
      await this.dialogs.show({ kind: BoxKind.error, text: '发生了未知错误。', anchor: null });
    } finally {
      this.busy = false;
      document.documentElement.dataset.busy = 'false';
      this.onChanged();
    }
  }

  async showBox(box) {
    this.view.applyColours(box.colours);
    const answer = await this.dialogs.show({
      kind: box.kind,
      text: box.text,
      anchor: box.field >= 0 ? this.view.fieldElement(box.field) : null,
      field: box.field,
    });
    this.view.renderAll();
    return answer;
  }

  // A file the command wrote goes to the browser's downloads under the name the command gave it.
  download(files) {
    for (const { name, bytes } of files) {
      const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = name.split('/').pop();
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    }
  }

  // Import of a file the person picked or dropped: its bytes and its name go to the core, which tests
  // the extension and reads it.
  // A file the core would not read (too large, or more than the browser gives memory for) reaches it
  // empty, and the core reports the failed reading as for any file that does not read.
  async importFile(file) {
    try {
      if (file.size > this.core.largestDataFile()) {
        throw new RangeError('too large');
      }
      this.core.stageImport(file.name, new Uint8Array(await file.arrayBuffer()));
    } catch {
      this.core.stageImport(file.name, new Uint8Array(0));
    }
    await this.run(Command.import);
  }
}
