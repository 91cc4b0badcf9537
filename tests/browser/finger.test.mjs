// The fingerprint panel against the real service and the fingerprint sensor
// simulator (the virtual model's first sensor, a ZAZ): each press shows its
// image and gives a feature, and the last two features compare high for one
// finger and low for two.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoOnTab } from './browser.mjs';

const demo = demoOnTab('finger');
// The ZAZ library's similarity where it calls two presses one finger.
const SAME_FINGER = 120;

async function statusShows(pattern) {
  await demo.page.waitForFunction((source) => new RegExp(source).test(document.querySelector('#finger-status').textContent)
    || !document.querySelector('#finger-error').hidden, pattern.source);
  assert.equal(await demo.page.isVisible('#finger-error'), false, await demo.page.textContent('#finger-error'));
}

async function press(finger, number) {
  assert.equal(demo.system.fingerprint('finger', String(finger)), 'ok');
  await demo.page.click('#finger-press');
  await statusShows(new RegExp(`feature of press ${number} `));
  assert.equal(demo.system.fingerprint('lift'), 'ok');
}

async function similarity() {
  await demo.page.evaluate(() => { document.querySelector('#finger-score').textContent = ''; });
  await demo.page.click('#finger-verify');
  await demo.page.waitForFunction(() => /^-?\d+$/.test(document.querySelector('#finger-score').textContent));
  return Number(await demo.page.textContent('#finger-score'));
}

test('presses show their image and compare high for one finger, low for another', async () => {
  await demo.page.click('#finger-open');
  await statusShows(/open/);
  assert.equal(await demo.page.isDisabled('#finger-verify'), true);
  await press(7, 1);
  const image = await demo.page.getAttribute('#finger-image', 'src');
  assert.match(image, /^data:image\/jpeg;base64,\/9j\//);
  assert.equal(await demo.page.textContent('#finger-count'), '1');
  await press(7, 2);
  assert.ok(await similarity() >= SAME_FINGER);
  await press(31, 3);
  assert.ok(await similarity() < SAME_FINGER);
  await demo.page.click('#finger-close');
  await statusShows(/closed/);
  assert.deepEqual(demo.page.problems, []);
});

test('a press stopped before a finger came shows the stop', async () => {
  await demo.page.click('#finger-open');
  await statusShows(/open/);
  await demo.page.click('#finger-press');
  await statusShows(/Put a finger/);
  await demo.page.click('#finger-stop');
  await statusShows(/Error 1:/);
  await demo.page.click('#finger-close');
  await statusShows(/closed/);
});
