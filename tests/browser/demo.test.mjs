// The demo page against the real service on the simulated devices: a user's
// main path from the session to a capture.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { System } from './system.mjs';
import { launchBrowser, newPage, initialise, artefactPath } from './browser.mjs';

// The virtual camera's sheet carries a QR code and a Code 128; the capture
// reports the first barcode it finds.
const SHEET_CODES = ['https://velm.example/doc/000123', 'VELM-000123'];

let system;
let browser;
let page;

before(async () => {
  system = await System.start();
  browser = await launchBrowser();
  page = await newPage(browser);
});

after(async () => {
  await browser?.close();
  await system?.stop();
});

test('the page served by the service connects and initialises', async () => {
  await page.goto(system.pageUrl());
  assert.equal(await page.title(), 'VelmPlugin demo');
  await initialise(page);
  assert.match(await page.textContent('#log'), /ID_Initialize/);
});

test('camera 0 opens with its resolutions and shows a moving preview', async () => {
  const camera = page.locator('.camera[data-index="0"]');
  await camera.locator('[data-role="open"]').click();
  await page.waitForSelector('.camera[data-index="0"].open');
  await page.waitForFunction(() =>
    document.querySelectorAll('.camera[data-index="0"] [data-role="resolution"] option').length > 0);
  const resolutions = await camera.locator('[data-role="resolution"] option').allTextContents();
  assert.equal(resolutions[0], '2592*1944');

  const frame = () => camera.locator('[data-role="preview"]').getAttribute('src');
  await page.waitForFunction(() =>
    document.querySelector('.camera[data-index="0"] [data-role="preview"]').naturalWidth > 0);
  const first = await frame();
  assert.match(first, /^data:image\/jpeg;base64,/);
  await page.waitForFunction((before) =>
    document.querySelector('.camera[data-index="0"] [data-role="preview"]').getAttribute('src') !== before, first);
  assert.notEqual(await frame(), first);
  assert.equal(await camera.evaluate((root) => root.querySelector('[data-role="preview"]').naturalWidth), 640);
});

