// Shared by the package's tests: the built package (by its own name, so
// through package.json's exports as a dependant resolves it), fixture
// decoding and the hash the native fixture writer uses.
import { readFileSync } from 'node:fs';

export const korvelModule = await import('korvel').catch((error) => {
  throw new Error(`dist/ is missing or broken: run \`npm run build\` first (${error.message})`);
});

export function fixture(name) {
  return JSON.parse(readFileSync(new URL(`./fixtures/${name}`, import.meta.url), 'utf8'));
}

export function bytesFromBase64(text) {
  const buffer = Buffer.from(text, 'base64');
  return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength).slice();
}

// Float32Array over base64 bytes, bit patterns untouched.
export function floatsFromBase64(text) {
  return new Float32Array(bytesFromBase64(text).buffer);
}

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);
export function floatFromBits(bits) {
  u32[0] = bits;
  return f32[0];
}
export function bitsOfFloat(value) {
  f32[0] = value;
  return u32[0];
}

// FNV-1a, 64 bits, as two 32-bit halves: h * 0x100000001b3 mod 2^64 is
// h * 0x1b3 + (h << 40).
export function fnv1a64(bytes) {
  let lo = 0x84222325, hi = 0xcbf29ce4;
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    const product = lo * 0x1b3;
    hi = (Math.imul(hi, 0x1b3) + Math.floor(product / 0x100000000) + (lo << 8)) >>> 0;
    lo = product >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// A small deterministic generator (xorshift32), so failures reproduce.
export function rng(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

export function randomSection(next, density, maxBlock = 255) {
  const section = new Uint8Array(4096);
  const threshold = density * 0x100000000;
  for (let i = 0; i < section.length; ++i) if (next() < threshold) section[i] = 1 + (next() % maxBlock);
  return section;
}
