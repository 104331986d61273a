// The package as an app gets it: `npm pack` of web/ (after `npm run build`
// there), installed here next to the bundlers pinned in package-lock.json,
// then
//   - a page importing it by name, built by esbuild (its default IIFE and
//     ESM), webpack, vite and rollup (with node-resolve, which rollup needs to
//     find node_modules at all) with no configuration, each opened in
//     headless Chromium;
//   - the unbundled browser entry in a module Worker;
//   - Node importing it, require()-ing it, and running an esbuild CommonJS
//     bundle of it;
//   - its declarations type-checked in a Node-only and in a DOM project.
// Each must compute what the built package computes in Node (app/check.js).
// esbuild and rollup do not emit files named by new URL(..., import.meta.url):
// for them the build copies korvel.wasm next to the bundle, the one line the
// package's README asks of their users.
//
//   node run.mjs        (CHROMIUM=/path/to/chromium for another browser)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../scripts/serve.mjs';
import { check } from './app/check.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = fileURLToPath(new URL('..', import.meta.url));
const out = join(here, 'out');
const bin = (name) => join(here, 'node_modules', '.bin', name);

function run(command, args, options = {}) {
  console.log(`> ${command} ${args.join(' ')}`);
  return execFileSync(command, args, { cwd: here, stdio: ['ignore', 'pipe', 'inherit'], encoding: 'utf8', ...options });
}

// A bundler's run, its messages returned: none may be about Node's modules
// (vite once externalised node:fs/promises with a warning).
function bundle(command, args) {
  console.log(`> ${command} ${args.join(' ')}`);
  const child = spawnSync(command, args, { cwd: here, encoding: 'utf8' });
  const said = child.stdout + child.stderr;
  process.stdout.write(said);
  assert.equal(child.status, 0, said);
  assert.doesNotMatch(said, /node:|externali[sz]ed/, 'the bundler met no Node module');
}

function page(dir, script) {
  writeFileSync(join(dir, 'index.html'), '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>korvel</title>'
                + `<link rel="icon" href="data:,"></head><body>${script}</body></html>\n`);
}

// name -> builds out/<name>/ with an index.html that runs app/main.js.
const bundles = {
  'esbuild-iife': (dir) => {
    bundle(bin('esbuild'), ['app/main.js', '--bundle', `--outfile=${dir}/main.js`, '--log-level=error']);
    copyFileSync('node_modules/korvel/dist/korvel.wasm', join(dir, 'korvel.wasm'));
    page(dir, '<script src="main.js"></script>');
  },
  'esbuild-esm': (dir) => {
    bundle(bin('esbuild'), ['app/main.js', '--bundle', '--format=esm', `--outfile=${dir}/main.js`]);
    copyFileSync('node_modules/korvel/dist/korvel.wasm', join(dir, 'korvel.wasm'));
    page(dir, '<script type="module" src="main.js"></script>');
  },
  webpack: (dir) => {
    bundle(bin('webpack'), ['--entry', './app/main.js', '--output-path', dir, '--mode', 'production', '--no-stats']);
    page(dir, '<script src="main.js"></script>');
  },
  vite: (dir) => {
    bundle(bin('vite'), ['build', 'app', '--outDir', dir, '--emptyOutDir', '--logLevel', 'warn']);
  },
  rollup: (dir) => {
    bundle(bin('rollup'), ['app/main.js', '--file', `${dir}/main.js`, '--plugin', 'node-resolve', '--silent']);
    copyFileSync('node_modules/korvel/dist/korvel.wasm', join(dir, 'korvel.wasm'));
    page(dir, '<script type="module" src="main.js"></script>');
  },
};

let expected, browser, packDir;

