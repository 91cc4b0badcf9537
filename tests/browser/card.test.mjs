// The ID-card panel against the real service and the serial card reader
// simulator holding its sample card.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { demoOnTab } from './browser.mjs';

const SAMPLE_NAME = '张伟';  // sim/serial_reader/cards/sample.card

const demo = demoOnTab('card');

// The card's outcome: its fields, or the error the panel shows.
async function outcome(selector) {
  await demo.page.waitForFunction((wanted) => {
    const error = document.querySelector('#card-error');
    const failed = !error.hidden && /\d+:/.test(error.textContent);
    return failed || document.querySelector(wanted) !== null;
  }, selector);
  const error = demo.page.locator('#card-error');
  return (await error.isVisible()) ? await error.textContent() : null;
}

test('reading the ID card shows the card holder, the fields and the photo', async () => {
  await demo.page.click('#read-card');
  const error = await outcome('#card-fields td[data-field="name"]');
  assert.equal(error, null, `the panel shows: ${error}`);
  assert.equal(await demo.page.textContent('#card-fields td[data-field="name"]'), SAMPLE_NAME);
  assert.match(await demo.page.textContent('#card-fields td[data-field="cardno"]'), /^\d{17}[\dX]$/);
  await demo.page.waitForFunction(() => document.querySelector('#card-photo').naturalWidth > 0);
});

test('composing the card image shows the written image', async () => {
  const target = join(demo.system.files, 'idcard.jpg');
  await demo.page.fill('#compose-form [name="image"]', target);
  await demo.page.selectOption('#compose-form [name="paper"]', '2');
  await demo.page.click('#compose');
  const error = await outcome('#card-composed:not([hidden])');
  assert.equal(error, null, `the panel shows: ${error}`);
  await demo.page.waitForFunction(() => document.querySelector('#card-composed').naturalWidth > 0);
  assert.deepEqual([...readFileSync(target).subarray(0, 3)], [0xff, 0xd8, 0xff]);
});

test('a card command that fails shows its code and meaning', async () => {
  // A layout the service refuses, sent as the panel sends it.
  await demo.page.evaluate(() => {
    const option = new Option('3', '3');
    document.querySelector('#compose-form [name="paper"]').append(option);
  });
  await demo.page.selectOption('#compose-form [name="paper"]', '3');
  await demo.page.click('#compose');
  const error = demo.page.locator('#card-error');
  await demo.page.waitForFunction(() => /ID_GetIDCardImage/.test(document.querySelector('#card-error').textContent));
  assert.match(await error.textContent(), /Error (34: paper outside 0 to 2|1: the operation failed)/);
});
