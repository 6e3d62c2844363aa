// The README's pictures of the page: the window on a wide screen, the phone's column and the print
// preview, with a data file imported. Usage: node screenshots.mjs SITE_FOLDER DATA_FILE OUTPUT_FOLDER

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const [site, dataFile, docs] = process.argv.slice(2);
const example = await readFile(dataFile);
const server = await serve(site);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

async function opened(viewport) {
  const page = await browser.newPage({ viewport, deviceScaleFactor: 1 });
  await page.goto(server.url);
  await page.waitForSelector('html[data-ready=true]');
  await page.setInputFiles('#picker', { name: 'example.si', mimeType: 'application/octet-stream', buffer: example });
  await page.waitForFunction(() => document.documentElement.dataset.busy === 'false');
  return page;
}

try {
  const wide = await opened({ width: 760, height: 690 });
  await wide.locator('#window').screenshot({ path: path.join(docs, 'web-wide.png') });
  await wide.locator('#BtnPrintPriview').click();
  await wide.waitForSelector('#sheet svg');
  await wide.setViewportSize({ width: 860, height: 1180 });
  await wide.screenshot({ path: path.join(docs, 'web-preview.png') });

  const phone = await opened({ width: 360, height: 740 });
  await phone.screenshot({ path: path.join(docs, 'web-phone.png') });
} finally {
  await browser.close();
  await server.close();
}
