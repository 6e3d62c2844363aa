// The page in Debian's chromium, headless, against the native core: each check message under its field,
// the full-width digit questions, the counter, the exported bytes and name, imported files, the phone
// layout and the draft after the page was closed.
// Usage: node page.test.mjs SITE_FOLDER REFERENCE_PROGRAM DATA_FILE_FOLDER TEST_NAME

import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { bytesFromHex, hexFromBytes, loadSite } from './harness.mjs';
import { serve } from './serve.mjs';

const [site, referenceProgram, dataFolder, testName] = process.argv.slice(2);
const reference = JSON.parse(execFileSync(referenceProgram, [dataFolder], { maxBuffer: 1 << 28 }).toString());
const { Core, module } = await loadSite(site);
const catalogue = new Core(module).catalogue;
const controls = catalogue.controls;
const selectorOf = (index) => `#c-${controls[index].name}`;
const pink = 'rgb(255, 182, 193)';
const yellow = 'rgb(255, 255, 0)';

let failures = 0;
function expectEqual(what, actual, expected) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) {
    failures++;
    console.error(`${what}:\n  page:   ${a.slice(0, 500)}\n  native: ${e.slice(0, 500)}`);
  }
}
function expect(what, condition) {
  if (!condition) {
    failures++;
    console.error(what);
  }
}

const server = await serve(site);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

async function openPage(context, { time } = {}) {
  const page = await context.newPage();
  page.on('pageerror', (error) => { failures++; console.error(`page error: ${error.message}`); });
  if (time) {
    await page.clock.setFixedTime(time);
  }
  await page.goto(server.url);
  // Ready, or asking whether to restore a draft.
  await page.waitForSelector('html[data-ready=true], .overlay .box');
  return page;
}

