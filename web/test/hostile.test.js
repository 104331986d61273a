// Arrays that run code when they are read: own getters for buffer,
// byteOffset, byteLength and length, a subclass's methods and species, a
// Proxy. The package reads a caller's typed array once, through the
// built-in getters, and calls nothing on it, so no caller code runs inside
// a call: none can lie about the array or re-enter the module between the
// copy in and the call. Each case is compared with the same call on plain
// arrays, and none of the caller's code may have run.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { korvelModule } from './helpers.js';

const korvel = await korvelModule.load();

// The box [-10, 10]^3 as six inward planes, and six planes that cull every box.
const cubePlanes = new Float32Array([1, 0, 0, 10, -1, 0, 0, 10, 0, 1, 0, 10, 0, -1, 0, 10, 0, 0, 1, 10, 0, 0, -1, 10]);
const cullEverything = new Float32Array(24).map((_, i) => (i % 4 === 3 ? -1 : 0));
const tenInside = new Float32Array(10 * 6).map((_, i) => (i % 6 < 3 ? -1 : 1));

function singleVoxel() {
  const section = new Uint8Array(4096);
  section[2 * 256 + 3 * 16 + 1] = 9;
  return section;
}

// The caller code that ran, by what ran it.
let ran = [];

// Calls back into the module: one that culls every box (so a call that
// took its planes would see nothing visible), one that meshes another
// section, one that grows the module's memory (detaching every view of it).
const reenter = {
  cull: () => korvel.cullBoxes(cullEverything, new Float32Array(3 * 6)),
  mesh: () => korvel.meshSectionView(new Uint8Array(4096).fill(1)),
  grow: () => {
    const memoryBytes = korvel.boxStaging(1).buffer.byteLength;
    korvel.cullBoxes(cubePlanes, new Float32Array(6 * (Math.ceil(memoryBytes / 24) + 1024)));
  },
};

// `array` with own getters for `names`; each records that it ran, runs
// `then` and returns what `value` makes of the true value.
function withGetters(array, names, then = () => {}, value = (real) => real) {
  const TypedArray = Object.getPrototypeOf(Uint8Array.prototype);
  for (const name of names) {
    const real = Object.getOwnPropertyDescriptor(TypedArray, name).get.call(array);
    Object.defineProperty(array, name, {
      get() {
        ran.push(name);
        then();
        return value(real);
      },
    });
  }
  return array;
}

const everyGetter = ['buffer', 'byteOffset', 'byteLength', 'length'];

// A subclass whose methods and species re-enter the module when used.
function reentrantSubclass(Base, then) {
  class Reentrant extends Base {
    static get [Symbol.species]() {
      ran.push('species');
      then();
      return Base;
    }

    set(...args) {
      ran.push('set');
      then();
      return super.set(...args);
    }

    subarray(...args) {
      ran.push('subarray');
      then();
      return super.subarray(...args);
    }
  }
  return Reentrant;
}

function firstCalls(count) {
  let calls = 0;
  return (real) => (++calls <= count ? real : 6_000_000);
}

// [case, the call with hostile arguments, the same call on plain ones]
const cases = [
  ['boxes whose getters re-enter with planes that cull everything',
   () => korvel.cullBoxes(cubePlanes, withGetters(tenInside.slice(), everyGetter, reenter.cull)),
   () => korvel.cullBoxes(cubePlanes, tenInside)],
  ['boxes whose length is one box when checked and a million after',
   () => korvel.cullBoxes(cubePlanes, withGetters(tenInside.slice(0, 6), ['length'], undefined, firstCalls(1))),
   () => korvel.cullBoxes(cubePlanes, tenInside.slice(0, 6))],
  ['boxes whose byteLength claims a gigabyte',
   () => korvel.cullBoxes(cubePlanes, withGetters(tenInside.slice(), ['byteLength'], undefined, () => 2 ** 30)),
   () => korvel.cullBoxes(cubePlanes, tenInside)],
  ['planes whose getters grow the memory',
   () => korvel.cullBoxes(withGetters(cubePlanes.slice(), everyGetter, reenter.grow), tenInside),
   () => korvel.cullBoxes(cubePlanes, tenInside)],
  ['planes whose byteOffset points at other planes',
   () => {
     const both = new Float32Array(48);
     both.set(cubePlanes);
     both.set(cullEverything, 24);
     return korvel.cullBoxes(withGetters(both.subarray(0, 24), ['byteOffset'], undefined, () => 96), tenInside);
   },
   () => korvel.cullBoxes(cubePlanes, tenInside)],
  ['bits of a subclass whose set, subarray and species re-enter',
   () => {
     const Bits = reentrantSubclass(Uint8Array, reenter.cull);
     return korvel.cullBoxes(cubePlanes, tenInside, new Bits([0, 0xa4]));
   },
   () => korvel.cullBoxes(cubePlanes, tenInside, new Uint8Array([0, 0xa4]))],
  ['a section of 16 bytes whose length claims 4096',
   () => korvel.meshSection(withGetters(singleVoxel().subarray(0, 16), ['length'], undefined, () => 4096)),
   () => korvel.meshSection(singleVoxel().subarray(0, 16))],
  ['an out of a subclass whose set, subarray and species re-enter',
   () => {
     const Out = reentrantSubclass(Uint8Array, reenter.mesh);
     return korvel.meshSection(singleVoxel(), new Out(1000));
   },
   () => korvel.meshSection(singleVoxel(), new Uint8Array(1000))],
  ['an out of 120 bytes whose length claims room for every mesh',
   () => korvel.meshSection(singleVoxel(), withGetters(new Uint8Array(120), ['length'], undefined, () => 73728 * 12)),
   () => korvel.meshSection(singleVoxel(), new Uint8Array(120))],
];

