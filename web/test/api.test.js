// The package's interface: what each call returns, where it writes, and the
// errors that name the argument at fault before anything is written. A
// plain JavaScript implementation of the same rules (bench/reference.js) is
// the oracle for random inputs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import vm from 'node:vm';

import * as plain from '../bench/reference.js';
import { korvelModule, randomSection, rng } from './helpers.js';

const korvel = await korvelModule.load();
const CANARY = 0xa5;

function canaryBytes(length) {
  return new Uint8Array(length).fill(CANARY);
}

function allCanary(bytes) {
  return bytes.every((b) => b === CANARY);
}

// One solid voxel at (1, 2, 3) with id 9: six faces, 36 records.
function singleVoxel() {
  const section = new Uint8Array(4096);
  section[2 * 256 + 3 * 16 + 1] = 9;
  return section;
}

// A frustum that is the box [-10, 10]^3: inside when each plane's s >= 0.
const cubePlanes = new Float32Array([1, 0, 0, 10, -1, 0, 0, 10, 0, 1, 0, 10, 0, -1, 0, 10, 0, 0, 1, 10, 0, 0, -1, 10]);

test('load gives the module; version and constants', async () => {
  assert.equal(korvel.version(), 100);
  assert.equal(korvelModule.SECTION_BYTES, 4096);
  assert.equal(korvelModule.RECORD_BYTES, 12);
  assert.equal(korvelModule.MAX_SECTION_VERTICES, 73728);
  assert.equal(korvelModule.bitsetBytes(17), 3);
  const again = await korvelModule.default.load({ wasm: new URL('../dist/korvel.wasm', import.meta.url) });
  assert.equal(again.version(), 100);
});

test('vec3Dot rounds each step to float in order', () => {
  assert.equal(korvel.vec3Dot(1, 2, 3, 4, 5, 6), 32);
  // 2^24 + 1 is not a float: ((2^24 * 1 + 1 * 1) + 0) rounds to 2^24.
  assert.equal(korvel.vec3Dot(2 ** 24, 1, 0, 1, 1, 0), 2 ** 24);
  // Products are rounded before the sum: 0.1f * 0.1f, not 0.01.
  assert.equal(korvel.vec3Dot(0.1, 0, 0, 0.1, 0, 0), Math.fround(Math.fround(0.1) * Math.fround(0.1)));
  assert.ok(Object.is(korvel.vec3Dot(-0, 0, 0, 1, 0, 0), 0), '-0 + +0 is +0');
  assert.ok(Number.isNaN(korvel.vec3Dot(Infinity, 0, 0, 0, 0, 0)));
});

test('meshSection returns a fresh copy of the whole mesh', () => {
  const mesh = korvel.meshSection(singleVoxel());
  assert.equal(mesh.length, 36 * 12);
  const view = new DataView(mesh.buffer, mesh.byteOffset, mesh.byteLength);
  // The first face is -Y at y = 2: corner c(0,0) = (1, 2, 3).
  assert.deepEqual([...mesh.subarray(0, 4)], [1, 2, 3, 0]);
  for (let r = 0; r < 36; ++r) {
    assert.equal(view.getUint16(12 * r + 8, true), 9, 'block');
    assert.equal(view.getUint16(12 * r + 10, true), 0xf0f0, 'light');
  }
  // Faces within a voxel: -Y, +Y, -X, +X, -Z, +Z.
  assert.deepEqual([0, 1, 2, 3, 4, 5].map((f) => mesh[72 * f + 3]), [0, 1, 4, 5, 2, 3]);
  // Not a view of the module's memory: a later call leaves it alone.
  const copy = mesh.slice();
  korvel.meshSection(new Uint8Array(4096).fill(1));
  assert.deepEqual(mesh, copy);
  assert.equal(korvel.meshSection(new Uint8Array(4096)).length, 0);
});

