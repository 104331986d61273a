// korvel for JavaScript: the library's WebAssembly build behind checks that
// name the argument at fault. Inputs are copied into the module's memory as
// bytes (never through float conversions, so NaN payloads survive), the
// call runs, and only the bytes the call produced are copied out.

export const SECTION_BYTES = 4096;
export const RECORD_BYTES = 12;
export const VERTICES_PER_FACE = 6;
export const MAX_SECTION_VERTICES = 73728;
export const PLANE_FLOATS = 24;
export const BOX_FLOATS = 6;

const WASM_PAGE = 65536;
const ALIGN = 64;
// The module's int32 count: larger batches could not be passed at all.
const MAX_BOXES = 0x7fffffff;

export function bitsetBytes(count) {
  return Math.ceil(count / 8);
}

function alignUp(n) {
  return Math.ceil(n / ALIGN) * ALIGN;
}

function requireNumber(value, name) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a number, got ${typeof value}`);
}

function requireArray(value, Type, name) {
  if (!(value instanceof Type)) {
    const got = value === null ? 'null' : value?.constructor?.name ?? typeof value;
    throw new TypeError(`${name} must be a ${Type.name}, got ${got}`);
  }
}

function bytesOf(view) {
  return new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
}

// Where the package keeps the arguments, from __heap_base up (the module has
// no heap of its own): the section, room for the largest mesh, the planes,
// then the boxes and their bits, whose region grows with the batch.
function layout(heapBase) {
  const section = alignUp(heapBase);
  const mesh = alignUp(section + SECTION_BYTES);
  const planes = alignUp(mesh + MAX_SECTION_VERTICES * RECORD_BYTES);
  const batch = alignUp(planes + PLANE_FLOATS * 4);
  return { section, mesh, planes, batch };
}

class Korvel {
  #exports;
  #memory;
  #at;

  constructor(instance) {
    this.#exports = instance.exports;
    this.#memory = instance.exports.memory;
    this.#at = layout(instance.exports.__heap_base.value);
    this.#exports._initialize();
  }

  version() {
    return this.#exports.korvel_get_version();
  }

  vec3Dot(ax, ay, az, bx, by, bz) {
    const args = { ax, ay, az, bx, by, bz };
    for (const name in args) requireNumber(args[name], name);
    return this.#exports.korvel_vec3_dot(ax, ay, az, bx, by, bz);
  }

  // The records' bytes (12 per record, the native little-endian layout): a
  // view of the start of `out` when given, else a fresh copy. An `out` too
  // small for the mesh gets the longest run of whole faces that fits, and
  // nothing after it is written.
  meshSection(section, out) {
    requireArray(section, Uint8Array, 'section');
    if (section.length !== SECTION_BYTES)
      throw new RangeError(`section must be ${SECTION_BYTES} bytes, got ${section.length}`);
    if (out !== undefined) {
      requireArray(out, Uint8Array, 'out');
      if (out.length < RECORD_BYTES)
        throw new RangeError(`out must hold at least one ${RECORD_BYTES}-byte record, got ${out.length} bytes`);
    }
    const capacity = out === undefined ? MAX_SECTION_VERTICES
                                       : Math.min(Math.floor(out.length / RECORD_BYTES), MAX_SECTION_VERTICES);
    const at = this.#at;
    new Uint8Array(this.#memory.buffer, at.section, SECTION_BYTES).set(section);
    const records = this.#exports.korvel_mesh_chunk_section(at.section, at.mesh, capacity);
    const produced = new Uint8Array(this.#memory.buffer, at.mesh, records * RECORD_BYTES);
    if (out === undefined) return produced.slice();
    out.set(produced);
    return out.subarray(0, produced.length);
  }

  // { visible, bits }: bit i % 8 of bits[i / 8] is box i. Given `bits` is
  // filled in place; its bits past the last box keep their value.
  cullBoxes(planes, boxes, bits) {
    requireArray(planes, Float32Array, 'planes');
    if (planes.length !== PLANE_FLOATS)
      throw new RangeError(`planes must be ${PLANE_FLOATS} floats, got ${planes.length}`);
    requireArray(boxes, Float32Array, 'boxes');
    if (boxes.length === 0 || boxes.length % BOX_FLOATS !== 0)
      throw new RangeError(`boxes must be ${BOX_FLOATS} floats per box and at least one box, got ${boxes.length} floats`);
    const count = boxes.length / BOX_FLOATS;
    if (count > MAX_BOXES) throw new RangeError(`boxes must be at most ${MAX_BOXES} boxes, got ${count}`);
    const bitBytes = bitsetBytes(count);
    if (bits !== undefined) {
      requireArray(bits, Uint8Array, 'bits');
      if (bits.length < bitBytes)
        throw new RangeError(`bits must be at least ${bitBytes} bytes for ${count} boxes, got ${bits.length}`);
    }
    const at = this.#at;
    const boxesAt = at.batch;
    const bitsAt = alignUp(boxesAt + boxes.byteLength);
    this.#reserve(bitsAt + bitBytes, 'boxes');

    const memory = this.#memory.buffer;
    new Uint8Array(memory, at.planes, planes.byteLength).set(bytesOf(planes));
    new Uint8Array(memory, boxesAt, boxes.byteLength).set(bytesOf(boxes));
    const result = bits ?? new Uint8Array(bitBytes);
    // The last byte goes in too: the call keeps its bits past the last box.
    new Uint8Array(memory, bitsAt, bitBytes).set(result.subarray(0, bitBytes));
    const visible = this.#exports.korvel_cull_aabb_batch(at.planes, boxesAt, count, bitsAt);
    result.set(new Uint8Array(this.#memory.buffer, bitsAt, bitBytes));
    return { visible, bits: result };
  }

  // Grows the memory to `end` bytes before anything is written.
  #reserve(end, name) {
    const short = end - this.#memory.buffer.byteLength;
    if (short <= 0) return;
    try {
      this.#memory.grow(Math.ceil(short / WASM_PAGE));
    } catch {
      throw new RangeError(`${name} is too large for the WebAssembly memory (${end} bytes needed)`);
    }
  }
}

async function wasmBytes(url) {
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`korvel: fetching ${url} failed: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

// Instantiates korvel.wasm from next to this file, or from `options.wasm`
// (a URL, or the module's bytes).
export async function load(options = {}) {
  const source = options.wasm ?? new URL('./korvel.wasm', import.meta.url);
  const bytes = source instanceof URL || typeof source === 'string' ? await wasmBytes(new URL(source, import.meta.url))
                                                                    : source;
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new Korvel(instance);
}

export default { load };
