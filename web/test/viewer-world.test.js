// The viewer's world is the native demo's (demo/src/world.cpp), voxel for
// voxel: the FNV-1a 64 hashes below are of every section's bytes, in the
// world's section order, as the native generator makes them. The lattice
// values are the native value_noise's, printed with nine digits.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ValueNoise } from '../viewer/noise.js';
import { generateWorld } from '../viewer/world.js';
import { fnv1a64 } from './helpers.js';

function worldHash(world) {
  const bytes = new Uint8Array(world.sections.length * 4096);
  world.sections.forEach((section, i) => bytes.set(section, i * 4096));
  return fnv1a64(bytes);
}

test('lattice values are the native hash, negative coordinates and large seeds included', () => {
  const cases = [
    [5, [-3000009, -226, 275], 0.696085870],
    [5, [-1000003, -72, 93], 0.199146271],
    [5, [0, 5, 2], 0.747119069],
    [5, [2000006, 159, -180], 0.407047570],
    [0x5eed, [3, 4, 5], 0.594459951],
  ];
  for (const [seed, [x, y, z], expected] of cases)
    assert.equal(new ValueNoise(seed).lattice(x, y, z).toFixed(9), expected.toFixed(9), `seed ${seed} at ${x}, ${y}, ${z}`);
});

test('worlds are the native demo\'s, voxel for voxel', { timeout: 120_000 }, () => {
  for (const [columns, seed, hash] of [[8, 1, '53fba0d5cc91da09'], [3, 0x1234567890, '6ca77645b2cefb54']])
    assert.equal(worldHash(generateWorld(columns, seed)), hash, `${columns} columns, seed ${seed}`);
});
