// The demo page's recording box against the real service on the virtual
// camera: it shows the elapsed time the recording reports, and the file it
// saves is H.264 with AAC sound.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demoOnTab, newPage, initialise } from './browser.mjs';
import { System } from './system.mjs';

const demo = demoOnTab('files', { model: 5 });
let folder;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'velm-record-'));
});

after(async () => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A recording goes at the pace of the machine (a sanitizer build on a busy
// one is slow to reach its seconds and to close its file): no deadline of
// the test's own; the test runner's bounds a status that never comes.
const statusHas = (text) => demo.page.waitForFunction(
  (wanted) => document.querySelector('#record-status').textContent.includes(wanted), text, { timeout: 0 });
// A recording's seconds follow its sound; a machine that processes fewer than
// one frame a second reports every frame's second, so it may step over one.
const recordedFor = (seconds) => demo.page.waitForFunction((least) => {
  const shown = /recording (\d+):(\d+)/.exec(document.querySelector('#record-status').textContent);
  return shown !== null && Number(shown[1]) * 60 + Number(shown[2]) >= least;
}, seconds, { timeout: 0 });

test('start shows the elapsed seconds, stop saves an h264 + aac file', async () => {
  const file = join(folder, 'consent.mp4');
  await demo.page.locator('#record-form input[name="file"]').fill(file);
  await demo.page.click('#record-start');
  await recordedFor(2);
  await demo.page.click('#record-stop');
  await statusHas(`saved to ${file}`);
  assert.equal(await demo.page.getAttribute('#record-status', 'class'), 'result');
  const codecs = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0', file])
    .toString().trim().split('\n');
  assert.deepEqual(codecs, ['h264', 'aac']);
});

test('a full disk ends the recording, says so and keeps the file', async () => {
  const limited = await System.start({ model: 5, fileSizeLimit: 3 << 20 });
  const own = await newPage(demo.browser);
  try {
    await own.goto(limited.pageUrl());
    await initialise(own);
    await own.click('.tabs button[data-tab="files"]');
    const file = join(folder, 'full.mp4');
    await own.locator('#record-form input[name="width"]').fill('1920');
    await own.locator('#record-form input[name="height"]').fill('1080');
    await own.locator('#record-form input[name="file"]').fill(file);
    await own.click('#record-start');
    // However long the file takes to fill: no deadline of our own either.
    await own.waitForFunction(
      () => document.querySelector('#record-status').textContent.includes('the disk is full'), undefined,
      { timeout: 0 });
    assert.match(await own.textContent('#record-status'), /Error 37/);
    assert.equal(await own.getAttribute('#record-status', 'class'), 'result bad');
    const codecs = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name', '-of', 'csv=p=0',
      file]).toString().trim().split('\n');
    assert.deepEqual(codecs, ['h264', 'aac']);
    assert.deepEqual(own.problems, []);
  } finally {
    await own.context().close();
    await limited.stop();
  }
});

test('a file that is not .mp4 is refused with its reason', async () => {
  await demo.page.locator('#record-form input[name="file"]').fill(join(folder, 'consent.avi'));
  await demo.page.click('#record-start');
  await statusHas('27');
  assert.equal(await demo.page.getAttribute('#record-status', 'class'), 'result bad');
  await demo.page.click('#record-stop');
  await statusHas('82');
  assert.deepEqual(demo.page.problems, []);
});