test('meshSection into out: a view of its start, whole faces only, the rest untouched', () => {
  const full = korvel.meshSection(singleVoxel());
  // [capacity in bytes, records expected]
  for (const [bytes, records] of [[36 * 12 + 100, 36], [36 * 12, 36], [35 * 12, 30], [13 * 12 + 5, 12], [7 * 12, 6], [12, 0]]) {
    const out = canaryBytes(bytes);
    const mesh = korvel.meshSection(singleVoxel(), out);
    assert.equal(mesh.buffer, out.buffer, `${bytes} bytes: a view of out`);
    assert.equal(mesh.byteOffset, out.byteOffset);
    assert.equal(mesh.length, records * 12, `${bytes} bytes: records`);
    assert.deepEqual(mesh, full.subarray(0, records * 12));
    assert.ok(allCanary(out.subarray(records * 12)), `${bytes} bytes: nothing written past the faces`);
  }
  // A subarray with an offset is written at its own start.
  const backing = canaryBytes(1000);
  const mesh = korvel.meshSection(singleVoxel(), backing.subarray(100, 100 + 6 * 12));
  assert.equal(mesh.byteOffset, 100);
  assert.ok(allCanary(backing.subarray(0, 100)) && allCanary(backing.subarray(100 + 72)));
  assert.deepEqual(mesh, full.subarray(0, 72));
});

test('meshSection matches the plain JavaScript mesher on random sections', () => {
  const next = rng(77);
  const out = new Uint8Array(73728 * 12);
  for (const density of [0, 0.01, 0.2, 0.5, 0.8, 1]) {
    for (let k = 0; k < 6; ++k) {
      const section = randomSection(next, density, k % 2 ? 3 : 255);
      const records = plain.meshSection(section, out);
      assert.deepEqual(korvel.meshSection(section), out.subarray(0, records * 12), `density ${density}, #${k}`);
    }
  }
});

test('cullBoxes: visible count, bit order, and bits past the last box kept', () => {
  // Boxes inside, outside on +x, straddling, and outside on -z.
  const boxes = new Float32Array([-1, -1, -1, 1, 1, 1, 11, 0, 0, 12, 1, 1, 9, 9, 9, 20, 20, 20, 0, 0, -30, 1, 1, -11]);
  const fresh = korvel.cullBoxes(cubePlanes, boxes);
  assert.equal(fresh.visible, 2);
  assert.deepEqual([...fresh.bits], [0b0101]);

  const bits = new Uint8Array([0xf2, CANARY]);
  const given = korvel.cullBoxes(cubePlanes, boxes, bits);
  assert.equal(given.bits, bits, 'the given array is filled in place');
  assert.equal(given.visible, 2);
  assert.deepEqual([...bits], [0xf5, CANARY], 'bits 4..7 and later bytes keep their value');
});

// [no boxes, bits given or undefined]: each gives { visible: 0 } and writes nothing.
const noBoxes = [
  ['an empty Float32Array', () => new Float32Array(0), undefined],
  ['an empty Float32Array, bits given', () => new Float32Array(0), canaryBytes(2)],
  ['an empty Float32Array, empty bits given', () => new Float32Array(0), new Uint8Array(0)],
  ['an empty subarray of boxes', () => new Float32Array(6 * 4).fill(1).subarray(6, 6), canaryBytes(1)],
  ['an empty staging', () => korvel.boxStaging(0), canaryBytes(1)],
  ['an empty view of a staging', () => korvel.boxStaging(4).subarray(0, 0), undefined],
];

test('no boxes: visible 0, the given bits untouched or an empty array, the module\'s memory unchanged', () => {
  for (const [name, boxesOf, given] of noBoxes) {
    const staged = korvel.boxStaging(4);
    staged.set(new Float32Array(6 * 4).map((_, i) => i + 0.5));
    const before = staged.slice();
    const boxes = boxesOf();
    const mesh = korvel.meshSectionView(singleVoxel());
    const bitsBefore = given?.slice();
    const result = korvel.cullBoxes(cubePlanes, boxes, given);
    assert.equal(result.visible, 0, `${name}: visible`);
    if (given === undefined) {
      assert.ok(result.bits instanceof Uint8Array && result.bits.length === 0, `${name}: an empty array`);
    } else {
      assert.equal(result.bits, given, `${name}: the given array`);
      assert.deepEqual(given, bitsBefore, `${name}: nothing written to bits`);
    }
    assert.ok(korvel.isCurrentMeshView(mesh), `${name}: nothing meshed or grown`);
    assert.deepEqual(korvel.boxStaging(4), before, `${name}: the staged boxes are as they were`);
  }
  assert.equal(korvel.boxStaging(0).length, 0);
});

