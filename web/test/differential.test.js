// The differential program (web/wasm/differential.cpp): the library's
// WebAssembly build against tests/reference on tens of thousands of random,
// world-like and hostile inputs, built by `npm run build` next to the module.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const program = fileURLToPath(new URL('../../build-wasm/korvel_wasm_differential.js', import.meta.url));

test('the WebAssembly mesher and culler match the reference', { timeout: 300_000 }, () => {
  assert.ok(existsSync(program), `${program} is missing: run \`npm run build\` first`);
  const run = spawnSync(process.execPath, [program], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /^all \d+ mesher and \d+ culler calls match the reference$/m);
});
