// The demo page's upload box against the real service: the file arrives at
// a local HTTP server, and the box shows the server's answer, or the failure.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { demoOnTab } from './browser.mjs';

const CONTENT = Buffer.from(Array.from({ length: 50000 }, (_, i) => (i * 7) % 256));

const demo = demoOnTab('files');
let server;
let folder;
const received = [];

// The parts of a multipart/form-data body by name.
function formParts(request, body) {
  const boundary = /boundary=(?:"([^"]+)"|([^;]+))/.exec(request.headers['content-type']);
  const marker = Buffer.from(`--${boundary[1] ?? boundary[2]}`);
  const parts = {};
  let at = body.indexOf(marker);
  while (at >= 0) {
    const next = body.indexOf(marker, at + marker.length);
    if (next < 0) break;
    const part = body.subarray(at + marker.length + 2, next - 2);  // after CRLF, before CRLF
    const headEnd = part.indexOf('\r\n\r\n');
    const head = part.subarray(0, headEnd).toString();
    parts[/name="([^"]+)"/.exec(head)[1]] = { head, data: part.subarray(headEnd + 4) };
    at = next;
  }
  return parts;
}

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'velm-upload-'));
  writeFileSync(join(folder, 'scan_07.bin'), CONTENT);
  server = createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      received.push({ url: request.url, parts: formParts(request, Buffer.concat(chunks)) });
      const broken = request.url === '/broken';
      response.writeHead(broken ? 500 : 200, { 'Content-Type': 'text/plain' });
      response.end(broken ? 'disk full' : 'stored as 4711');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (folder) rmSync(folder, { recursive: true, force: true });
});

async function upload(path) {
  await demo.page.evaluate(() => { document.querySelector('#upload-status').textContent = ''; });
  const form = demo.page.locator('#upload-form');
  await form.locator('input[name="file"]').fill(join(folder, 'scan_07.bin'));
  await form.locator('input[name="url"]').fill(`http://127.0.0.1:${server.address().port}${path}`);
  await form.locator('input[name="option"]').fill('dpi=300');
  await form.locator('input[name="name"]').fill('窗口 3');
  await demo.page.click('#upload');
}

test('the upload box sends the file and shows the server\'s answer', async () => {
  await upload('/store');
  await demo.page.waitForFunction(() => document.querySelector('#upload-status').textContent.includes('stored as 4711'));
  assert.equal(await demo.page.getAttribute('#upload-status', 'class'), 'result');
  assert.equal(received.length, 1);
  const { url, parts } = received[0];
  assert.equal(url, '/store');
  assert.ok(parts.file.data.equals(CONTENT));
  assert.match(parts.file.head, /filename="scan_07.bin"/);
  assert.equal(parts.option.data.toString(), 'dpi=300');
  assert.equal(parts.name.data.toString(), '窗口 3');
});

test('a server error shows as a failure with its text', async () => {
  await upload('/broken');
  await demo.page.waitForFunction(() => document.querySelector('#upload-status').textContent.includes('disk full'));
  assert.match(await demo.page.textContent('#upload-status'), /500/);
  assert.equal(await demo.page.getAttribute('#upload-status', 'class'), 'result bad');
});

test('another scheme is refused at once', async () => {
  await demo.page.evaluate(() => { document.querySelector('#upload-status').textContent = ''; });
  await demo.page.locator('#upload-form input[name="url"]').fill('ftp://127.0.0.1/upload');
  await demo.page.click('#upload');
  await demo.page.waitForFunction(() => document.querySelector('#upload-status').textContent !== '');
  assert.equal(await demo.page.getAttribute('#upload-status', 'class'), 'result bad');
  assert.match(await demo.page.textContent('#upload-status'), /\b1\b/);
  assert.equal(received.length, 2);
  assert.deepEqual(demo.page.problems, []);
});