test('cullBoxes matches the plain JavaScript culler on random scenes and batch sizes', () => {
  const next = rng(4242);
  const coord = () => (next() / 0x100000000) * 80 - 40;
  for (const count of [1, 7, 8, 9, 63, 64, 65, 1000, 4099]) {
    const boxes = new Float32Array(count * 6);
    for (let i = 0; i < boxes.length; i += 6) {
      const x = coord(), y = coord(), z = coord(), size = (next() % 8) + 1;
      boxes.set([x, y, z, x + size, y + size, z + size], i);
    }
    const planes = cubePlanes.map((v, i) => (i % 4 === 3 ? v : v * (0.5 + next() / 0x100000000)));
    const prior = new Uint8Array(korvelModule.bitsetBytes(count)).map(() => next() & 255);
    const want = prior.slice();
    const visible = plain.cullBoxes(planes, boxes, want);
    const got = korvel.cullBoxes(planes, boxes, prior.slice());
    assert.equal(got.visible, visible, `${count} boxes: visible`);
    assert.deepEqual(got.bits, want, `${count} boxes: bits`);
  }
});

test('cullBoxes grows the module memory for a large batch and keeps working after', () => {
  const count = 300_000;
  const boxes = new Float32Array(count * 6);
  for (let i = 0; i < count; ++i) boxes.set(i % 3 ? [0, 0, 0, 1, 1, 1] : [50, 0, 0, 51, 1, 1], 6 * i);
  const result = korvel.cullBoxes(cubePlanes, boxes);
  assert.equal(result.visible, count - count / 3);
  assert.equal(result.bits.length, count / 8);
  assert.equal(korvel.meshSection(singleVoxel()).length, 36 * 12);
});

test('boxes staged in the module memory give the copied call\'s results, whole or as a prefix', () => {
  const next = rng(77);
  const coord = () => (next() / 0x100000000) * 80 - 40;
  for (const count of [1, 9, 1000, 4099]) {
    const staged = korvel.boxStaging(count);
    assert.equal(staged.length, count * 6);
    for (let i = 0; i < staged.length; i += 6) {
      const x = coord(), y = coord(), z = coord();
      staged.set([x, y, z, x + 3, y + 3, z + 3], i);
    }
    for (const used of [count, Math.ceil(count / 2)]) {
      const boxes = staged.subarray(0, used * 6);
      const copied = korvel.cullBoxes(cubePlanes, boxes.slice());
      const direct = korvel.cullBoxes(cubePlanes, boxes);
      assert.equal(direct.visible, copied.visible, `${used} of ${count} staged boxes: visible`);
      assert.deepEqual(direct.bits, copied.bits, `${used} of ${count} staged boxes: bits`);
    }
  }
  // A view elsewhere in the module's memory is copied like any other array,
  // though it overlaps the staging, and so lands at the staging's start.
  const staged = korvel.boxStaging(16);
  staged.set(new Float32Array(16 * 6).map((_, i) => (i % 6 < 3 ? 0 : 1) + (i >= 48 ? 20 : 0)));
  assert.equal(korvel.cullBoxes(cubePlanes, staged.subarray(0, 8 * 6)).visible, 8, 'the first half is inside');
  assert.equal(korvel.cullBoxes(cubePlanes, staged.subarray(8 * 6)).visible, 0, 'the second half is outside');
  assert.deepEqual(staged.subarray(0, 8 * 6), staged.subarray(8 * 6), 'copied over the staging');
});

test('a larger batch may empty an earlier staging; asking again works', () => {
  const small = korvel.boxStaging(1);
  korvel.cullBoxes(cubePlanes, new Float32Array(6 * 2_000_000));
  const again = korvel.boxStaging(1);
  again.set([0, 0, 0, 1, 1, 1]);
  assert.equal(korvel.cullBoxes(cubePlanes, again).visible, 1);
  assert.ok(small.length === 0 || small.buffer === again.buffer);
});

test('boxes in the module memory, passed to a call that grows it, are read where the growth moved them', async () => {
  const fresh = await korvelModule.load();
  const staging = fresh.boxStaging(1);
  const memory = staging.buffer;
  // From one box past the staging's start to the memory's end: its bits do
  // not fit, so the call grows the memory before it copies the boxes.
  const count = Math.floor((memory.byteLength - staging.byteOffset - 24) / 24);
  const boxes = new Float32Array(memory, staging.byteOffset + 24, count * 6);
  for (let i = 0; i < count; ++i) boxes.set(i % 3 ? [0, 0, 0, 1, 1, 1] : [50, 0, 0, 51, 1, 1], 6 * i);
  const { visible, bits } = fresh.cullBoxes(cubePlanes, boxes);
  assert.equal(boxes.length, 0, 'the memory grew');
  assert.equal(visible, count - Math.ceil(count / 3));
  for (const i of [0, 1, 2, 3, count - 2, count - 1]) assert.equal((bits[i >> 3] >> (i & 7)) & 1, i % 3 ? 1 : 0, `box ${i}`);
});

