// The package as an app gets it: `npm pack` of web/ (after `npm run build`
// there), installed here next to the bundlers pinned in package-lock.json,
// then
//   - a page importing it by name, built by esbuild (its default IIFE and
//     ESM), webpack, vite and rollup (with node-resolve, which rollup needs to
//     find node_modules at all) with no configuration, each opened in
//     headless Chromium;
//   - the unbundled browser entry in a module Worker;
//   - a page made of the package README's import-map snippet, the package
//     unbundled under its name, on the page and in a module Worker;
//   - Node importing it, require()-ing it, and running an esbuild CommonJS
//     bundle of it;
//   - its declarations type-checked by the oldest and newest TypeScript
//     pinned here and the one between (5.0, 5.9, 7.1) in a Node-only ESM
//     project, a DOM project, a project with lib es2022 alone, and a
//     CommonJS project with module node16 and nodenext, which is also
//     compiled and run;
//   - every JavaScript snippet of the repository's Markdown type-checked as
//     TypeScript (strict, DOM).
// Each must compute what the built package computes in Node (app/check.js).
// esbuild and rollup do not emit files named by new URL(..., import.meta.url):
// for them the build copies korvel.wasm next to the bundle, the one line the
// package's README asks of their users.
//
//   node run.mjs        (CHROMIUM=/path/to/chromium for another browser)
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync }
  from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { serve } from '../scripts/serve.mjs';
import { check } from './app/check.js';

const here = fileURLToPath(new URL('.', import.meta.url));
const web = fileURLToPath(new URL('..', import.meta.url));
const repo = fileURLToPath(new URL('../..', import.meta.url));
const out = join(here, 'out');
const bin = (name) => join(here, 'node_modules', '.bin', name);

// The TypeScript compilers package.json pins, oldest first; each is called
// by its own path, as their bins share one name.
const compilers = { '5.0': 'typescript-5.0', '5.9': 'typescript', '7.1': 'typescript-7.1' };
function tsc(version, args) {
  return spawnSync(process.execPath, [join(here, 'node_modules', compilers[version], 'bin', 'tsc'), ...args],
                   { cwd: here, encoding: 'utf8' });
}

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
  assert.deepEqual(packed.sort(), ['LICENSE', 'README.md', 'dist/index.cjs', 'dist/index.d.cts', 'dist/index.d.ts',
                                   'dist/index.js', 'dist/korvel.js', 'dist/korvel.wasm', 'package.json'],
                   'the tarball holds the package and no more');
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

// [tsconfig, what the project is]
const typeProjects = [
  ['types/node/tsconfig.json', 'a Node-only ES module project (module nodenext, @types/node, no DOM)'],
  ['types/dom/tsconfig.json', 'a browser project (moduleResolution bundler, DOM, no Node types)'],
  ['types/es2022/tsconfig.json', 'a project with lib es2022 alone, no DOM or Node types'],
  ['types/cjs/tsconfig.node16.json', 'a CommonJS project, module node16'],
  ['types/cjs/tsconfig.nodenext.json', 'a CommonJS project, module nodenext'],
];

for (const version of Object.keys(compilers)) {
  for (const [project, what] of typeProjects) {
    test(`TypeScript ${version}: the declarations type-check in ${what}, every declaration file checked`, () => {
      const checked = tsc(version, ['-p', project, '--noEmit']);
      assert.equal(checked.status, 0, checked.stdout + checked.stderr);
    });
  }
  for (const module of ['node16', 'nodenext']) {
    test(`TypeScript ${version}, module ${module}: the CommonJS project's output runs, with one module for require and import`, () => {
      const dir = join(out, `cjs-${version}-${module}`);
      const built = tsc(version, ['-p', `types/cjs/tsconfig.${module}.json`, '--outDir', dir]);
      assert.equal(built.status, 0, built.stdout + built.stderr);
      writeFileSync(join(dir, 'package.json'), '{ "type": "commonjs" }\n');
      const child = spawnSync(process.execPath, [join(dir, 'usage.js')], { cwd: here, encoding: 'utf8' });
      assert.equal(child.status, 0, child.stderr);
      assert.match(readFileSync(join(dir, 'usage.js'), 'utf8'), /require\("korvel"\)/, 'compiled to require');
      assert.deepEqual(JSON.parse(child.stdout), { version: expected.version, records: 36, visible: 1, oneModule: true });
    });
  }
}

