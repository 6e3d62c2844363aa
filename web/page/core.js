// The form's core, compiled to WebAssembly, and the conversion of text to and from it. Text crosses as
// UTF-16 unit by unit: the browser's decoders would turn a lone surrogate (a byte of a data file that
// does not decode, which the core shows as U+DC80 to U+DCFF) into U+FFFD and so change the file.

export const Command = Object.freeze({ check: 0, import: 1, export: 2, save: 3, new: 4, about: 5 });
export const BoxKind = Object.freeze({ message: 0, warning: 1, error: 2, question: 3 });

export async function loadCore(options = {}) {
  const { default: createCore } = await import('./qelvane-core.js');
  return new Core(await createCore(options));
}

export class Core {
  constructor(module) {
    this.module = module;
    this.form = new module.CoreForm();
    this.catalogue = JSON.parse(module.catalogue());
  }

  #units(address, length) {
    return new Uint16Array(this.module.HEAPU16.buffer, address, length);
  }

  #read(length) {
    const units = this.#units(this.form.textAddress(), length);
    let text = '';
    for (let i = 0; i < length; i += 8192) {
      text += String.fromCharCode.apply(null, units.subarray(i, Math.min(length, i + 8192)));
    }
    return text;
  }

  #write(text) {
    const units = this.#units(this.form.textBuffer(text.length), text.length);
    for (let i = 0; i < text.length; i++) {
      units[i] = text.charCodeAt(i);
    }
  }

  #writeBytes(bytes) {
    const address = this.form.byteBuffer(bytes.length);
    new Uint8Array(this.module.HEAPU8.buffer, address, bytes.length).set(bytes);
  }

  // The text of a text field, drop-down or the memo (its line breaks as LF).
  text(index) { return this.#read(this.form.text(index)); }
  // Takes the page's text into a control: null when taken, else the code point refused.
  editText(index, text) {
    this.#write(text);
    const refused = this.form.editText(index);
    return refused < 0 ? null : refused;
  }
  refusalNotice(codePoint) { return this.module.refusalNotice(codePoint); }
  // The largest data file the core reads.
  largestDataFile() { return this.module.largestDataFile(); }
  choose(index, item) { this.form.choose(index, item); }
  check(item, checked) { this.form.check(item, checked); }
  chooseLanguages() { this.form.chooseLanguages(); }
  memoKeyOrMouseUp() { this.form.memoKeyOrMouseUp(); }

  items(index) {
    const out = [];
    for (let i = 0, n = this.form.itemCount(index); i < n; i++) {
      out.push(this.#read(this.form.item(index, i)));
    }
    return out;
  }
  itemIndex(index) { return this.form.itemIndex(index); }
  checked(index, item) { return this.form.checked(index, item); }
  colour(index) { return this.form.colour(index); }
  enabled(index) { return this.form.enabled(index); }
  visible(index) { return this.form.visible(index); }
  caption() { return this.#read(this.form.caption()); }
  checkButtonCaption() { return this.#read(this.form.checkButtonCaption()); }
  printPreviewEnabled() { return this.form.printPreviewEnabled(); }
  counterText() { return this.#read(this.form.counterText()); }
  counterColour() { return this.form.counterColour(); }
  focus() { return this.form.focus(); }
  locked() { return this.form.locked(); }
  changedControls() { return this.form.changedControls(); }
  windowChanged() { return this.form.windowChanged(); }

  // Commands: 'done' or 'asking' (the last new box is the question).
  start(command, time = new Date()) {
    return this.form.start(command, time.getHours(), time.getMinutes(), time.getSeconds()) ? 'asking' : 'done';
  }
  answer(yes) { return this.form.answer(yes) ? 'asking' : 'done'; }
  // The boxes the last start or answer showed: kind, text, the field it sits under (-1: centred), the
  // colours of the entry controls and the focus meanwhile.
  newBoxes() {
    const boxes = [];
    for (let b = 0, n = this.form.boxCount(); b < n; b++) {
      const colours = [];
      for (let i = 0; i < this.catalogue.controls.length; i++) {
        colours.push(this.form.boxColour(b, i));
      }
      boxes.push({
        kind: this.form.boxKind(b),
        text: this.#read(this.form.boxText(b)),
        field: this.form.boxField(b),
        focus: this.form.boxFocus(b),
        colours,
      });
    }
    return boxes;
  }
  // The files the last finished command wrote: { name, bytes }.
  written() {
    const files = [];
    for (let f = 0, n = this.form.writtenCount(); f < n; f++) {
      files.push({ name: this.form.writtenName(f), bytes: this.form.writtenBytes(f).slice() });
    }
    return files;
  }
  stageImport(name, bytes) {
    this.#writeBytes(bytes);
    this.form.stageImport(name);
  }

  // What the data file would hold now.
  dataFileBytes() { return this.form.dataFileBytes().slice(); }
  // The draft to keep: null while the form is as it opens.
  draftBytes() {
    const bytes = this.form.draftBytes();
    return bytes === null ? null : bytes.slice();
  }
  draftReadable(bytes) {
    this.#writeBytes(bytes);
    return this.form.draftReadable();
  }
  restoreDraft(bytes) {
    this.#writeBytes(bytes);
    return this.form.restoreDraft();
  }
  // "上次程序未正常退出，是否恢复当时填写的内容？"
  draftQuestion() { return this.module.draftQuestion(); }

  // The print page laid out with widths from `measure(family, points, bold, unit)` in report units.
  preview(measure) { return JSON.parse(this.form.preview(measure)); }
}