test('the outlines are drawn from the object and the corner events', async () => {
  const select = '.camera[data-index="0"] [data-role="processType"]';
  for (const [type, event] of [['7', /"id":126,"regions":\[\{/], ['2', /"id":56,"x1"/]]) {
    await page.click('#clear-log');
    await page.selectOption(select, type);
    await page.waitForFunction((pattern) => new RegExp(pattern).test(document.querySelector('#log').textContent),
      event.source);
    await page.waitForSelector('.camera[data-index="0"] canvas[data-role="outline"][data-count="1"]');
  }
});

test('a JPEG capture with barcodes shows its thumbnail and the QR text', async () => {
  await page.fill('#capture-form [name="folder"]', system.files);
  await page.selectOption('#capture-form [name="format"]', 'jpg');
  await page.check('#capture-form [name="bcr"]');
  await page.click('#capture');
  const tile = page.locator('#results .thumb').first();
  await tile.locator('img').waitFor();
  await page.waitForFunction(() => document.querySelector('#results .thumb img').naturalWidth > 0);
  const barcode = await tile.locator('[data-role="barcode"]').textContent();
  assert.ok(SHEET_CODES.some((code) => barcode.includes(code)), barcode);

  const files = readdirSync(system.files).filter((name) => name.endsWith('.jpg'));
  assert.equal(files.length, 1);
  const bytes = readFileSync(join(system.files, files[0]));
  assert.deepEqual([...bytes.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  assert.match(await tile.textContent(), new RegExp(files[0].replace(/\./g, '\\.')));

  await page.screenshot({ path: artefactPath('demo-main.png') });
  assert.deepEqual(page.problems, []);
});

test('the barcode panel reads the last capture and a file, and shows a refusal', async () => {
  await page.click('.tabs [data-tab="barcode"]');
  const result = page.locator('#barcode-result');
  const read = async () => {
    await page.click('#barcode-read');
    await page.waitForFunction(() => /^(QR Code|Code 128): /.test(document.querySelector('#barcode-result').textContent));
    return result.textContent();
  };
  await page.selectOption('#barcode-form [name="source"]', 'capture');
  const fromCapture = await read();
  assert.ok(SHEET_CODES.some((code) => fromCapture.endsWith(`: ${code}`)), fromCapture);

  const capture = readdirSync(system.files).find((name) => name.endsWith('.jpg'));
  await page.selectOption('#barcode-form [name="source"]', 'file');
  await page.fill('#barcode-form [name="file"]', join(system.files, capture));
  await page.evaluate(() => { document.querySelector('#barcode-result').textContent = ''; });
  assert.equal(await read(), fromCapture);

  await page.fill('#barcode-form [name="file"]', join(system.files, 'missing.jpg'));
  await page.click('#barcode-read');
  await page.locator('#barcode-error').waitFor();
  assert.match(await page.textContent('#barcode-error'), /33/);
  await page.fill('#barcode-form [name="file"]', join(system.files, capture));
  await page.fill('#barcode-form [name="right"]', '50');
  await page.fill('#barcode-form [name="left"]', '50');
  await page.click('#barcode-read');
  await page.waitForFunction(() => /63/.test(document.querySelector('#barcode-error').textContent));

  await page.screenshot({ path: artefactPath('demo-barcode.png') });
  await page.click('.tabs [data-tab="capture"]');
  assert.deepEqual(page.problems, []);
});

test('the OCR panel recognises the last capture to text and to a PDF it opens', async () => {
  await page.click('.tabs [data-tab="ocr"]');
  await page.selectOption('#ocr-form [name="source"]', 'capture');
  await page.fill('#ocr-form [name="folder"]', system.files);
  await page.selectOption('#ocr-form [name="format"]', 'txt');
  await page.click('#ocr-run');
  await page.waitForFunction(() => /TEST SHEET/.test(document.querySelector('#ocr-text').textContent));
  assert.match(await page.textContent('#ocr-status'), /\.txt$/);

  await page.selectOption('#ocr-form [name="format"]', 'pdf');
  await page.click('#ocr-run');
  await page.waitForFunction(() => /\.pdf$/.test(document.querySelector('#ocr-status').textContent));
  assert.match(await page.getAttribute('#ocr-open', 'href'), /^blob:/);
  const pdf = readdirSync(system.files).find((name) => name.endsWith('.pdf'));
  assert.deepEqual([...readFileSync(join(system.files, pdf)).subarray(0, 5)], [...Buffer.from('%PDF-')]);

  await page.fill('#ocr-form [name="folder"]', join(system.files, 'missing-folder'));
  await page.click('#ocr-run');
  await page.waitForFunction(() => /36/.test(document.querySelector('#ocr-status').textContent));

  await page.screenshot({ path: artefactPath('demo-ocr.png') });
  await page.click('.tabs [data-tab="capture"]');
  assert.deepEqual(page.problems, []);
});

test('a Base64 capture shows its image', async () => {
  await page.selectOption('#capture-form [name="output"]', 'base64');
  await page.uncheck('#capture-form [name="bcr"]');
  const before = await page.locator('#results .thumb').count();
  await page.click('#capture');
  await page.waitForFunction((n) => document.querySelectorAll('#results .thumb').length > n, before);
  const tile = page.locator('#results .thumb').first();
  assert.match(await tile.locator('img').getAttribute('src'), /^data:image\/jpeg;base64,\/9j\//);
  assert.match(await tile.locator('[data-role="barcode"]').textContent(), /no barcode/);
});

test('a refused capture shows the error code and its meaning', async () => {
  await page.selectOption('#capture-form [name="output"]', 'file');
  await page.selectOption('#capture-form [name="index"]', '1');  // camera 1 is closed
  await page.click('#capture');
  const error = page.locator('#capture-error');
  await error.waitFor();
  assert.match(await error.textContent(), /14: the device is not open/);
  await page.selectOption('#capture-form [name="index"]', '0');
});

test('camera 1 previews on a canvas, and closes', async () => {
  const camera = page.locator('.camera[data-index="1"]');
  await camera.locator('[data-role="open"]').click();
  await page.waitForSelector('.camera[data-index="1"].open.live');
  const canvas = camera.locator('canvas[data-role="preview"]');
  const picture = () => canvas.evaluate((element) => element.toDataURL('image/png'));
  assert.deepEqual(await canvas.evaluate((element) => [element.width, element.height]), [640, 360]);
  const first = await picture();
  await page.waitForFunction((before) =>
    document.querySelector('.camera[data-index="1"] canvas[data-role="preview"]').toDataURL('image/png') !== before,
  first);
  await camera.locator('[data-role="close"]').click();
  await page.waitForSelector('.camera[data-index="1"]:not(.open)');
});

test('the language switch relabels the page', async () => {
  await page.click('#language');
  assert.equal(await page.textContent('[data-tab="capture"]'), '拍摄');
  assert.equal(await page.textContent('#connection'), '已连接');
  await page.click('#language');
  assert.equal(await page.textContent('[data-tab="capture"]'), 'Capture');
});