// [call, error type, argument named in the message]
const misuse = [
  [() => korvel.vec3Dot(1, 2, '3', 4, 5, 6), TypeError, 'az'],
  [() => korvel.vec3Dot(1, 2, 3, 4, 5), TypeError, 'bz'],
  [() => korvel.meshSection(new Array(4096).fill(0)), TypeError, 'section'],
  [() => korvel.meshSection(new Int8Array(4096)), TypeError, 'section'],
  [() => korvel.meshSection(null), TypeError, 'section'],
  [() => korvel.meshSection(new Uint8Array(4095)), RangeError, 'section'],
  [() => korvel.meshSection(new Uint8Array(4097)), RangeError, 'section'],
  [() => korvel.meshSection(singleVoxel(), new Uint16Array(100)), TypeError, 'out'],
  [() => korvel.meshSection(singleVoxel(), new Uint8Array(11)), RangeError, 'out'],
  [() => korvel.cullBoxes(new Float64Array(24), new Float32Array(6)), TypeError, 'planes'],
  [() => korvel.cullBoxes(new Float32Array(23), new Float32Array(6)), RangeError, 'planes'],
  [() => korvel.cullBoxes(cubePlanes, [0, 0, 0, 1, 1, 1]), TypeError, 'boxes'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(13)), RangeError, 'boxes'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(5)), RangeError, 'boxes'],
  // No boxes are checked like any batch.
  [() => korvel.cullBoxes(new Float32Array(23), new Float32Array(0)), RangeError, 'planes'],
  [() => korvel.cullBoxes(new Float64Array(24), new Float32Array(0)), TypeError, 'planes'],
  [() => korvel.cullBoxes(cubePlanes, new Float64Array(0)), TypeError, 'boxes'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(0), new Int8Array(0)), TypeError, 'bits'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(0), [0]), TypeError, 'bits'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(6 * 9), new Int8Array(2)), TypeError, 'bits'],
  [() => korvel.cullBoxes(cubePlanes, new Float32Array(6 * 9), new Uint8Array(1)), RangeError, 'bits'],
  [() => korvel.boxStaging('8'), TypeError, 'count'],
  [() => korvel.boxStaging(-1), RangeError, 'count'],
  [() => korvel.boxStaging(2.5), RangeError, 'count'],
  [() => korvel.boxStaging(2 ** 31), RangeError, 'count'],
  [() => korvel.boxStaging(korvel.maxBoxes + 1), RangeError, 'count'],
  [() => korvel.meshSectionView(new Uint8Array(4095)), RangeError, 'section'],
  [() => korvel.meshSectionView(new Uint16Array(2048)), TypeError, 'section'],
  // Tags that are not the array's own: a plain object and a Float32Array
  // dressed as Uint8Array.
  [() => korvel.meshSection({ [Symbol.toStringTag]: 'Uint8Array', length: 4096 }), TypeError, 'section'],
  [() => korvel.meshSection(Object.defineProperty(new Float32Array(1024), Symbol.toStringTag, { value: 'Uint8Array' })),
   TypeError, 'section'],
  [() => korvel.cullBoxes(cubePlanes, vm.runInNewContext('new Float64Array(6)')), TypeError, 'boxes'],
  [() => korvelModule.bitsetBytes('16'), TypeError, 'count'],
  [() => korvelModule.bitsetBytes(-9), RangeError, 'count'],
  [() => korvelModule.bitsetBytes(NaN), RangeError, 'count'],
  [() => korvelModule.bitsetBytes(2.5), RangeError, 'count'],
  [() => korvelModule.bitsetBytes(2 ** 31), RangeError, 'count'],
];

test('misuse throws TypeError or RangeError naming the argument', () => {
  for (const [call, type, name] of misuse) {
    assert.throws(call, (error) => error instanceof type && new RegExp(`^${name}\\b`).test(error.message),
                  `${call}: ${type.name} naming ${name}`);
  }
});

