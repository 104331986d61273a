// The WebAssembly build against the native library's own outputs on shared
// inputs (test/fixtures/native.json, written by native/make_fixtures.cpp):
// meshes at every capacity class, culls of camera scenes and of hostile
// planes and boxes (NaN of both signs, +-inf, +-0, subnormals, raw bits) over
// random prior bits, and dot products whose NaN results show whose NaN
// survived. Compared by bit pattern.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { bitsOfFloat, bytesFromBase64, fixture, floatFromBits, floatsFromBase64, fnv1a64, korvelModule } from './helpers.js';

const native = fixture('native.json');
const korvel = await korvelModule.load();

test('version is the native one', () => {
  assert.equal(korvel.version(), native.version);
});

test('meshes are the native bytes at every capacity', () => {
  let calls = 0;
  native.meshes.forEach(({ section, results }, index) => {
    const input = bytesFromBase64(section);
    for (const { capacity, records, fnv1a64: hash } of results) {
      const mesh = korvel.meshSection(input, new Uint8Array(capacity * 12));
      assert.equal(mesh.length, records * 12, `section ${index}, capacity ${capacity}: record count`);
      assert.equal(fnv1a64(mesh), hash, `section ${index}, capacity ${capacity}: records`);
      ++calls;
    }
  });
  assert.ok(calls >= 40);
});

test('culls are the native visible counts and bits, prior bits included', () => {
  native.culls.forEach(({ planes, boxes, prior, visible, bits }, index) => {
    const result = korvel.cullBoxes(floatsFromBase64(planes), floatsFromBase64(boxes), bytesFromBase64(prior));
    assert.equal(result.visible, visible, `cull ${index}: visible`);
    assert.deepEqual(result.bits, bytesFromBase64(bits), `cull ${index}: bits`);
  });
});

test('dot products are the native bits, NaN payloads and signs included', () => {
  let nans = 0;
  native.dots.forEach(([ax, ay, az, bx, by, bz, expected], index) => {
    const r = korvel.vec3Dot(...[ax, ay, az, bx, by, bz].map(floatFromBits));
    const got = bitsOfFloat(r);
    if (Number.isNaN(r)) ++nans;
    assert.equal(got.toString(16), expected.toString(16), `dot ${index}: ${[ax, ay, az, bx, by, bz].map((b) => b.toString(16))}`);
  });
  assert.ok(nans > 100, 'the fixtures exercise NaN results');
});
