// The viewer in a real browser: Debian's chromium, headless, driven by
// playwright-core (which launches that binary; it downloads none). WebGL2
// runs on SwiftShader, Chromium's CPU renderer, so no GPU or display is
// needed. Checks that the page loads without a console error, draws the
// world, culls a different set of sections when the camera turns, and
// shows the frame time and rate; saves a screenshot.
//
//   node test-browser/viewer.browser.mjs [--screenshot=PATH]
//     (default test-results/web-viewer.png; the README's is
//      --screenshot=../docs/web-viewer.png)
//   CHROMIUM=/path/to/chromium to use another browser binary.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { serve } from '../scripts/serve.mjs';

const web = fileURLToPath(new URL('..', import.meta.url));
const screenshotArg = process.argv.find((arg) => arg.startsWith('--screenshot='));
const screenshot = resolve(web, screenshotArg ? screenshotArg.slice('--screenshot='.length) : 'test-results/web-viewer.png');

const VIEWPORT = { width: 1280, height: 720 };
const SKY = [142, 192, 234];
// Generating and meshing the world takes seconds on a slow machine.
const READY_TIMEOUT_MS = 120_000;

let server, browser, page;
const problems = [];  // console errors, uncaught exceptions, failed requests

before(async () => {
  server = await serve({ port: 0 });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
  });
  page = await browser.newPage({ viewport: VIEWPORT });
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => { if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`); });
  await page.goto(`http://127.0.0.1:${server.address().port}/viewer/`);
  await page.waitForSelector('body[data-ready="true"]', { timeout: READY_TIMEOUT_MS });
});

after(async () => {
  await browser?.close();
  server?.close();
});

const stats = () => page.evaluate(() => window.korvelViewer.stats());
const overlayNumber = async (field) => Number(await page.locator(`[data-field="${field}"]`).textContent());

// Pixels of the canvas as the last frame left them, summarised in the page.
function canvasSummary() {
  return page.evaluate((sky) => {
    const canvas = document.querySelector('#view');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    const colours = new Set();
    let notSky = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      colours.add((r << 16) | (g << 8) | b);
      if (Math.abs(r - sky[0]) + Math.abs(g - sky[1]) + Math.abs(b - sky[2]) > 12) ++notSky;
    }
    return { pixels: data.length / 4, notSky, colours: colours.size };
  }, SKY);
}

async function waitForFrameAfter(frames) {
  await page.waitForFunction((n) => window.korvelViewer.stats().frames > n, frames);
}

test('the page loads without console errors and meshes the whole world', async () => {
  assert.deepEqual(problems, []);
  const { sections, records } = await stats();
  assert.equal(sections, 8 * 8 * 8);
  assert.ok(records > 0 && records % 6 === 0, `records: ${records}`);
  assert.match(await page.locator('[data-field="meshing"]').textContent(), /µs per section/);
  assert.match(await page.locator('[data-field="frame"]').textContent(), /^\d+\.\d\d ms to cull and submit/);
});

test('the canvas shows terrain, not a blank or uniform image', async () => {
  const { pixels, notSky, colours } = await canvasSummary();
  assert.ok(notSky > pixels * 0.2, `only ${notSky} of ${pixels} pixels differ from the sky`);
  assert.ok(colours > 200, `only ${colours} distinct colours`);
});

test('the overlay counts every section as visible or culled', async () => {
  const { sections, visible } = await stats();
  assert.equal(await overlayNumber('visible'), visible);
  assert.equal(await overlayNumber('visible') + await overlayNumber('culled'), sections);
  assert.ok(visible > 0 && visible < sections, `visible: ${visible} of ${sections}`);
});

test('turning the camera with the mouse changes the visible count', async () => {
  const before = await overlayNumber('visible');
  const { frames } = await stats();
  // 320 pixels to the left turn the orbit camera by -1.6 radians (the
  // viewer turns 0.005 radians a pixel).
  const y = VIEWPORT.height / 2;
  await page.mouse.move(VIEWPORT.width / 2 + 160, y);
  await page.mouse.down();
  await page.mouse.move(VIEWPORT.width / 2 - 160, y, { steps: 8 });
  await page.mouse.up();
  await waitForFrameAfter(frames);
  await page.waitForFunction(() => {
    const shown = Number(document.querySelector('[data-field="visible"]').textContent);
    return shown === window.korvelViewer.stats().visible;
  });
  const afterTurn = await overlayNumber('visible');
  assert.notEqual(afterTurn, before, `visible stayed ${before}`);
  const { notSky } = await canvasSummary();
  assert.ok(notSky > 0, 'the turned view is blank');
});

test('frames drawn back to back show their time, and their rate when they come within a second', async () => {
  // W held while orbiting moves nothing but draws a frame each animation
  // frame. A loaded machine with a software GPU may take a second or more a
  // frame, which the viewer counts as a pause and shows no rate for; how the
  // rate is counted is tested on chosen timestamps in test/frame-rate.test.js.
  const { frames } = await stats();
  await page.keyboard.down('w');
  await page.waitForFunction((n) => window.korvelViewer.stats().frames > n + 2, frames);
  await page.keyboard.up('w');
  assert.match(await page.locator('[data-field="frame"]').textContent(), /^\d+\.\d\d ms to cull and submit(, \d+ fps)?$/);
  assert.ok((await stats()).frameMilliseconds > 0);
});

test('a screenshot of the viewer is saved', async () => {
  // Back to the starting view, which shows the world across the overlay.
  const { frames } = await stats();
  await page.evaluate(() => {
    window.korvelViewer.camera.turn(1.6, 0);
    window.korvelViewer.requestFrame();
  });
  await waitForFrameAfter(frames);
  await page.waitForTimeout(100);  // let the overlay's text paint
  mkdirSync(dirname(screenshot), { recursive: true });
  await page.screenshot({ path: screenshot });
  assert.deepEqual(problems, []);
  console.log(`screenshot: ${screenshot}`);
});