test('a rejected call writes nothing', () => {
  const out = canaryBytes(11);
  assert.throws(() => korvel.meshSection(new Uint8Array(4095), canaryBytes(1000)), RangeError);
  assert.throws(() => korvel.meshSection(singleVoxel(), out), RangeError);
  assert.ok(allCanary(out));
  // A bad section with a good out: out stays as it was.
  const goodOut = canaryBytes(1000);
  assert.throws(() => korvel.meshSection(new Uint8Array(5000), goodOut), RangeError);
  assert.ok(allCanary(goodOut));

  const bits = canaryBytes(1);
  assert.throws(() => korvel.cullBoxes(cubePlanes, new Float32Array(6 * 9), bits), RangeError);
  assert.ok(allCanary(bits));
  const goodBits = canaryBytes(2);
  assert.throws(() => korvel.cullBoxes(new Float32Array(25), new Float32Array(6 * 9), goodBits), RangeError);
  assert.throws(() => korvel.cullBoxes(cubePlanes, new Float32Array(6 * 9 + 1), goodBits), RangeError);
  assert.ok(allCanary(goodBits));
  // The module still answers as before.
  assert.equal(korvel.cullBoxes(cubePlanes, new Float32Array([0, 0, 0, 1, 1, 1])).visible, 1);
});

test('messages say what the argument is: its own type, detached, or a view memory growth emptied', () => {
  const message = (call) => {
    try {
      call();
    } catch (error) {
      return `${error.constructor.name}: ${error.message}`;
    }
    assert.fail('no error');
  };
  assert.equal(message(() => korvel.meshSection(new Int8Array(4096))), 'TypeError: section must be a Uint8Array, got Int8Array');
  assert.equal(message(() => korvel.meshSection([1])), 'TypeError: section must be a Uint8Array, got Array');
  assert.equal(message(() => korvel.meshSection('x')), 'TypeError: section must be a Uint8Array, got string');

  const section = new Uint8Array(4096);
  structuredClone(section.buffer, { transfer: [section.buffer] });
  assert.match(message(() => korvel.meshSection(section)), /^TypeError: section is detached\b/);
  const bits = new Uint8Array(1);
  structuredClone(bits.buffer, { transfer: [bits.buffer] });
  assert.match(message(() => korvel.cullBoxes(cubePlanes, new Float32Array(6), bits)), /^TypeError: bits is detached\b/);

  const staged = korvel.boxStaging(4);
  const mesh = korvel.meshSectionView(singleVoxel());
  korvel.boxStaging(Math.ceil(korvel_memory_bytes() / 24) + 1000);  // grows the memory
  assert.equal(staged.length, 0);
  assert.match(message(() => korvel.cullBoxes(cubePlanes, staged)),
               /^TypeError: boxes is a staging view invalidated by memory growth\b/);
  assert.match(message(() => korvel.meshSection(singleVoxel(), mesh)),
               /^TypeError: out is a staging view invalidated by memory growth\b/);
  // A live empty view is a wrong length, not a detached one.
  assert.match(message(() => korvel.meshSection(new Uint8Array(0))), /^RangeError: section must be 4096 bytes, got 0$/);

  assert.match(message(() => korvel.boxStaging(korvel.maxBoxes + 1)),
               new RegExp(`^RangeError: count must be a whole number of boxes from 0 to ${korvel.maxBoxes}, got`));
  const noBoxes = new Float32Array(0);
  structuredClone(noBoxes.buffer, { transfer: [noBoxes.buffer] });
  assert.match(message(() => korvel.cullBoxes(cubePlanes, noBoxes)), /^TypeError: boxes is detached\b/,
               'a detached array is refused, not taken for no boxes');
});

// The memory's current size, read through a staging view's buffer.
function korvel_memory_bytes() {
  return korvel.boxStaging(1).buffer.byteLength;
}

test('the box limit is what the module memory\'s declared maximum holds', () => {
  // The memory section of dist/korvel.wasm: id 5, one memory, limits flag,
  // initial and maximum pages as LEB128.
  const wasm = readFileSync(new URL('../dist/korvel.wasm', import.meta.url));
  let at = 8, maximumPages;
  const leb = () => {
    let value = 0, shift = 0, byte;
    do {
      byte = wasm[at++];
      value += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    } while (byte & 0x80);
    return value;
  };
  while (at < wasm.length && maximumPages === undefined) {
    const id = wasm[at++], size = leb(), end = at + size;
    if (id === 5) {
      assert.equal(leb(), 1, 'one memory');
      assert.equal(wasm[at++] & 1, 1, 'the memory declares a maximum');
      leb();
      maximumPages = leb();
    }
    at = end;
  }
  assert.equal(maximumPages * 65536, korvelModule.MAX_MEMORY_BYTES);
  // The boxes and their bits of the largest batch end within it; one more box does not.
  assert.ok(korvel.maxBoxes > 88_000_000 && korvel.maxBoxes < 89_500_000, `${korvel.maxBoxes}`);
  assert.equal(korvelModule.bitsetBytes(korvel.maxBoxes), Math.ceil(korvel.maxBoxes / 8));
  assert.equal(korvelModule.bitsetBytes(0), 0);
});

