// Who may use the service from a browser, and what a page is told when it
// may not; bad requests and pages that go away mid-command.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { createServer } from 'node:http';
import { System, BIN } from './system.mjs';
import { launchBrowser, newPage, connected, initialise, refusalNotice } from './browser.mjs';

let system;
let browser;

before(async () => {
  system = await System.start();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await system?.stop();
});

async function sendRaw(page, text) {
  await page.click('[data-tab="files"]');
  await page.fill('#raw-form [name="text"]', text);
  const before = await page.textContent('#tool-result');
  await page.click('#raw-form button');
  await page.waitForFunction((old) => document.querySelector('#tool-result').textContent !== old, before);
  return page.textContent('#tool-result');
}

test('requests the service cannot read get error 5 with its meaning', async () => {
  const page = await newPage(browser);
  await page.goto(system.pageUrl());
  await connected(page);
  for (const garbage of ['this is not JSON', '{"id": 2}', '{"id": 17, "angle": 90.0}', '{"index": 0}']) {
    assert.match(await sendRaw(page, garbage), /Error 5: malformed request/, garbage);
  }
  assert.match(await sendRaw(page, '{"id": 129}'), /"version":"1\.0\.21\.602"/);
  await page.context().close();
});

test('a second tab is told that the service is in use', async () => {
  const first = await newPage(browser);
  await first.goto(system.pageUrl());
  await initialise(first);

  const second = await newPage(browser);
  await second.goto(system.pageUrl());
  assert.match(await refusalNotice(second), /in use by another page or tab/);

  // The first tab goes on working; once it closes, the second one gets in.
  assert.match(await sendRaw(first, '{"id": 129}'), /1\.0\.21\.602/);
  await first.context().close();
  await connected(second);
  await initialise(second);
  await second.context().close();
});

test('a page that closes in the middle of a capture leaves the service usable', async () => {
  const page = await newPage(browser);
  await page.goto(system.pageUrl());
  await initialise(page);
  await page.click('.camera[data-index="0"] [data-role="open"]');
  await page.waitForSelector('.camera[data-index="0"].open');
  const file = join(system.files, 'left-behind.jpg');
  await page.click('[data-tab="files"]');
  await page.fill('#raw-form [name="text"]', JSON.stringify({
    id: 13, index: 0, file, dpi: 0, color: 0, round: 0, adjust: 0, bcr: 1, bpd: 0, quality: 80, compress: 0,
  }));
  await page.click('#raw-form button');
  await page.context().close();

  const next = await newPage(browser);
  await next.goto(system.pageUrl());
  await initialise(next);
  await next.click('.camera[data-index="0"] [data-role="open"]');
  await next.waitForSelector('.camera[data-index="0"].open');
  await next.context().close();
});

test('a page from another origin is refused at the handshake and says so', async () => {
  // The demo's files from another web server on the loopback, whose origin
  // (http://127.0.0.2:PORT) is not on the service's allow-list.
  const server = createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1) || 'index.html';
    const types = { html: 'text/html', js: 'text/javascript', css: 'text/css' };
    try {
      const body = readFileSync(join(BIN, 'web', basename(name)));
      response.writeHead(200, { 'content-type': types[name.split('.').pop()] ?? 'text/plain' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  const origin = `http://127.0.0.2:${server.address().port}`;
  const page = await newPage(browser);
  try {
    const service = `ws://127.0.0.1:${system.ports.command}/`;
    await page.goto(`${origin}/index.html?service=${encodeURIComponent(service)}`);
    const notice = await refusalNotice(page);
    assert.match(notice, /refused this page/);
    assert.match(notice, new RegExp(origin.replace(/\./g, '\\.')));
    await system.waitLog(`refused origin: ${origin}`, 'VELMLWS.log');
  } finally {
    await page.context().close();
    server.close();
  }
});

// The service answers a request that fails its check at once, ahead of the
// reply of a command still on its worker: each settles its own promise.
test('a request refused by the check while a command runs on the worker settles only itself', async () => {
  const page = await newPage(browser);
  // The demo's own client is sent where nobody listens: the service is left to the client below.
  const deadPort = await new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
  await page.goto(`${system.pageUrl()}&service=ws://127.0.0.1:${deadPort}/`);
  const outcome = await page.evaluate(async (url) => {
    const { VelmClient } = await import('/velm.js');
    const velm = new VelmClient({ url });
    await velm.connect();
    const settled = (promise) => promise.then((reply) => `reply ${reply.id} error ${reply.error}`,
      (error) => `${error.kind} error ${error.code}`);
    const outcomes = await Promise.all([
      settled(velm.command('ID_Initialize')),
      settled(velm.sendRaw('{"id": 17, "angle": "90"}')),
      settled(velm.command('ID_GetVersion')),
      settled(velm.sendRaw('{"id": 9}')),
      settled(velm.command('ID_SetAngle', { angle: '90' })),
    ]);
    outcomes.push(await settled(velm.command('ID_Deinitialize')));
    velm.close();
    return outcomes;
  }, `ws://127.0.0.1:${system.ports.command}/`);
  assert.deepEqual(outcome, ['reply 2 error 0', 'plug error 5', 'reply 130 error 0', 'plug error 5',
    'plug error 5', 'reply 4 error 0']);
  await page.context().close();
});
