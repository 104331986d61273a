// The library's rules written plainly in JavaScript, one voxel and face, one
// box and plane at a time: the peer the benchmark measures the WebAssembly
// build against, and a second oracle for the package's tests. Same records,
// same bits as the library.

// c(u, v) of each face: the voxel's corner, moved to the face's side, plus u
// and v along the face's axes (-Y +Y: u x, v z; -Z +Z: u x, v y; -X +X: u z, v y).
function faceCorner(face, x, y, z, u, v) {
  switch (face) {
    case 0: return [x + u, y, z + v];
    case 1: return [x + u, y + 1, z + v];
    case 2: return [x + u, y + v, z];
    case 3: return [x + u, y + v, z + 1];
    case 4: return [x, y + v, z + u];
    default: return [x + 1, y + v, z + u];
  }
}

// The two triangles c(0,0) c(1,0) c(1,1) and c(0,0) c(1,1) c(0,1).
const US = [0, 1, 1, 0, 1, 0];
const VS = [0, 0, 1, 0, 1, 1];
// Within a voxel: -Y, +Y, -X, +X, -Z, +Z.
const FACE_ORDER = [0, 1, 4, 5, 2, 3];

function faceShows(section, face, x, y, z) {
  const i = y * 256 + z * 16 + x;
  switch (face) {
    case 0: return y === 0 || section[i - 256] === 0;
    case 1: return y === 15 || section[i + 256] === 0;
    case 2: return z === 0 || section[i - 16] === 0;
    case 3: return z === 15 || section[i + 16] === 0;
    case 4: return x === 0 || section[i - 1] === 0;
    default: return x === 15 || section[i + 1] === 0;
  }
}

function writeFace(view, offset, face, x, y, z, block) {
  for (let k = 0; k < 6; ++k) {
    const [cx, cy, cz] = faceCorner(face, x, y, z, US[k], VS[k]);
    const at = offset + 12 * k;
    view.setUint8(at, cx);
    view.setUint8(at + 1, cy);
    view.setUint8(at + 2, cz);
    view.setUint8(at + 3, face);
    view.setUint16(at + 4, US[k], true);
    view.setUint16(at + 6, VS[k], true);
    view.setUint16(at + 8, block, true);
    view.setUint16(at + 10, 0xf0f0, true);
  }
}

// Records written into `out` (a Uint8Array), whole faces only.
export function meshSection(section, out) {
  const view = new DataView(out.buffer, out.byteOffset, out.byteLength);
  const capacity = Math.floor(out.length / 12);
  let records = 0;
  for (let y = 0; y < 16; ++y)
    for (let z = 0; z < 16; ++z)
      for (let x = 0; x < 16; ++x) {
        const block = section[y * 256 + z * 16 + x];
        if (block === 0) continue;
        for (const face of FACE_ORDER) {
          if (!faceShows(section, face, x, y, z) || records + 6 > capacity) continue;
          writeFace(view, records * 12, face, x, y, z, block);
          records += 6;
        }
      }
  return records;
}

// Float32 arithmetic: a product or sum of floats, exact in double, rounded
// once to float (double rounding is harmless for + and *).
const f = Math.fround;

// Visible boxes; bit i % 8 of bits[i >> 3] is box i.
export function cullBoxes(planes, boxes, bits) {
  const count = boxes.length / 6;
  let visible = 0;
  for (let i = 0; i < count; ++i) {
    const b = 6 * i;
    let rejected = false;
    for (let k = 0; k < 6 && !rejected; ++k) {
      const a = planes[4 * k], bb = planes[4 * k + 1], c = planes[4 * k + 2], d = planes[4 * k + 3];
      // The positive vertex: per axis the max field when the coefficient is > 0.
      const x = a > 0 ? boxes[b + 3] : boxes[b];
      const y = bb > 0 ? boxes[b + 4] : boxes[b + 1];
      const z = c > 0 ? boxes[b + 5] : boxes[b + 2];
      const s = f(f(f(f(a * x) + f(bb * y)) + f(c * z)) + d);
      rejected = s < 0;
    }
    const bit = 1 << (i & 7);
    if (rejected) {
      bits[i >> 3] &= ~bit;
    } else {
      bits[i >> 3] |= bit;
      ++visible;
    }
  }
  return visible;
}

export function vec3Dot(ax, ay, az, bx, by, bz) {
  return f(f(f(f(ax) * f(bx)) + f(f(ay) * f(by))) + f(f(az) * f(bz)));
}