test('typed arrays from another realm are taken by their kind', () => {
  const context = vm.createContext({});
  const section = vm.runInContext('const s = new Uint8Array(4096); s[2 * 256 + 3 * 16 + 1] = 9; s', context);
  assert.ok(!(section instanceof Uint8Array));
  const out = vm.runInContext('new Uint8Array(1000)', context);
  assert.deepEqual(new Uint8Array(korvel.meshSection(section, out)), korvel.meshSection(singleVoxel()));
  const planes = vm.runInContext(`new Float32Array([${[...cubePlanes]}])`, context);
  const boxes = vm.runInContext('new Float32Array([0, 0, 0, 1, 1, 1, 50, 0, 0, 51, 1, 1])', context);
  const bits = vm.runInContext('new Uint8Array(1)', context);
  const result = korvel.cullBoxes(planes, boxes, bits);
  assert.equal(result.visible, 1);
  assert.equal(result.bits, bits);
  assert.equal(bits[0], 1);
});

test('meshSectionView: the mesh where the module wrote it, valid until the next call', () => {
  const next = rng(99);
  for (const density of [0, 0.05, 0.5, 1]) {
    const section = randomSection(next, density);
    const view = korvel.meshSectionView(section);
    const copy = view.slice();
    assert.deepEqual(copy, korvel.meshSection(section), `density ${density}: the same records`);
    assert.equal(view.byteOffset % 4, 0, 'aligned for a vertex buffer');
  }
  const voxel = korvel.meshSection(singleVoxel());
  const first = korvel.meshSectionView(singleVoxel());
  assert.deepEqual(first, voxel);
  const second = korvel.meshSectionView(new Uint8Array(4096).fill(3));
  assert.equal(first.buffer, second.buffer, 'one place in the module\'s memory');
  assert.equal(first.byteOffset, second.byteOffset);
  assert.equal(second.length, 6 * 256 * 6 * 12);
  assert.deepEqual(first, second.subarray(0, first.length), 'the next call wrote over it');
});

test('the record attributes read the fields the mesher writes', () => {
  const { RECORD_ATTRIBUTES: attributes, RECORD_WEBGPU_ATTRIBUTES: webgpu, RECORD_STRIDE } = korvelModule;
  assert.equal(RECORD_STRIDE, 12);
  // Together they cover the record's 12 bytes once each.
  const size = { uint8: 1, uint16: 2 };
  const covered = new Uint8Array(12);
  for (const { offset, components, type, glType } of Object.values(attributes)) {
    assert.equal(glType, type === 'uint8' ? 0x1401 : 0x1403);
    assert.equal(offset % size[type], 0, 'aligned to its type');
    for (let b = offset; b < offset + components * size[type]; ++b) covered[b] += 1;
  }
  assert.deepEqual([...covered], new Array(12).fill(1));
  const webgpuBytes = { uint8x4: 4, uint16x2: 4 };
  assert.deepEqual(webgpu.map(({ format, offset }) => [offset, webgpuBytes[format]]), [[0, 4], [4, 4], [8, 4]]);

  // The single voxel's first face: -Y at (1, 2, 3), block 9, full light.
  const mesh = korvel.meshSectionView(singleVoxel());
  const view = new DataView(mesh.buffer, mesh.byteOffset, mesh.byteLength);
  const read = ({ offset, components, type }, record) => Array.from({ length: components }, (_, c) =>
    (type === 'uint8' ? view.getUint8(12 * record + offset + c) : view.getUint16(12 * record + offset + 2 * c, true)));
  assert.deepEqual(read(attributes.position, 0), [1, 2, 3]);
  assert.deepEqual(read(attributes.face, 0), [0]);
  assert.deepEqual(read(attributes.block, 0), [9]);
  assert.deepEqual(read(attributes.light, 0), [0xf0f0]);
  const uvs = new Set(Array.from({ length: 6 }, (_, r) => read(attributes.uv, r).join()));
  assert.deepEqual([...uvs].sort(), ['0,0', '0,1', '1,0', '1,1']);
  assert.deepEqual(Array.from({ length: 6 }, (_, f) => read(attributes.face, 6 * f)[0]), [0, 1, 4, 5, 2, 3]);
});
