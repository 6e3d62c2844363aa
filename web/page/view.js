// The window built from the core's description and kept in step with the form model: the model is the
// truth, the page shows it and hands the person's edits to it. Only edits by the person reach the core
// as events (a choice in a list, a key or mouse release in the memo), as in the window.

const systemColour = {
  0x80000005: 'var(--window)',
  0x8000000f: 'var(--face)',
  0x80000008: 'var(--text)',
};

// A $00BBGGRR colour of the model as CSS.
export function cssColour(value) {
  if (value >= 0x80000000) {
    return systemColour[value] ?? 'var(--window)';
  }
  const r = value & 0xff;
  const g = (value >> 8) & 0xff;
  const b = (value >> 16) & 0xff;
  return `rgb(${r}, ${g}, ${b})`;
}

function place(element, rect) {
  element.style.setProperty('--l', rect.left);
  element.style.setProperty('--t', rect.top);
  element.style.setProperty('--w', rect.width);
  element.style.setProperty('--h', rect.height);
}

export class FormView {
  constructor(core, elements, events) {
    this.core = core;
    this.events = events;  // { changed(), refused(index, codePoint), command(name) }
    this.controls = [];    // by entry-panel index: the input element, or null for a label frame
    this.items = [];       // the items each list shows now
    this.commandButtons = new Map();
    this.shownFocus = -1;
    this.build(elements);
  }

