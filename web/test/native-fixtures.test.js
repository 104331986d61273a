// test/fixtures/native.json against the native library as it is now: the
// file is rebuilt from web/native/make_fixtures.cpp and the freshly built
// libkorvel and must be the same bytes, so native.test.js compares the
// WebAssembly build with today's native outputs, not with an old copy.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { fixtureFile, nativeFixtures } from '../native/fixtures.mjs';

test('the native fixtures are what the native library writes', { timeout: 600_000 }, () => {
  const fresh = nativeFixtures();
  const stored = readFileSync(fixtureFile, 'utf8');
  if (fresh === stored) return;
  const at = [...fresh].findIndex((c, i) => c !== stored[i]);
  assert.fail(`test/fixtures/native.json differs from the native library's output from character ${at} on `
              + `(${JSON.stringify(stored.slice(at, at + 40))} stored, ${JSON.stringify(fresh.slice(at, at + 40))} now): `
              + 'run `npm run fixtures` and check why');
});
