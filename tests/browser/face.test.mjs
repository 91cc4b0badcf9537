// The face panel against the real service, the simulated face camera and
// the face SDK's stand-in: the reference is a face camera 1 showed, saved as
// a file; the panel counts the frames with a face, frames the face on
// camera 1's preview and shows the match. Without a card read, the card's
// photo cannot be the reference.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { System } from './system.mjs';
import { launchBrowser, newPage, initialise } from './browser.mjs';

let system;
let browser;
let page;

before(async () => {
  system = await System.start();
  browser = await launchBrowser();
  page = await newPage(browser);
  await page.goto(system.pageUrl());
  await initialise(page);
  await page.click('.camera[data-index="1"] [data-role="open"]');
  await page.waitForSelector('.camera[data-index="1"].live');
  await page.click('[data-tab="face"]');
});

after(async () => {
  await browser?.close();
  await system?.stop();
});

test('without an ID card read the card photo cannot be the reference', async () => {
  await page.selectOption('#face-form [name="source"]', 'card');
  await page.click('#face-start');
  await page.waitForSelector('#face-error:not([hidden])');
  assert.match(await page.textContent('#face-error'), /read a card first/);
});

test('a face the camera showed matches the person before it', async () => {
  const jpeg = await page.$eval('.camera[data-index="1"] canvas[data-role="preview"]',
    (canvas) => canvas.toDataURL('image/jpeg', 0.92).split(',')[1]);
  const reference = join(system.files, 'face.jpg');
  writeFileSync(reference, Buffer.from(jpeg, 'base64'));
  await page.selectOption('#face-form [name="source"]', 'file');
  await page.fill('#face-form [name="file"]', reference);
  await page.fill('#face-form [name="threshold"]', '60');
  await page.click('#face-start');
  await page.waitForSelector('#face-result[data-error]');
  assert.equal(await page.isVisible('#face-error'), false, await page.textContent('#face-error'));
  assert.equal(await page.getAttribute('#face-result', 'data-error'), '0');
  assert.match(await page.textContent('#face-result'), /Matched/);
  // The frames before the end had their face framed on the preview.
  assert.ok(Number(await page.getAttribute('#face-result', 'data-faces')) >= 1);
});
