// The PIN pad panel against the real service and the PIN pad simulator: the
// keys typed on the pad show as they arrive, a '*' for each digit and the
// entry's length at the end; Cancel on the pad shows error 48.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demoOnTab } from './browser.mjs';

const demo = demoOnTab('pin');

async function keysShown(count) {
  await demo.page.waitForFunction((n) => document.querySelectorAll('#pin-keys li').length >= n, count);
  return demo.page.$$eval('#pin-keys li', (items) => items.map((item) => item.dataset.key));
}

async function startEntry() {
  await demo.page.click('#pin-open');
  await demo.page.waitForFunction(() => document.querySelector('#pin-status').textContent !== ''
    || !document.querySelector('#pin-error').hidden);
  assert.equal(await demo.page.isVisible('#pin-error'), false, await demo.page.textContent('#pin-error'));
}

test('the keys typed on the pad show as stars and the entry as its length', async () => {
  await demo.page.fill('#pin-form [name="timeout"]', '255');
  await startEntry();
  assert.match(demo.system.pinPad('state'), /^entry digits=0 max=6 timeout=255 /);
  for (const command of [['type', '4711'], ['back'], ['type', '09'], ['enter']]) {
    assert.equal(demo.system.pinPad(...command), 'ok', command.join(' '));
  }
  assert.deepEqual(await keysShown(8), ['*', '*', '*', '*', 'back', '*', '*', 'enter:5']);
  assert.equal(await demo.page.textContent('#pin-entry'), '*****');
  assert.match(await demo.page.textContent('#pin-status'), /5$/);
  assert.doesNotMatch(await demo.page.content(), /47109|4711/);
  await demo.page.click('#pin-close');
  await demo.page.waitForFunction(() => /closed/.test(document.querySelector('#pin-status').textContent));
});

test('cancel on the pad shows error 48, and the panel opens the pad again', async () => {
  await startEntry();
  assert.equal(demo.system.pinPad('type', '1'), 'ok');
  assert.equal(demo.system.pinPad('cancel'), 'ok');
  assert.deepEqual(await keysShown(2), ['*', 'cancel']);
  assert.match(await demo.page.textContent('#pin-status'), /Error 48: .*\(cancelled on the pad\)/);
  await demo.page.click('#pin-close');
  await demo.page.waitForFunction(() => /closed/.test(document.querySelector('#pin-status').textContent));
  await startEntry();
  assert.match(demo.system.pinPad('state'), /^entry digits=0/);
  await demo.page.click('#pin-close');
  assert.equal(demo.system.pinPad('await', 'X'), 'ok');
});
