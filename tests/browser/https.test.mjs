// A page served over https from another web server, whose origin the
// settings allow (allow_origin), drives the service on the loopback through
// the real browser: ws://127.0.0.1 from an https page is no mixed content.
// The same page from an origin the settings do not name is refused. A page
// the browser takes for a public site (as a web application's server is)
// reaches the loopback only with the browser's local network access
// permission ("loopback-network"), which the user or a policy grants.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { System, BIN } from './system.mjs';
import { chromium } from 'playwright-core';
import { launchBrowser, initialise, artefactPath, refusalNotice, WAIT_MS } from './browser.mjs';

let system;
let browser;
let certificates;
const servers = [];

// A self-signed certificate for the test's own web servers.
function makeCertificate(folder) {
  const key = join(folder, 'key.pem');
  const cert = join(folder, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-keyout', key,
    '-out', cert, '-subj', '/CN=velm-test', '-addext', 'subjectAltName=IP:127.0.0.2,IP:127.0.0.3,IP:127.0.0.4'],
  { stdio: 'ignore' });
  return { key: readFileSync(key), cert: readFileSync(cert) };
}

// The demo's files served over https from `address`; resolves to its origin.
async function serveDemo(address) {
  const server = createServer(certificates, (request, response) => {
    const name = new URL(request.url, 'https://x').pathname.slice(1) || 'index.html';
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
  await new Promise((resolve) => server.listen(0, address, resolve));
  servers.push(server);
  return `https://${address}:${server.address().port}`;
}

let allowed;
let other;
let publicSite;

before(async () => {
  const folder = mkdtempSync(join(tmpdir(), 'velm-https-'));
  try {
    certificates = makeCertificate(folder);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  allowed = await serveDemo('127.0.0.2');
  other = await serveDemo('127.0.0.3');
  publicSite = await serveDemo('127.0.0.4');
  system = await System.start({ settings: [`allow_origin = ${allowed}`, `allow_origin = ${publicSite}`] });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.close();
  await system?.stop();
});

function demoUrl(origin) {
  const service = `ws://127.0.0.1:${system.ports.command}/`;
  const previews = `${system.ports.preview0},${system.ports.preview1}`;
  return `${origin}/index.html?service=${encodeURIComponent(service)}&preview=${previews}`;
}

async function openDemo(origin) {
  // The test's certificate is its own: the browser is told to take it.
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ignoreHTTPSErrors: true });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  await page.goto(demoUrl(origin));
  return page;
}

test('an https page on an allowed origin drives the service on the loopback', async () => {
  const page = await openDemo(allowed);
  try {
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
    await initialise(page);
    await page.click('.camera[data-index="0"] [data-role="open"]');
    await page.waitForSelector('.camera[data-index="0"].open');
    await page.screenshot({ path: artefactPath('https-allowed-origin.png') });
    assert.ok(!system.log('VELMLWS.log').includes(`refused origin: ${allowed}`));
  } finally {
    await page.context().close();
  }
});

test('the same https page on an origin the settings do not name is refused', async () => {
  const page = await openDemo(other);
  try {
    assert.match(await refusalNotice(page), /refused this page/);
    await system.waitLog(`refused origin: ${other}`, 'VELMLWS.log');
  } finally {
    await page.context().close();
  }
});

test('a page from a public https origin needs the loopback-network permission', async () => {
  // The browser is told that the server at 127.0.0.4 is on the internet;
  // the permission is the browser profile's, so this browser has its own.
  const profile = mkdtempSync(join(tmpdir(), 'velm-lna-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VELM_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    ignoreHTTPSErrors: true,
    viewport: { width: 1280, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--lang=en-US',
      `--ip-address-space-overrides=${new URL(publicSite).host}=public`],
  });
  try {
    const page = context.pages()[0] ?? await context.newPage();
    page.setDefaultTimeout(WAIT_MS);
    const blocked = [];
    page.on('console', (message) => {
      if (message.text().includes('ERR_BLOCKED_BY_LOCAL_NETWORK_ACCESS_CHECKS')) blocked.push(message.text());
    });
    await page.goto(demoUrl(publicSite));
    await page.waitForSelector('#connection[data-state="unreachable"], #connection[data-state="open"]');
    if (await page.$('#connection[data-state="open"]')) {
      test.skip('this Chromium lets public pages reach the loopback without asking');
      return;
    }
    // Stopped by the browser: the service never saw the handshake.
    assert.ok(blocked.length > 0);
    assert.ok(!system.log('VELMLWS.log').includes(publicSite));

    // What the user's "Allow" (or the policy LoopbackNetworkAllowedForUrls) gives.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Browser.setPermission', {
      permission: { name: 'loopback-network' }, setting: 'granted', origin: publicSite,
    });
    await page.reload();
    await initialise(page);
    await page.screenshot({ path: artefactPath('https-public-origin-permitted.png') });
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
});
