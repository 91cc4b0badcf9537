// The PIN pad panel against the real service and the PIN pad simulator: the
// keys typed on the pad show as they arrive, a '*' for each digit and the
// entry's length at the end; Cancel on the pad shows error 48.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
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
  await page.click('[data-tab="pin"]');
});

after(async () => {
  await browser?.close();
  await system?.stop();
});

async function keysShown(count) {
  await page.waitForFunction((n) => document.querySelectorAll('#pin-keys li').length >= n, count);
  return page.$$eval('#pin-keys li', (items) => items.map((item) => item.dataset.key));
}

async function startEntry() {
  await page.click('#pin-open');
  await page.waitForFunction(() => document.querySelector('#pin-status').textContent !== ''
    || !document.querySelector('#pin-error').hidden);
  assert.equal(await page.isVisible('#pin-error'), false, await page.textContent('#pin-error'));
}

test('the keys typed on the pad show as stars and the entry as its length', async () => {
  await page.fill('#pin-form [name="timeout"]', '255');
  await startEntry();
  assert.match(system.pinPad('state'), /^entry digits=0 max=6 timeout=255 /);
  for (const command of [['type', '4711'], ['back'], ['type', '09'], ['enter']]) {
    assert.equal(system.pinPad(...command), 'ok', command.join(' '));
  }
  assert.deepEqual(await keysShown(8), ['*', '*', '*', '*', 'back', '*', '*', 'enter:5']);
  assert.equal(await page.textContent('#pin-entry'), '*****');
  assert.match(await page.textContent('#pin-status'), /5$/);
  assert.doesNotMatch(await page.content(), /47109|4711/);
  await page.click('#pin-close');
  await page.waitForFunction(() => /closed/.test(document.querySelector('#pin-status').textContent));
});

test('cancel on the pad shows error 48, and the panel opens the pad again', async () => {
  await startEntry();
  assert.equal(system.pinPad('type', '1'), 'ok');
  assert.equal(system.pinPad('cancel'), 'ok');
  assert.deepEqual(await keysShown(2), ['*', 'cancel']);
  assert.match(await page.textContent('#pin-status'), /Error 48: .*\(cancelled on the pad\)/);
  await page.click('#pin-close');
  await page.waitForFunction(() => /closed/.test(document.querySelector('#pin-status').textContent));
  await startEntry();
  assert.match(system.pinPad('state'), /^entry digits=0/);
  await page.click('#pin-close');
  assert.equal(system.pinPad('await', 'X'), 'ok');
});