// What a call gave, as plain values: a result's bytes, or its error.
function outcome(call) {
  try {
    const result = call();
    if (ArrayBuffer.isView(result)) return { bytes: [...new Uint8Array(result.buffer, result.byteOffset, result.byteLength)] };
    return { visible: result.visible, bits: [...result.bits] };
  } catch (error) {
    return { error: `${error.constructor.name}: ${error.message}` };
  }
}

for (const [name, hostile, plain] of cases) {
  test(`read once through the built-in getters, no code of its own run: ${name}`, () => {
    ran = [];
    const got = outcome(hostile);
    const caller = ran;
    assert.deepEqual(got, outcome(plain));
    assert.deepEqual(caller, [], 'the caller\'s code ran');
  });
}

test('a result is a Uint8Array over the given array, however it was made', () => {
  const Out = reentrantSubclass(Uint8Array, reenter.mesh);
  const out = new Out(1000);
  ran = [];
  const mesh = korvel.meshSection(singleVoxel(), out);
  assert.equal(Object.getPrototypeOf(mesh), Uint8Array.prototype);
  assert.equal(mesh.buffer, out.buffer);
  assert.equal(mesh.length, 36 * 12);
  const Bits = reentrantSubclass(Uint8Array, reenter.cull);
  const bits = new Bits(2);
  assert.equal(korvel.cullBoxes(cubePlanes, tenInside, bits).bits, bits, 'the given bits, filled');
  assert.deepEqual(ran, []);
});

test('a Proxy of a typed array is named as one, not as what it wraps', () => {
  for (const [call, name, kind] of [
    [(p) => korvel.meshSection(p), 'section', 'Uint8Array'],
    [(p) => korvel.cullBoxes(p, tenInside), 'planes', 'Float32Array'],
    [(p) => korvel.cullBoxes(cubePlanes, tenInside, p), 'bits', 'Uint8Array'],
  ]) {
    const wrapped = kind === 'Uint8Array' ? new Uint8Array(4096) : cubePlanes.slice();
    assert.throws(() => call(new Proxy(wrapped, {})), (error) => error instanceof TypeError
      && error.message.startsWith(`${name} must be a ${kind}, got a Proxy or another look-alike of a ${kind}`), name);
  }
});

test('isCurrentMeshView tells a meshSectionView kept too long from the latest one', () => {
  const full = korvel.meshSectionView(new Uint8Array(4096).fill(1));
  assert.ok(korvel.isCurrentMeshView(full));
  korvel.cullBoxes(cubePlanes, tenInside);
  assert.ok(korvel.isCurrentMeshView(full), 'a cull that does not grow the memory leaves it');
  const voxel = korvel.meshSectionView(singleVoxel());
  // The stale view keeps its length: the new mesh, then the old one's tail.
  assert.equal(full.length, 6 * 256 * 6 * 12);
  assert.deepEqual(full.subarray(0, voxel.length), voxel);
  assert.ok(!korvel.isCurrentMeshView(full));
  assert.ok(korvel.isCurrentMeshView(voxel));
  korvel.meshSection(singleVoxel());
  assert.ok(!korvel.isCurrentMeshView(voxel), 'meshSection writes over it too');
  const last = korvel.meshSectionView(singleVoxel());
  for (const other of [last.slice(), last.subarray(0), new Uint8Array(1), undefined, null, {}])
    assert.ok(!korvel.isCurrentMeshView(other), 'only the very view returned');
  reenter.grow();
  assert.ok(!korvel.isCurrentMeshView(last), 'memory growth empties it');
});