// Answers the boxes of the command under way in order (No once the answers run out) until it ends;
// each box as the person sees it: kind, text, the field it is under, that field's colour meanwhile.
async function answerBoxes(page, answers = []) {
  const boxes = [];
  let next = 0;
  for (;;) {
    const box = page.locator('.overlay .box');
    if (await box.count() > 0) {
      const shown = await box.evaluate((element) => {
        const icon = element.querySelector('.box-icon');
        const kind = !icon ? 0 : icon.classList.contains('warning') ? 1 : icon.classList.contains('error') ? 2 : 3;
        const r = element.getBoundingClientRect();
        return { kind, text: element.querySelector('.box-text').textContent, left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const field = await page.evaluate(({ shown, selectors }) => {
        // The field the box speaks of; the box sits at its bottom-left corner, or above it where the
        // viewport ends, kept inside the viewport's width.
        const index = Number(document.querySelector('.overlay .box').dataset.field);
        const selector = selectors[index];
        if (!selector) {
          const centred = Math.abs(shown.left + shown.width / 2 - document.documentElement.clientWidth / 2) < 1;
          return { index: centred ? -1 : -2, colour: null };
        }
        const r = document.querySelector(selector).parentElement.getBoundingClientRect();
        const left = Math.max(8, Math.min(r.left, document.documentElement.clientWidth - shown.width - 8));
        const placed = Math.abs(shown.left - left) < 1 &&
          (Math.abs(shown.top - r.bottom) < 1 || Math.abs(shown.top + shown.height - r.top) < 1);
        return { index: placed ? index : -3, colour: getComputedStyle(document.querySelector(selector)).backgroundColor };
      }, { shown, selectors: Object.fromEntries(controls.map((c, i) => [i, selectorOf(i)])) });
      boxes.push({ kind: shown.kind, text: shown.text, field: field.index, colour: field.colour });
      const yes = shown.kind !== 3 || (answers[next++] ?? false);
      await page.locator('.overlay .box button').nth(yes ? 0 : 1).click();
      continue;
    }
    if (await page.evaluate(() => document.documentElement.dataset.busy !== 'true')) {
      return boxes;
    }
    await page.waitForTimeout(10);
  }
}

function expectedBoxes(list) {
  return list.map(({ kind, text, field }) => ({ kind, text: text.replace(/\r\n?/g, '\n'), field }));
}

async function domValues(page) {
  return page.evaluate((specs) => {
    const texts = [];
    const choices = [];
    specs.forEach(([index, kind, selector]) => {
      const element = document.querySelector(selector);
      if (kind === 'text') {
        texts.push([index, element.value]);
      } else if (kind === 'memo') {
        texts.push([index, element.value.replaceAll('\n', '\r\n')]);
      } else if (kind === 'list') {
        choices.push([index, element.selectedIndex - 1]);
      }
    });
    return { texts, choices, caption: document.getElementById('caption').textContent };
  }, controls.map((c, i) => [i, c.kind, selectorOf(i)]));
}

async function importFile(page, name, bytes) {
  await page.setInputFiles('#picker', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
  await page.waitForFunction(() => document.documentElement.dataset.busy !== undefined);
}

async function fillValues(page, values) {
  for (const [index, item] of values.choices) {
    if (item >= 0) {
      await page.locator(selectorOf(index)).selectOption({ index: item + 1 });
    }
  }
  for (const [index, text] of values.texts) {
    await page.locator(selectorOf(index)).fill(controls[index].kind === 'memo' ? text.replaceAll('\r\n', '\n') : text);
  }
}

// The words of a PDF's first page with their boxes in millimetres, as pdftotext -bbox gives them.
function pdfWords(file) {
  const xml = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-']).toString();
  const mm = (pt) => Number(pt) * 25.4 / 72;
  const words = [];
  for (const m of xml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
    words.push({ text: m[5].replace(/&amp;/g, '&').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"'),
                 left: mm(m[1]), top: mm(m[2]), right: mm(m[3]), bottom: mm(m[4]) });
  }
  return words;
}

// A PDF's first page as a grey image at `dpi`: { width, height, pixels }.
function pdfImage(file, dpi) {
  const pgm = execFileSync('pdftoppm', ['-r', String(dpi), '-gray', '-f', '1', '-l', '1', '-singlefile', file], { maxBuffer: 1 << 28 });
  const header = pgm.subarray(0, 64).toString('latin1').match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  return { width: Number(header[1]), height: Number(header[2]), pixels: pgm.subarray(header[0].length) };
}

// The first and last rows with ink of the text in a region (millimetres), leaving out rows that are a
// frame's line (ink across nearly the whole width): where the glyphs were printed.
function inkRows(image, dpi, region) {
  const px = (mm) => Math.round(mm * dpi / 25.4);
  const [x0, x1] = [px(region.left), px(region.right)];
  const [y0, y1] = [Math.max(0, px(region.top)), Math.min(image.height - 1, px(region.bottom))];
  let first = null;
  let last = null;
  for (let y = y0; y <= y1; y++) {
    let ink = 0;
    for (let x = x0; x <= x1; x++) {
      ink += image.pixels[y * image.width + x] < 128 ? 1 : 0;
    }
    if (ink > 0 && ink < 0.9 * (x1 - x0 + 1)) {
      first ??= y;
      last = y;
    }
  }
  return first === null ? null : { top: first * 25.4 / dpi, bottom: last * 25.4 / dpi };
}

// The first and last columns with ink in a region, leaving out a frame's line (ink down nearly the whole
// height).
function inkColumns(image, dpi, region) {
  const px = (mm) => Math.round(mm * dpi / 25.4);
  const [x0, x1] = [Math.max(0, px(region.left)), Math.min(image.width - 1, px(region.right))];
  const [y0, y1] = [px(region.top), px(region.bottom)];
  let first = null;
  let last = null;
  for (let x = x0; x <= x1; x++) {
    let ink = 0;
    for (let y = y0; y <= y1; y++) {
      ink += image.pixels[y * image.width + x] < 128 ? 1 : 0;
    }
    if (ink > 0 && ink < 0.9 * (y1 - y0 + 1)) {
      first ??= x;
      last = x;
    }
  }
  return first === null ? null : { left: first * 25.4 / dpi, right: last * 25.4 / dpi };
}

const tests = {
  // The printed page of the page's preview (Chromium's PDF) against the desktop program's PDF of the same
  // form: every word of text at the same place within 0.5 mm.
  async previewPrintsAsTheDesktop() {
    const folder = await mkdtemp(path.join(os.tmpdir(), 'qelvane-print-'));
    try {
      const files = [['example.si', await readFile(path.join(path.dirname(dataFolder), '..', '..', 'docs', 'example.si'))],
                     ['expert-locked.si', await readFile(path.join(dataFolder, 'expert-locked.si'))],
                     ...reference.printForms.map((hex, n) => [`print-${n}.si`, Buffer.from(bytesFromHex(hex))])];
      for (const [name, bytes] of files) {
        const dataFile = path.join(folder, name);
        await writeFile(dataFile, bytes);
        const desktopPdf = path.join(folder, `${name}.desktop.pdf`);
        const desktopCut = Number(execFileSync(process.env.QELVANE_DESKTOP_PDF, [dataFile, desktopPdf],
                                               { env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } }).toString());

        const context = await browser.newContext();
        const page = await openPage(context);
        await importFile(page, name, bytes);
        await answerBoxes(page);
        await page.locator('#BtnPrintPriview').click();
        await page.waitForSelector('#sheet svg');
        // The boxes whose text is cut off, as the desktop's preview counts them.
        const cut = await page.locator('#preview-status').evaluate((e) => (e.hidden ? '' : e.textContent));
        expectEqual(`${name}: the preview's word on cut boxes`, cut,
                    desktopCut > 0 ? `有 ${desktopCut} 个栏目内容超出方框，打印时将被截去` : '');
        const pagePdf = path.join(folder, `${name}.page.pdf`);
        await page.pdf({ path: pagePdf, preferCSSPageSize: true, printBackground: true });
        await context.close();

        const desktop = pdfWords(desktopPdf);
        const shown = pdfWords(pagePdf);
        // The words' boxes come from the faces' metrics, which the two PDFs state differently; where the
        // glyphs were printed vertically is read from the pictures of the pages.
        const dpi = 300;
        const desktopImage = pdfImage(desktopPdf, dpi);
        const shownImage = pdfImage(pagePdf, dpi);
        expect(`${name}: the desktop PDF holds text`, desktop.length > 40);
        const characters = (words) => [...words.map((w) => w.text).join('')].sort().join('');
        expectEqual(`${name}: the characters printed`, characters(shown), characters(desktop));
        let worst = 0;
        for (const word of desktop) {
          // The page's words on the same line within the desktop word's span: the same text, perhaps
          // broken into more words where the faces' spacing differs.
          const middle = (w) => (w.top + w.bottom) / 2;
          const parts = shown.filter((w) => Math.abs(middle(w) - middle(word)) < 2 && w.left > word.left - 1 && w.right < word.right + 1)
            .sort((a, b) => a.left - b.left);
          if (parts.map((w) => w.text).join('') !== word.text) {
            failures++;
            console.error(`${name}: "${word.text}" at ${word.left.toFixed(2)} mm is not in the page's print there`);
            continue;
          }
          // Where the glyphs' ink lies, in both directions, within the desktop word's line.
          const rows = { left: word.left + 0.2, right: word.right - 0.2, top: word.top - 1, bottom: word.bottom + 1 };
          const inkDesktop = inkRows(desktopImage, dpi, rows);
          const inkShown = inkRows(shownImage, dpi, rows);
          // Across the line's middle band only, where neither the line above nor the one below reaches.
          const band = (word.top + word.bottom) / 2;
          const columns = { left: word.left - 0.3, right: word.right + 0.3, top: band - 0.8, bottom: band + 0.8 };
          const spanDesktop = inkColumns(desktopImage, dpi, columns);
          const spanShown = inkColumns(shownImage, dpi, columns);
          const off = !inkDesktop || !inkShown || !spanDesktop || !spanShown ? 99 : Math.max(
            Math.abs(parts[0].left - word.left),
            Math.abs(inkShown.top - inkDesktop.top), Math.abs(inkShown.bottom - inkDesktop.bottom),
            Math.abs(spanShown.left - spanDesktop.left), Math.abs(spanShown.right - spanDesktop.right));
          worst = Math.max(worst, off);
          if (off > 0.5) {
            failures++;
            console.error(`${name}: "${word.text}" from ${word.left.toFixed(2)} mm, ink ${JSON.stringify(inkDesktop)} on the desktop; ` +
                          `from ${parts[0].left.toFixed(2)} mm, ink ${JSON.stringify(inkShown)} in the page's print`);
          }
        }
        console.log(`${name}: ${desktop.length} words, the farthest ${worst.toFixed(3)} mm from the desktop's`);
      }
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  },

  // Every check case whose inputs a text field can hold (it takes no line breaks).
  async checkMessagesAtTheirFields() {
    const context = await browser.newContext();
    const page = await openPage(context);
    for (const [n, c] of reference.checks.entries()) {
      if (c.edits.some(([index, text]) => controls[index].kind === 'text' && /[\r\n]/.test(text))) {
        continue;
      }
      await importFile(page, 'valid.si', bytesFromHex(reference.validForm.bytes));
      await answerBoxes(page);
      for (const [index, text] of c.edits) {
        await page.locator(selectorOf(index)).fill(controls[index].kind === 'memo' ? text.replaceAll('\r\n', '\n') : text);
      }
      await page.getByRole('button', { name: '内容检查', exact: true }).click();
      const boxes = await answerBoxes(page, c.answers);
      expectEqual(`check ${n} ${JSON.stringify(c.edits).slice(0, 60)} boxes`, boxes.map(({ kind, text, field }) => ({ kind, text, field })),
                  expectedBoxes(c.boxes));
      for (const box of boxes) {
        if (box.kind === 2) {
          expectEqual(`check ${n}: the field is pink while the error is open`, box.colour, pink);
        } else if (box.kind === 1 || (box.kind === 3 && box.field >= 0)) {
          expectEqual(`check ${n}: the field is yellow while the box is open`, box.colour, yellow);
        }
      }
      const values = await domValues(page);
      expectEqual(`check ${n} values`, { texts: values.texts, choices: values.choices }, { texts: c.texts, choices: c.choices });
      const caption = await page.locator('#btnCheck').textContent();
      expectEqual(`check ${n} lock`, caption, c.locked ? '界面解锁' : '内容检查');
      if (!c.locked && c.boxes.some((b) => b.field >= 0)) {
        expectEqual(`check ${n} focus`, await page.evaluate(() => document.activeElement.id), selectorOf(c.focus).slice(1));
      }
      if (c.locked) {
        expect(`check ${n}: a locked form's fields take no input`, await page.locator(selectorOf(1)).isDisabled());
        await page.getByRole('button', { name: '界面解锁', exact: true }).click();
        expect(`check ${n}: unlocked again`, await page.locator(selectorOf(1)).isEnabled());
      }
    }
  },

  // The counter after a key release in the memo, for texts of every class of character.
  async counterForEveryCharacterClass() {
    const context = await browser.newContext();
    const page = await openPage(context);
    const memo = page.getByLabel(controls[53].accessibleName, { exact: true });
    for (const [n, c] of reference.counts.entries()) {
      if (n % 4 !== 0) {
        continue;
      }
      await memo.fill(c.text.replaceAll('\r\n', '\n'));
      await memo.press('Shift');
      const shown = await page.locator('#counter').evaluate((e) => [e.textContent, getComputedStyle(e).color]);
      expectEqual(`count ${n}`, shown, [String(c.count), c.count > 300 ? 'rgb(255, 0, 0)' : 'rgb(0, 0, 0)']);
    }
  },

  // Exported bytes and the file name are the desktop program's for the same form at the same time.
  async exportedBytesEqualTheNativeWriter() {
    for (const [n, c] of reference.exports.slice(0, 12).entries()) {
      const context = await browser.newContext({ acceptDownloads: true });
      const [hour, minute, second] = c.time;
      const page = await openPage(context, { time: new Date(2026, 0, 2, hour, minute, second) });
      await fillValues(page, c);
      // The name the page offers; the browser may change characters its file system forbids.
      await page.evaluate(() => {
        const click = HTMLAnchorElement.prototype.click;
        HTMLAnchorElement.prototype.click = function offered() {
          document.documentElement.dataset.offered = this.download;
          return click.call(this);
        };
      });
      const downloaded = page.waitForEvent('download');
      await page.getByRole('button', { name: '导出数据', exact: true }).click();
      const download = await downloaded;
      const boxes = await answerBoxes(page);
      const bytes = await readFile(await download.path());
      const offered = await page.evaluate(() => document.documentElement.dataset.offered);
      expectEqual(`export ${n} file`, { name: offered, bytes: hexFromBytes(bytes) },
                  { name: c.files[0].name, bytes: c.files[0].bytes });
      expectEqual(`export ${n} boxes`, boxes.map(({ kind, text, field }) => ({ kind, text, field })), expectedBoxes(c.boxes));
      await context.close();
    }
  },

  // Imported files (the data file tests' and random ones, some damaged) fill the same values.
  async importedFilesFillTheSameValues() {
    for (const [n, c] of reference.imports.entries()) {
      const context = await browser.newContext();
      const page = await openPage(context);
      await importFile(page, c.name, bytesFromHex(c.bytes));
      const boxes = await answerBoxes(page);
      expectEqual(`import ${n} (${c.name}) boxes`, boxes.map(({ kind, text, field }) => ({ kind, text, field })), expectedBoxes(c.boxes));
      expectEqual(`import ${n} (${c.name}) values`, await domValues(page),
                  { texts: c.texts, choices: c.choices, caption: c.caption });
      expectEqual(`import ${n} lock`, await page.locator('#btnCheck').textContent(), c.locked ? '界面解锁' : '内容检查');
      await context.close();
    }
  },

  // Once loaded, the page works without its server; and at no time does it send anything: every request
  // it makes is a GET of one of its own files.
  async worksOfflineAndSendsNothing() {
    const context = await browser.newContext({ acceptDownloads: true });
    const requests = [];
    context.on('request', (r) => requests.push(`${r.method()} ${r.url()}`));
    const page = await openPage(context);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.getByLabel('姓 名', { exact: true }).fill('王五');
    await page.getByRole('button', { name: '内容检查', exact: true }).click();
    await answerBoxes(page);
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: '导出数据', exact: true }).click();
    await downloaded;
    await answerBoxes(page);
    const elsewhere = requests.filter((r) => !r.startsWith(`GET ${server.url}`) && !r.startsWith('GET blob:'));
    expectEqual('requests that are not the page\'s own files', elsewhere, []);

    await context.setOffline(true);
    await page.reload();
    await page.waitForSelector('html[data-ready=true], .overlay .box');
    const box = page.locator('.overlay .box');
    if (await box.count() > 0) {
      await box.getByRole('button', { name: '否(N)' }).click();
      await page.waitForSelector('html[data-ready=true]');
    }
    expectEqual('offline: the form is there', await page.getByLabel('受教育情况 第1行 时间', { exact: true }).inputValue(), 'XXXX年至XXXX年');
    await page.getByRole('button', { name: '内容检查', exact: true }).click();
    const boxes = await answerBoxes(page);
    expectEqual('offline: the check runs', boxes.map((b) => b.text), ['发现未填写项目！']);
    await context.close();
  },

  // A character the code page cannot hold is refused where it is typed, with the window's notice under
  // the field; the language chooser writes the ticked languages into its field.
  async refusesWhatTheCodePageCannotHold() {
    const context = await browser.newContext();
    const page = await openPage(context);
    const name = page.getByLabel('姓 名', { exact: true });
    await name.fill('张三');
    for (const [codePoint, notice] of reference.refusals) {
      await name.press('End');
      await page.keyboard.insertText(String.fromCodePoint(codePoint));
      expectEqual(`U+${codePoint.toString(16)}: the field keeps its text`, await name.inputValue(), '张三');
      expectEqual(`U+${codePoint.toString(16)}: the notice`, await page.locator('.notice').textContent(), notice);
      const [field, shown] = await Promise.all([name.boundingBox(), page.locator('.notice').boundingBox()]);
      expect(`U+${codePoint.toString(16)}: the notice is under the field`, Math.abs(shown.y - (field.y + field.height)) < 4);
    }
    await page.keyboard.insertText('四');
    expectEqual('an acceptable character is taken', await name.inputValue(), '张三四');

    const chooser = page.getByRole('button', { name: '选择', exact: true });
    await chooser.click();
    await page.getByRole('checkbox', { name: '英语' }).check();
    await page.getByRole('checkbox', { name: '日语' }).check();
    await page.getByRole('button', { name: '确定', exact: true }).click();
    expectEqual('the languages', await page.locator(selectorOf(21)).inputValue(), '英语、日语');
    expect('the list is hidden again', !(await page.getByRole('checkbox', { name: '英语' }).isVisible()));
    await context.close();
  },

  // A file dropped on the page is imported; "新建数据" empties the form only after Yes; "技术支持" shows
  // its message centred.
  async dropNewDataAndSupport() {
    const context = await browser.newContext();
    const page = await openPage(context);
    const example = await readFile(path.join(path.dirname(dataFolder), '..', '..', 'docs', 'example.si'));
    const transfer = await page.evaluateHandle((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'dropped.si'));
      return data;
    }, [...example]);
    await page.dispatchEvent('#c-Memo1', 'dragover', { dataTransfer: transfer });
    await page.dispatchEvent('#c-Memo1', 'drop', { dataTransfer: transfer });
    await page.waitForFunction(() => document.documentElement.dataset.busy === 'false');
    expectEqual('the dropped file is read', await page.locator('#caption').textContent(), 'Qelvane dropped.si');
    expectEqual('its name', await page.locator(selectorOf(1)).inputValue(), '李明');
    // What other modules of the page use: the data file's bytes now, and a command of their own.
    const bytes = await page.evaluate(async () => Array.from((await (await import('./app.js')).currentDataFile()).bytes));
    expectEqual('the data file the form holds is the file read', hexFromBytes(bytes), hexFromBytes(example));
    await page.evaluate(async () => {
      (await import('./app.js')).addCommand('提交', () => { document.documentElement.dataset.pressed = 'true'; });
    });
    await page.getByRole('button', { name: '提交', exact: true }).click();
    expectEqual('an added command runs', await page.evaluate(() => document.documentElement.dataset.pressed), 'true');

    await page.getByRole('button', { name: '新建数据', exact: true }).click();
    expectEqual('the question', (await answerBoxes(page, [false])).map((b) => [b.text, b.field]), [['确定清空数据吗？', -1]]);
    expectEqual('No keeps the form', await page.locator(selectorOf(1)).inputValue(), '李明');
    await page.getByRole('button', { name: '新建数据', exact: true }).click();
    await answerBoxes(page, [true]);
    expectEqual('Yes empties it', await page.locator(selectorOf(1)).inputValue(), '');
    expectEqual('the sample text is back', await page.locator(selectorOf(5)).inputValue(), 'XXXX年XX月');
    expectEqual('unlocked', await page.locator('#btnCheck').textContent(), '内容检查');
    expectEqual('the caption', await page.locator('#caption').textContent(), 'Qelvane');

    await page.getByRole('button', { name: '技术支持', exact: true }).click();
    const [about] = await answerBoxes(page);
    expect(`the support message: ${about?.text}`, about && about.field === -1 && about.text.startsWith('技术支持：'));
    await context.close();
  },

  // Tab visits the controls in the window's tab order, passing over the hidden language list and, in the
  // locked mode, over every entry control.
  async tabOrderAsTheWindow() {
    const context = await browser.newContext();
    const page = await openPage(context);
    const visit = async (count) => {
      const seen = [];
      for (let i = 0; i < count; i++) {
        seen.push(await page.evaluate(() => document.activeElement.id));
        await page.keyboard.press('Tab');
      }
      return seen;
    };
    const entry = controls.map((c, i) => ({ ...c, i })).filter((c) => c.kind !== 'frame' && c.name !== 'CheckListBox1')
      .sort((a, b) => a.tab - b.tab).map((c) => selectorOf(c.i).slice(1));
    const commands = catalogue.commands.filter((c) => c.name !== 'BtnPrintPriview').sort((a, b) => a.tab - b.tab).map((c) => c.name);
    expectEqual('the first control has the focus', await page.evaluate(() => document.activeElement.id), entry[0]);
    expectEqual('unlocked', await visit(entry.length + commands.length), [...entry, ...commands]);

    await importFile(page, 'locked.si', await readFile(path.join(dataFolder, 'expert-locked.si')));
    await answerBoxes(page);
    await page.locator('#btnImport').focus();
    const locked = catalogue.commands.slice().sort((a, b) => a.tab - b.tab).map((c) => c.name);
    expectEqual('locked: only the commands', await visit(locked.length), locked);
    await context.close();
  },

  // At 360 × 740 every control lies within the viewport's width, and nothing scrolls sideways.
  async phoneLayoutFitsTheWidth() {
    const context = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
    const page = await openPage(context);
    await page.getByRole('button', { name: '选择', exact: true }).click();
    const outside = await page.evaluate(() => {
      const out = [];
      for (const element of document.querySelectorAll('input, select, textarea, button, label, .checklist')) {
        const r = element.getBoundingClientRect();
        if (r.width > 0 && (r.left < 0 || r.right > document.documentElement.clientWidth + 0.5)) {
          out.push(`${element.id || element.textContent} ${r.left}..${r.right}`);
        }
      }
      return { out, scroll: document.documentElement.scrollWidth, width: document.documentElement.clientWidth };
    });
    expectEqual('controls outside the width', outside.out, []);
    expect(`the page scrolls sideways (${outside.scroll} > ${outside.width})`, outside.scroll <= outside.width);
    expectEqual('the viewport', outside.width, 360);
  },

  // The draft is there after the page was closed, offered once by the next page, and not while its
  // page is still open.
  async draftRestoredAfterClosing() {
    const context = await browser.newContext();
    const first = await openPage(context);
    await first.getByLabel('姓 名', { exact: true }).fill('李四');
    await first.getByLabel('受教育情况 第1行 时间', { exact: true }).fill('1990年至1994年');
    await first.locator(selectorOf(3)).selectOption({ index: 2 });
    await first.waitForTimeout(1500);
    await first.close();

    const second = await openPage(context);
    const box = second.locator('.overlay .box');
    await box.waitFor();
    expectEqual('the question', await box.locator('.box-text').textContent(), '上次程序未正常退出，是否恢复当时填写的内容？');
    await box.getByRole('button', { name: '是(Y)' }).click();
    expectEqual('restored name', await second.getByLabel('姓 名', { exact: true }).inputValue(), '李四');
    expectEqual('restored period', await second.getByLabel('受教育情况 第1行 时间', { exact: true }).inputValue(), '1990年至1994年');
    expectEqual('restored choice', await second.locator(selectorOf(3)).evaluate((e) => e.selectedIndex), 2);

    // Its draft belongs to the open page: a third page asks nothing.
    const third = await openPage(context);
    await third.waitForTimeout(300);
    expectEqual('no question while the draft\'s page is open', await third.locator('.overlay .box').count(), 0);
    await context.close();
  },
};

try {
  if (!tests[testName]) {
    throw new Error(`no test ${testName}; there are: ${Object.keys(tests).join(', ')}`);
  }
  await tests[testName]();
} finally {
  await browser.close();
  await server.close();
}
console.log(`${testName}: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