before(async () => {
  process.chdir(here);
  packDir = mkdtempSync(join(tmpdir(), 'korvel-pack-'));
  const [{ filename, files }] = JSON.parse(run('npm', ['pack', '--json', '--pack-destination', packDir], { cwd: web }));
  const packed = files.map((f) => f.path);
  assert.deepEqual(packed.sort(), ['LICENSE', 'README.md', 'dist/index.d.ts', 'dist/index.js', 'dist/korvel.js',
                                   'dist/korvel.wasm', 'package.json'], 'the tarball holds the package and no more');
  run('npm', ['ci', '--no-audit', '--no-fund']);
  run('npm', ['install', '--no-save', '--no-audit', '--no-fund', join(packDir, filename)]);
  expected = await check(await import(new URL('../dist/index.js', import.meta.url)));
  rmSync(out, { recursive: true, force: true });
  const { chromium } = await import('playwright-core');
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
});

after(async () => {
  await browser?.close();
  if (packDir) rmSync(packDir, { recursive: true, force: true });
});

// Opens root/path in a fresh page; the page's result, and what went wrong
// on the way (console errors, failed requests).
async function inChromium(root, path) {
  const server = await serve({ port: 0, root: root.endsWith('/') ? root : `${root}/` });
  const context = await browser.newContext();
  const tab = await context.newPage();
  const problems = [];
  tab.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  tab.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  tab.on('response', (response) => { if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`); });
  try {
    await tab.goto(`http://127.0.0.1:${server.address().port}${path}`);
    await tab.waitForFunction(() => window.korvelResult !== undefined, null, { timeout: 60_000 });
    return { result: await tab.evaluate(() => window.korvelResult), problems };
  } finally {
    await context.close();
    server.close();
  }
}

for (const [name, build] of Object.entries(bundles)) {
  test(`${name}: the bundled page meshes and culls in Chromium`, async () => {
    const dir = join(out, name);
    mkdirSync(dir, { recursive: true });
    build(dir);
    const wasm = readdirSync(dir, { recursive: true }).filter((file) => String(file).endsWith('.wasm'));
    assert.equal(wasm.length, 1, `one .wasm next to the bundle: ${wasm}`);
    const { result, problems } = await inChromium(dir, '/index.html');
    assert.deepEqual(problems, []);
    assert.deepEqual(result, expected);
  });
}

test('a module Worker meshes and culls with the unbundled package, and loads from a path of its own', async () => {
  const { result, problems } = await inChromium(here, '/worker/index.html');
  assert.deepEqual(problems, []);
  const { fromPath, ...rest } = result;
  assert.deepEqual(rest, expected);
  assert.equal(fromPath, 100, 'a relative path resolved against the worker');
});

for (const file of ['node/esm.mjs', 'node/cjs.cjs']) {
  test(`Node ${process.version}, ${file}: import and require of the package`, () => {
    const child = spawnSync(process.execPath, [file], { cwd: here, encoding: 'utf8' });
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stderr, '', 'no warning either');
    assert.deepEqual(JSON.parse(child.stdout), expected);
  });
}

test('Node runs an esbuild CommonJS bundle of the package with korvel.wasm next to it', () => {
  const dir = join(out, 'node-cjs');
  mkdirSync(dir, { recursive: true });
  run(bin('esbuild'), ['node/bundled.js', '--bundle', '--platform=node', `--outfile=${dir}/main.cjs`, '--log-level=error']);
  copyFileSync('node_modules/korvel/dist/korvel.wasm', join(dir, 'korvel.wasm'));
  const child = spawnSync(process.execPath, [join(dir, 'main.cjs')], { cwd: here, encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout), expected);
});

for (const project of ['node', 'dom']) {
  test(`the declarations type-check in a ${project === 'node' ? 'Node-only' : 'DOM'} project`, () => {
    const tsc = spawnSync(bin('tsc'), ['-p', `types/${project}`], { cwd: here, encoding: 'utf8' });
    assert.equal(tsc.status, 0, tsc.stdout + tsc.stderr);
  });
}

test('the results are real', () => {
  assert.ok(existsSync(join(here, 'node_modules', 'korvel', 'README.md')));
  assert.equal(expected.version, 100);
  assert.ok(expected.records > 0 && expected.records % 6 === 0, `${expected.records} records`);
  assert.ok(expected.visible > 0 && expected.visible < 1000, `${expected.visible} of 1000 visible`);
});
