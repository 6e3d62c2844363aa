// The page in Debian's chromium, headless, served from loopback: load until the form takes input, against
// a blank page from the same server; the size of what is downloaded, gzipped; and a key in a 1 MB memo
// until the counter is painted anew, against the same key in a bare text area with a counter of its own.
// Prints "name<TAB>value<TAB>unit" lines. Usage: node page.mjs SITE_FOLDER WORKLOADS_JSON

import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { chromium } from '../../web/tests/node_modules/playwright-core/index.mjs';
import { serve } from '../../web/tests/serve.mjs';

const [site, workloadsFile] = process.argv.slice(2);
const workloads = JSON.parse(readFileSync(workloadsFile, 'utf8'));
const memo = `${workloads.memoLine}\n`.repeat(workloads.memoLines);
const loads = 9;
const keys = 21;

const blank = '<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>blank</title><script src="mark.js"></script></html>';
const bare = `<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>bare</title>
<textarea id="memo" style="width:588px;height:176px"></textarea><output id="counter"></output>
<script src="bare.js"></script></html>`;
const server = await serve(site, {
  '/blank.html': blank,
  '/mark.js': 'performance.mark("qelvane-interactive");',
  '/bare.html': bare,
  '/bare.js': 'const m = document.getElementById("memo"); const c = document.getElementById("counter");' +
              'm.addEventListener("keyup", () => { c.textContent = String(m.value.length); });' +
              'performance.mark("qelvane-interactive");',
});
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];

// Navigation start to the mark the page sets once the form takes input, in a fresh browser profile.
async function loadTime(url) {
  const times = [];
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByName('qelvane-interactive').length > 0);
    times.push(await page.evaluate(() => performance.getEntriesByName('qelvane-interactive')[0].startTime));
    await context.close();
  }
  return median(times);
}

// From a key's keydown to the first frame after the counter changed.
async function keyTime(url, memoSelector) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('qelvane-interactive').length > 0);
  const area = page.locator(memoSelector);
  // The text put in as a paste would put it (typing a megabyte takes the driver too long).
  await area.evaluate((element, text) => {
    element.focus();
    element.value = text;
    element.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste' }));
    element.setSelectionRange(text.length, text.length);
  }, memo);
  await page.evaluate((selector) => {
    const counter = document.getElementById('counter');
    window.keyTimes = [];
    let down = 0;
    document.querySelector(selector).addEventListener('keydown', (event) => { down = event.timeStamp; }, true);
    new MutationObserver(() => {
      requestAnimationFrame(() => window.keyTimes.push(performance.now() - down));
    }).observe(counter, { childList: true, characterData: true, subtree: true });
  }, memoSelector);
  for (let i = 0; i < keys; i++) {
    await area.press('a');
    await page.waitForFunction((n) => window.keyTimes.length >= n, i + 1);
    await page.waitForTimeout(30);
  }
  const times = await page.evaluate(() => window.keyTimes);
  await context.close();
  return median(times);
}

try {
  const page = await loadTime(server.url);
  const blankPage = await loadTime(`${server.url}blank.html`);
  let all = 0;
  let core = 0;
  for (const name of readdirSync(site)) {
    const size = gzipSync(readFileSync(path.join(site, name)), { level: 9 }).length;
    all += size;
    core += name.startsWith('qelvane-core.') ? size : 0;
  }
  const key = await keyTime(server.url, '#c-Memo1');
  const bareKey = await keyTime(`${server.url}bare.html`, '#memo');
  console.log(`web_page_load\t${page.toFixed(1)}\tms\nweb_blank_page_load\t${blankPage.toFixed(1)}\tms`);
  console.log(`web_page_gzip\t${(all / 1024).toFixed(1)}\tKiB\nweb_core_gzip\t${(core / 1024).toFixed(1)}\tKiB`);
  console.log(`web_key_in_1MB_memo\t${key.toFixed(2)}\tms\nweb_key_in_bare_1MB_textarea\t${bareKey.toFixed(2)}\tms`);
} finally {
  await browser.close();
  await server.close();
}
