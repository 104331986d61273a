// What every build of the test app computes with the package it was given:
// a mesh (through the view and through `out`, which must agree), a cull,
// and a summary the runner compares with the same computation in Node.
// Takes the package's namespace, so it imports nothing itself.

// FNV-1a, 32 bits: enough to tell two outputs apart.
function hash(bytes) {
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h.toString(16).padStart(8, '0');
}

// Terrain-like: solid below a wavy height, with holes.
function section() {
  const s = new Uint8Array(4096);
  for (let y = 0; y < 16; ++y)
    for (let z = 0; z < 16; ++z)
      for (let x = 0; x < 16; ++x)
        if (y < 6 + ((x * 3 + z * 5) % 7) && (x * y + z) % 11 !== 0) s[y * 256 + z * 16 + x] = 1 + ((x + y + z) % 200);
  return s;
}

// A frustum that is the box [-10, 10]^3, and boxes around it.
const planes = [1, 0, 0, 10, -1, 0, 0, 10, 0, 1, 0, 10, 0, -1, 0, 10, 0, 0, 1, 10, 0, 0, -1, 10];
function boxes(count) {
  const b = new Float32Array(count * 6);
  for (let i = 0; i < count; ++i) {
    const x = ((i * 37) % 60) - 30, y = ((i * 11) % 40) - 20, z = ((i * 23) % 50) - 25;
    b.set([x, y, z, x + 1 + (i % 4), y + 2, z + 1], 6 * i);
  }
  return b;
}

export async function check(korvel, options) {
  const instance = await korvel.load(options);
  const input = section();
  const view = instance.meshSectionView(input);
  const viewHash = hash(view);
  const out = instance.meshSection(input, new Uint8Array(korvel.MAX_SECTION_VERTICES * korvel.RECORD_BYTES));
  if (hash(out) !== viewHash) throw new Error('meshSectionView and meshSection(section, out) differ');
  const count = 1000;
  const { visible, bits } = instance.cullBoxes(new Float32Array(planes), boxes(count),
                                               new Uint8Array(korvel.bitsetBytes(count)));
  return {
    version: instance.version(),
    records: out.length / korvel.RECORD_STRIDE,
    mesh: viewHash,
    visible,
    bits: hash(bits),
    uvOffset: korvel.RECORD_ATTRIBUTES.uv.offset,
  };
}
