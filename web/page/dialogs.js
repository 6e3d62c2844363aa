// The boxes of the window as modal dialogs on the page: a plain box (OK, centred), warning and error
// boxes placed under the field they speak of, and Yes/No questions (Yes the default; Esc counts as No).

import { BoxKind } from './core.js';

const icons = { [BoxKind.warning]: ['warning', '!'], [BoxKind.error]: ['error', '×'], [BoxKind.question]: ['question', '?'] };

export class Dialogs {
  constructor(title, inertElements) {
    this.title = title;
    this.inert = inertElements;
  }

  // Shows a box and resolves when it is closed: true for Yes (or OK), false for No.
  show({ kind, text, anchor, field = -1 }) {
    return new Promise((resolve) => {
      const returnFocus = document.activeElement;
      const overlay = document.createElement('div');
      overlay.className = 'overlay';
      const box = document.createElement('div');
      box.className = 'box';
      box.setAttribute('role', kind === BoxKind.question ? 'alertdialog' : kind === BoxKind.message ? 'dialog' : 'alertdialog');
      box.setAttribute('aria-modal', 'true');
      box.dataset.field = field;
      const titleId = `box-title-${Date.now()}`;
      const textId = `${titleId}-text`;
      box.setAttribute('aria-labelledby', titleId);
      box.setAttribute('aria-describedby', textId);
      const heading = document.createElement('h2');
      heading.className = 'box-title';
      heading.id = titleId;
      heading.textContent = this.title;
      const body = document.createElement('div');
      body.className = 'box-body';
      if (icons[kind]) {
        const icon = document.createElement('span');
        icon.className = `box-icon ${icons[kind][0]}`;
        icon.setAttribute('aria-hidden', 'true');
        icon.textContent = icons[kind][1];
        body.append(icon);
      }
      const message = document.createElement('p');
      message.className = 'box-text';
      message.id = textId;
      message.style.margin = '0';
      // A CR in a box's text starts a new line.
      message.textContent = text.replace(/\r\n?/g, '\n');
      body.append(message);
      const buttons = document.createElement('div');
      buttons.className = 'box-buttons';
      const close = (answer) => {
        overlay.remove();
        this.inert.forEach((element) => { element.inert = false; });
        if (returnFocus && returnFocus.focus) {
          returnFocus.focus();
        }
        resolve(answer);
      };
      const button = (caption, answer) => {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = caption;
        b.addEventListener('click', () => close(answer));
        buttons.append(b);
        return b;
      };
      const first = kind === BoxKind.question ? button('是(Y)', true) : button('确定', true);
      if (kind === BoxKind.question) {
        button('否(N)', false);
      }
      box.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          close(kind !== BoxKind.question);
        } else if (kind === BoxKind.question && (event.key === 'y' || event.key === 'Y')) {
          close(true);
        } else if (kind === BoxKind.question && (event.key === 'n' || event.key === 'N')) {
          close(false);
        } else if (event.key === 'Tab') {
          // The focus stays inside the box.
          const all = [...buttons.querySelectorAll('button')];
          const at = all.indexOf(document.activeElement);
          event.preventDefault();
          all[(at + (event.shiftKey ? all.length - 1 : 1)) % all.length].focus();
        }
      });
      box.append(heading, body, buttons);
      overlay.append(box);
      document.body.append(overlay);
      this.inert.forEach((element) => { element.inert = true; });
      this.position(box, anchor);
      first.focus();
    });
  }

  // Under the anchor's bottom-left corner, kept inside the viewport; centred without an anchor.
  position(box, anchor) {
    const width = box.offsetWidth;
    const height = box.offsetHeight;
    const viewWidth = document.documentElement.clientWidth;
    const viewHeight = window.innerHeight;
    let left = (viewWidth - width) / 2;
    let top = (viewHeight - height) / 2;
    if (anchor) {
      const r = anchor.getBoundingClientRect();
      left = r.left;
      top = r.bottom;
      if (top + height > viewHeight) {
        top = Math.max(0, r.top - height);
      }
    }
    box.style.left = `${Math.max(8, Math.min(left, viewWidth - width - 8))}px`;
    box.style.top = `${Math.max(8, top)}px`;
  }
}

// A short notice under a field that goes by itself, as the window's tooltip.
export function showNotice(anchor, text) {
  document.querySelectorAll('.notice').forEach((old) => old.remove());
  const notice = document.createElement('div');
  notice.className = 'notice';
  notice.setAttribute('role', 'alert');
  notice.textContent = text;
  document.body.append(notice);
  const r = anchor.getBoundingClientRect();
  const width = notice.offsetWidth;
  const viewWidth = document.documentElement.clientWidth;
  notice.style.left = `${Math.max(8, Math.min(r.left + window.scrollX, viewWidth - width - 8 + window.scrollX))}px`;
  notice.style.top = `${r.bottom + window.scrollY + 2}px`;
  setTimeout(() => notice.remove(), 5000);
}