// Each fenced block in `languages` of the given Markdown files (paths from
// the repository's root), as { file, start, code }, read as
// scripts/check-snippets.py reads the C, C++ and Python ones.
function snippets(files, languages) {
  const fence = /^(\s*)(```|~~~)\s*([\w+-]*)\s*$/;
  const found = [];
  for (const file of files) {
    let block = null;
    readFileSync(join(repo, file), 'utf8').split('\n').forEach((line, index) => {
      const match = fence.exec(line);
      if (block === null) {
        if (match?.[3]) block = { start: index + 2, indent: match[1], marker: match[2], language: match[3].toLowerCase(), body: [] };
      } else if (match && !match[3] && match[2] === block.marker) {
        const { start, indent, language, body } = block;
        const code = body.map((text) => (text.startsWith(indent) ? text.slice(indent.length) : text)).join('\n');
        if (languages.includes(language)) found.push({ file, start, code });
        block = null;
      } else {
        block.body.push(line);
      }
    });
  }
  return found;
}

// The repository's Markdown, docs/design/ aside (it records history).
function markdown() {
  return execFileSync('git', ['-C', repo, 'ls-files', '*.md'], { encoding: 'utf8' }).split('\n')
    .filter((file) => file && !file.startsWith('docs/design/'));
}

test('every JavaScript snippet of the documentation type-checks as TypeScript: strict, DOM, the package installed', () => {
  const found = snippets(markdown(), ['js', 'javascript', 'mjs', 'ts', 'typescript']);
  assert.ok(found.some(({ file }) => file === 'web/README.md') && found.some(({ file }) => file === 'README.md'),
            'the snippets of README.md and web/README.md are found');
  // Each its own module in one folder, which sees the installed package as
  // a project's root does (node_modules beside it).
  const dir = join(out, 'snippets');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  symlinkSync(join(here, 'node_modules'), join(dir, 'node_modules'));
  const names = new Map(found.map((snippet) => [`${snippet.file.replaceAll('/', '_')}_${snippet.start}.ts`, snippet]));
  for (const [name, { code }] of names) writeFileSync(join(dir, name), `${code}\nexport {};\n`);
  writeFileSync(join(dir, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { lib: ['es2022', 'dom'], types: [], target: 'es2022', module: 'esnext', moduleResolution: 'bundler',
                       strict: true, skipLibCheck: false, noEmit: true },
    files: [...names.keys(), join(here, 'snippets', 'context.d.ts')],
  }, null, 2));
  const checked = tsc('5.9', ['-p', join(dir, 'tsconfig.json')]);
  // Errors at FILE.md:LINE, where the reader sees them.
  const said = (checked.stdout + checked.stderr).replace(/^(\S+\.ts)\((\d+),(\d+)\)/gm, (whole, name, line, column) => {
    const snippet = names.get(name.split(/[\\/]/).pop());
    return snippet ? `${snippet.file}:${snippet.start + Number(line) - 1}:${column}` : whole;
  });
  assert.equal(checked.status, 0, said);
});

test('a page made of web/README\'s import-map snippet: the package by name, unbundled, and in a module Worker', async () => {
  const html = snippets(['web/README.md'], ['html']);
  assert.equal(html.length, 1, 'one HTML snippet in web/README.md, the import map');
  const dir = join(out, 'importmap');
  mkdirSync(dir, { recursive: true });
  page(dir, `${html[0].code}\n<script type="module" src="/importmap/main.js"></script>`);
  const { result, problems } = await inChromium(here, '/out/importmap/index.html');
  assert.deepEqual(problems, []);
  assert.deepEqual(result.page, expected, 'the page');
  assert.deepEqual(result.worker, expected, 'a module Worker given import.meta.resolve(\'korvel\')');
  assert.deepEqual(result.bare, { errorEvent: 'Event', hasMessage: false },
                   'a module Worker importing korvel by name fails with an error event that says nothing, as web/README says');
});

test('the results are real', () => {
  assert.ok(existsSync(join(here, 'node_modules', 'korvel', 'README.md')));
  assert.equal(expected.version, 100);
  assert.ok(expected.records > 0 && expected.records % 6 === 0, `${expected.records} records`);
  assert.ok(expected.visible > 0 && expected.visible < 1000, `${expected.visible} of 1000 visible`);
});
