// Debian's Chromium, headless, driven by playwright-core; one browser per test file.

import { before, after } from 'node:test';
import { chromium } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { System, WAIT_MS } from './system.mjs';

export { WAIT_MS };

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VELM_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // The sandbox needs user namespaces, which test machines (and root) often lack.
    args: ['--no-sandbox', '--disable-gpu', '--lang=en-US'],
  });
}

// A page of the size the demo is laid out for.
export async function newPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  return page;
}

// Where test artefacts (screenshots) go: the build tree.
export function artefactPath(name) {
  const folder = process.env.VELM_ARTIFACTS ?? join(process.cwd(), 'artifacts');
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}

export async function connected(page) {
  await page.waitForSelector('#connection[data-state="open"]');
}

// The notice of a refused connection. The page tries a refused connection
// again and clears the notice while it tries, so the badge and the text are
// read in one step of the page.
export async function refusalNotice(page) {
  const text = await page.waitForFunction(() => {
    const shown = document.querySelector('#notice').textContent;
    return document.querySelector('#connection').dataset.state === 'refused' && shown ? shown : null;
  });
  return text.jsonValue();
}

export async function initialise(page) {
  await connected(page);
  await page.click('#initialise');
  await page.waitForSelector('body[data-session="initialised"]');
}

// The system and page of a test file: before its tests the service starts
// (System.start's options), a browser opens the demo page, initialises the
// session and shows the tab; after them both end. The members are set once
// the before hook has run.
export function demoOnTab(tab, options = {}) {
  const demo = { system: null, browser: null, page: null };
  before(async () => {
    demo.system = await System.start(options);
    demo.browser = await launchBrowser();
    demo.page = await newPage(demo.browser);
    await demo.page.goto(demo.system.pageUrl());
    await initialise(demo.page);
    await demo.page.click(`.tabs button[data-tab="${tab}"]`);
  });
  after(async () => {
    await demo.browser?.close();
    await demo.system?.stop();
  });
  return demo;
}