  build({ client, entry, commands, counterPanel, counter }) {
    const { controls, commands: commandSpecs, layout } = this.core.catalogue;
    place(client, layout.client);
    place(entry, layout.entryPanel);
    place(commands, layout.commandPanel);
    place(counterPanel, layout.counterPanel);
    place(counter, layout.counterLabel);
    place(counterPanel.querySelector('.counter-caption-panel'), layout.counterCaptionPanel);
    this.counter = counter;

    // Label frames first, then the input controls in tab order: the browser's tab order is the
    // document's, so it is the window's.
    controls.forEach((spec, index) => {
      if (spec.kind !== 'frame') {
        return;
      }
      const frame = document.createElement('div');
      frame.className = 'frame';
      frame.setAttribute('aria-hidden', 'true');
      place(frame, spec.rect);
      for (const label of spec.labels) {
        const span = document.createElement('span');
        span.textContent = label.caption;
        span.style.left = `${label.rect.left}px`;
        span.style.top = `${label.rect.top}px`;
        if (label.rect.width) {
          span.style.width = `${label.rect.width}px`;
        }
        frame.append(span);
      }
      entry.append(frame);
      this.controls[index] = null;
    });
    const inputs = controls.map((spec, index) => ({ spec, index })).filter(({ spec }) => spec.kind !== 'frame');
    inputs.sort((a, b) => a.spec.tab - b.spec.tab);
    const languagesOrder = 2 * controls.find((c) => c.name === 'edit7').tab + 1;
    for (const { spec, index } of inputs) {
      const cell = this.createControl(spec, index);
      place(cell, spec.rect);
      // On a phone the language chooser follows the language field it fills.
      const beside = spec.name === 'Button2' || spec.name === 'CheckListBox1';
      cell.style.setProperty('--order', beside ? languagesOrder : 2 * spec.tab);
      entry.append(cell);
    }

    const sorted = commandSpecs.map((spec) => spec).sort((a, b) => a.tab - b.tab);
    for (const spec of sorted) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = spec.name;
      button.textContent = spec.caption;
      place(button, { left: layout.commandLeft, top: spec.top, width: layout.commandWidth, height: layout.commandHeight });
      button.addEventListener('click', () => this.events.command(spec.name));
      commands.append(button);
      this.commandButtons.set(spec.name, button);
    }
  }

  createControl(spec, index) {
    const cell = document.createElement('div');
    cell.className = 'field';
    cell.dataset.index = index;
    const id = `c-${spec.name}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = spec.accessibleName;
    let control;
    const keepSelection = () => { this.selectionBefore = [control.selectionStart, control.selectionEnd]; };
    switch (spec.kind) {
      case 'text':
        control = document.createElement('input');
        control.type = 'text';
        control.spellcheck = false;
        control.addEventListener('beforeinput', keepSelection);
        control.addEventListener('input', () => this.edited(index));
        break;
      case 'memo':
        control = document.createElement('textarea');
        control.spellcheck = false;
        control.addEventListener('beforeinput', keepSelection);
        control.addEventListener('input', () => this.edited(index));
        // The counter follows key and mouse releases in the memo, as in the window.
        control.addEventListener('keyup', () => this.memoReleased());
        control.addEventListener('pointerup', () => this.memoReleased());
        break;
      case 'list':
        control = document.createElement('select');
        control.addEventListener('change', () => {
          this.core.choose(index, control.selectedIndex - 1);
          this.render();
          this.events.changed();
        });
        break;
      case 'checklist':
        return this.createChecklist(spec, index, cell, id);
      case 'button':
        control = document.createElement('button');
        control.type = 'button';
        control.addEventListener('click', () => {
          this.core.chooseLanguages();
          this.render();
          this.events.changed();
        });
        cell.append(control);
        control.id = id;
        this.controls[index] = control;
        return cell;
      default:
        throw new Error(`unknown kind ${spec.kind}`);
    }
    control.id = id;
    control.name = spec.name;
    cell.append(label, control);
    this.controls[index] = control;
    return cell;
  }

  createChecklist(spec, index, cell, id) {
    cell.classList.add('checklist-field');
    const group = document.createElement('fieldset');
    group.className = 'checklist';
    group.id = id;
    const legend = document.createElement('legend');
    legend.textContent = spec.accessibleName;
    group.append(legend);
    this.core.items(index).forEach((item, i) => {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.addEventListener('change', () => {
        this.core.check(i, box.checked);
        this.events.changed();
      });
      label.append(box, item);
      group.append(label);
    });
    cell.append(group);
    this.controls[index] = group;
    return cell;
  }

  // The person's text into the model; a character the code page cannot hold is refused as the window
  // refuses it: the field keeps what it held, and a notice says why.
  edited(index) {
    const control = this.controls[index];
    const refused = this.core.editText(index, control.value);
    if (refused !== null) {
      control.value = this.core.text(index);
      const [start, end] = this.selectionBefore ?? [control.value.length, control.value.length];
      control.setSelectionRange(start, end);
      this.events.refused(index, refused);
    }
    // The control shows what the model now holds: it is not read back (a memo may hold megabytes).
    this.render(refused === null ? index : -1);
    this.events.changed();
  }

  memoReleased() {
    this.core.memoKeyOrMouseUp();
    this.renderWindow();
  }

  // Shows what changed in the model; `edited` is a control the person has just edited, which shows its
  // text already.
  render(edited = -1) {
    for (const index of this.core.changedControls()) {
      if (index !== edited) {
        this.renderControl(index);
      }
    }
    if (this.core.windowChanged()) {
      this.renderWindow();
    }
  }

  renderAll() {
    this.core.catalogue.controls.forEach((_, index) => this.renderControl(index));
    this.renderWindow();
  }

  renderControl(index) {
    const control = this.controls[index];
    if (!control) {
      return;
    }
    const kind = this.core.catalogue.controls[index].kind;
    const core = this.core;
    if (kind === 'text' || kind === 'memo') {
      const text = core.text(index);
      if (control.value !== text) {
        control.value = text;
      }
    } else if (kind === 'list') {
      const items = core.items(index);
      if (JSON.stringify(items) !== JSON.stringify(this.items[index])) {
        this.items[index] = items;
        const options = [new Option('', '-1')];
        options[0].disabled = true;
        options[0].hidden = true;
        for (const item of items) {
          options.push(new Option(item, String(options.length - 1)));
        }
        control.replaceChildren(...options);
      }
      control.selectedIndex = core.itemIndex(index) + 1;
    } else if (kind === 'checklist') {
      control.querySelectorAll('input').forEach((box, i) => { box.checked = core.checked(index, i); });
    } else if (kind === 'button') {
      control.textContent = core.text(index);
    }
    this.applyColour(index, core.colour(index));
    control.disabled = !core.enabled(index);
    control.parentElement.hidden = !core.visible(index);
  }

  applyColour(index, colour) {
    const control = this.controls[index];
    if (control && control.localName !== 'button') {
      control.style.backgroundColor = cssColour(colour);
    }
  }

  // The colours of every entry control while a box is open.
  applyColours(colours) {
    colours.forEach((colour, index) => this.applyColour(index, colour));
  }

  renderWindow() {
    const core = this.core;
    const caption = core.caption();
    document.getElementById('caption').textContent = caption;
    document.title = caption;
    this.commandButtons.get('btnCheck').textContent = core.checkButtonCaption();
    this.commandButtons.get('BtnPrintPriview').disabled = !core.printPreviewEnabled();
    this.counter.textContent = core.counterText();
    this.counter.style.color = cssColour(core.counterColour());
  }

  // Moves the input focus where the model has it.
  focusModel() {
    const control = this.controls[this.core.focus()];
    if (control && !control.disabled) {
      control.focus();
    }
  }

  fieldElement(index) {
    return this.controls[index]?.parentElement ?? null;
  }
}
