// Seeded value noise, as the native demo has it (demo/src/noise.cpp): a
// 64-bit hash of each lattice point gives it a value in [0, 1], smoothly
// interpolated in between; octave sums make hills and caves. The hash is
// exact (64-bit arithmetic on 32-bit halves), so lattice values are the
// native ones, and the interpolation rounds every step to float as the
// native code does, so the world is the native demo's voxel for voxel.

// The hash works on one 64-bit value held as two 32-bit halves in these
// two variables, so the inner loop allocates nothing.
let hi = 0, lo = 0;

// (hi:lo) *= (bh:bl) mod 2^64. lo * bl is split into 16-bit limbs so every
// partial product is exact in a double.
function multiply(bh, bl) {
  const a0 = lo & 0xffff, a1 = lo >>> 16, b0 = bl & 0xffff, b1 = bl >>> 16;
  const middle = a0 * b1 + a1 * b0;
  const low = a0 * b0 + (middle % 0x10000) * 0x10000;
  hi = (a1 * b1 + Math.floor(middle / 0x10000) + Math.floor(low / 0x100000000)
        + Math.imul(lo, bh) + Math.imul(hi, bl)) >>> 0;
  lo = low >>> 0;
}

// (hi:lo) ^= (hi:lo) >> n for 0 < n < 32.
function xorShiftRight(n) {
  lo = (lo ^ ((lo >>> n) | (hi << (32 - n)))) >>> 0;
  hi = (hi ^ (hi >>> n)) >>> 0;
}

// splitmix64's finaliser: neighbouring lattice points get unrelated values.
function mix() {
  xorShiftRight(30);
  multiply(0xbf58476d, 0x1ce4e5b9);
  xorShiftRight(27);
  multiply(0x94d049bb, 0x133111eb);
  xorShiftRight(31);
}

// mix(seed + 0x9e3779b97f4a7c15 mod 2^64) for a seed below 2^53.
function seedStart(seed) {
  const sum = (seed >>> 0) + 0x7f4a7c15;
  hi = (Math.floor(seed / 0x100000000) + 0x9e3779b9 + Math.floor(sum / 0x100000000)) >>> 0;
  lo = sum >>> 0;
  mix();
  return [hi, lo];
}

const f = Math.fround;
// Smoothstep weights hide the lattice's grid lines.
const fade = (t) => f(f(t * t) * f(3 - f(2 * t)));
const lerp = (a, b, t) => f(a + f(f(b - a) * t));

// The octaves' shifts, 17.3f and 9.1f.
const SHIFT_X = f(17.3), SHIFT_Y = f(9.1);

export class ValueNoise {
  #startHi;
  #startLo;

  constructor(seed) {
    [this.#startHi, this.#startLo] = seedStart(seed);
  }

  // A value in [0, 1) per integer lattice point: the top 24 bits of the hash.
  lattice(x, y, z) {
    hi = this.#startHi;
    lo = (this.#startLo ^ x) >>> 0;
    mix();
    hi = (hi ^ (y >>> 11)) >>> 0;  // ^= y << 21
    lo = (lo ^ (y << 21)) >>> 0;
    mix();
    hi = (hi ^ (z << 10)) >>> 0;  // ^= z << 42
    mix();
    return (hi >>> 8) / 0x1000000;
  }

  at2(x, y) {
    const fx = Math.floor(x), fy = Math.floor(y);
    const tx = fade(f(x - fx)), ty = fade(f(y - fy));
    const bottom = lerp(this.lattice(fx, fy, 0), this.lattice(fx + 1, fy, 0), tx);
    const top = lerp(this.lattice(fx, fy + 1, 0), this.lattice(fx + 1, fy + 1, 0), tx);
    return lerp(bottom, top, ty);
  }

  at3(x, y, z) {
    const fx = Math.floor(x), fy = Math.floor(y), fz = Math.floor(z);
    const tx = fade(f(x - fx)), ty = fade(f(y - fy)), tz = fade(f(z - fz));
    const plane = (k) => lerp(lerp(this.lattice(fx, fy, k), this.lattice(fx + 1, fy, k), tx),
                              lerp(this.lattice(fx, fy + 1, k), this.lattice(fx + 1, fy + 1, k), tx), ty);
    return lerp(plane(fz), plane(fz + 1), tz);
  }

  // Sum of `octaves` layers, each at twice the frequency and half the weight
  // of the one before, rescaled to [0, 1]; each octave is shifted so their
  // lattice points do not line up.
  fractal2(x, y, octaves) {
    let sum = 0, weight = 1, total = 0;
    for (let octave = 0; octave < octaves; ++octave) {
      sum = f(sum + f(weight * this.at2(f(x + f(SHIFT_X * octave)), f(y - f(SHIFT_Y * octave)))));
      total = f(total + weight);
      x = f(x * 2);
      y = f(y * 2);
      weight = f(weight / 2);
    }
    return f(sum / total);
  }
}
