// End to end in Debian's chromium: the page served by the panel's intake server under an invitation, a
// form submitted with a fault, the receipt with the fault, the fault mended and the form submitted again,
// the receipt without faults; the newest submission is the one in `qelvane-panel table`.
// Usage: node submit.test.mjs SITE_FOLDER SERVER_PROGRAM PANEL_PROGRAM EXAMPLE_DATA_FILE

import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [site, serverProgram, panelProgram, example] = process.argv.slice(2);
let failures = 0;
function expect(what, condition) {
  if (!condition) {
    failures++;
    console.error(what);
  }
}

const work = await mkdtemp(path.join(os.tmpdir(), 'qelvane-submit-'));
const store = path.join(work, 'panel.sqlite');
const made = execFileSync(panelProgram, ['invite', '--db', store, '2027年度评审']).toString();
const code = /代码：([a-z2-7]{26})/.exec(made)[1];
const server = spawn(serverProgram, ['--db', store, '--web', site, '--listen', '127.0.0.1:0', '--metrics', '127.0.0.1:0'],
                     { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
let log = '';
const port = await new Promise((resolve, reject) => {
  server.stderr.on('data', (chunk) => {
    log += chunk;
    const m = /在 127\.0\.0\.1:(\d+) 收件/.exec(log);
    if (m) {
      resolve(Number(m[1]));
    }
  });
  server.on('exit', () => reject(new Error(`the server ended: ${log}`)));
});

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => { failures++; console.error(`page error: ${error.message}`); });
  await page.goto(`http://127.0.0.1:${port}/p/${code}/`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  await page.setInputFiles('#picker', { name: 'example.si', mimeType: 'application/octet-stream',
                                        buffer: await readFile(example) });
  await page.waitForFunction(() => document.documentElement.dataset.busy !== undefined);
  // The first education's time, with full-width digits, which the check finds.
  const time = page.locator('#c-edit9');
  // The example is a locked form: unlocked to be edited, as in the window.
  if (await time.isDisabled()) {
    await page.getByRole('button', { name: '界面解锁', exact: true }).click();
  }
  const good = await time.inputValue();
  await time.fill('１９９０年至１９９４年');
  const submit = page.getByRole('button', { name: '提交', exact: true });
  await submit.click();
  const receipt = page.getByRole('status', { name: '提交结果' });
  await receipt.getByText('回执号').waitFor();
  const first = await receipt.innerText();
  expect(`the first receipt names the fault: ${first}`, first.includes('内容检查发现 1 处问题') && first.includes('全角数字'));
  await time.fill(good);
  await submit.click();
  await receipt.getByText('已提交，内容检查通过。').waitFor();
  const second = await receipt.innerText();
  expect(`the second receipt has no fault: ${second}`, !second.includes('处问题'));
  // The receipt's own page, as the link opens it.
  await receipt.getByRole('link', { name: '查看回执和推荐表（PDF）' }).click();
  await page.getByRole('heading', { name: '提交回执' }).waitFor();
  expect('the receipt page says it passed', (await page.content()).includes('通过：内容检查没有发现问题。'));

  const table = path.join(work, 'table.csv');
  execFileSync(panelProgram, ['table', '--db', store, '-o', table]);
  // One row of the expert (the memo's lines are lines of its cell), the newest: the one that passed.
  const rows = (await readFile(table, 'utf8')).split('\n').filter((line) => line.startsWith('李明,'));
  expect(`one row of the expert in the table: ${rows.length}`, rows.length === 1);
  expect(`the table holds the submission that passed: ${rows[0]}`, rows.length === 1 && rows[0].includes(good));
} finally {
  await browser.close();
  server.kill('SIGTERM');
  await rm(work, { recursive: true, force: true });
}
if (failures > 0) {
  console.error(`${failures} failure(s)`);
  process.exit(1);
}
console.log('submitted, mended and submitted again');
