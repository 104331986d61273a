// korvel for JavaScript: the library's WebAssembly build behind checks that
// name the argument at fault. Inputs are copied into the module's memory as
// bytes (never through float conversions, so NaN payloads survive), the
// call runs, and only the bytes the call produced are copied out. Boxes
// written straight into the module's memory (boxStaging) skip their copy in,
// and meshes read where the module wrote them (meshSectionView) skip their
// copy out.
//
// This file has no platform code: index.js says where the module's bytes
// come from and hands them to instantiate().

export const SECTION_BYTES = 4096;
export const RECORD_BYTES = 12;
export const VERTICES_PER_FACE = 6;
export const MAX_SECTION_VERTICES = 73728;
export const PLANE_FLOATS = 24;
export const BOX_FLOATS = 6;

// The face-vertex record as vertex attributes: byte offsets within the
// 12-byte record, component counts and types (little-endian), with the WebGL
// type enum for vertexAttribIPointer (UNSIGNED_BYTE, UNSIGNED_SHORT). x, y, z
// are adjacent bytes and u, v adjacent shorts, so each is one attribute.
export const RECORD_STRIDE = RECORD_BYTES;
const UNSIGNED_BYTE = 0x1401;
const UNSIGNED_SHORT = 0x1403;
export const RECORD_ATTRIBUTES = Object.freeze({
  position: Object.freeze({ offset: 0, components: 3, type: 'uint8', glType: UNSIGNED_BYTE }),
  face: Object.freeze({ offset: 3, components: 1, type: 'uint8', glType: UNSIGNED_BYTE }),
  uv: Object.freeze({ offset: 4, components: 2, type: 'uint16', glType: UNSIGNED_SHORT }),
  block: Object.freeze({ offset: 8, components: 1, type: 'uint16', glType: UNSIGNED_SHORT }),
  light: Object.freeze({ offset: 10, components: 1, type: 'uint16', glType: UNSIGNED_SHORT }),
});
// The same record for a WebGPU vertex buffer layout, whose formats come in
// pairs and fours only: position and face as one uint8x4, u and v as one
// uint16x2, block and light as one uint16x2. Shader locations are the host's.
export const RECORD_WEBGPU_ATTRIBUTES = Object.freeze([
  Object.freeze({ format: 'uint8x4', offset: 0 }),
  Object.freeze({ format: 'uint16x2', offset: 4 }),
  Object.freeze({ format: 'uint16x2', offset: 8 }),
]);

const WASM_PAGE = 65536;
const ALIGN = 64;
// The module's memory may grow to 2 GiB (its declared maximum): the batch
// region, which starts past the fixed buffers, limits the box count.
export const MAX_MEMORY_BYTES = 2 ** 31;
const REQUIRED_EXPORTS = ['memory', '__heap_base', '_initialize', 'korvel_get_version', 'korvel_vec3_dot',
                          'korvel_mesh_chunk_section', 'korvel_cull_aabb_batch'];

// A caller's typed array is read through %TypedArray%.prototype's own
// getters, captured here, and never through the object: an own property, a
// subclass or a Proxy could answer anything and run code that re-enters the
// module in the middle of a call. Each getter reads an internal slot, which
// works for typed arrays from any realm and gives undefined
// ([[TypedArrayName]]) or throws (the others) for anything else. Calls go
// through Function.prototype.call as it was at load.
const uncurryThis = Function.prototype.bind.bind(Function.prototype.call);
const TypedArrayPrototype = Object.getPrototypeOf(Uint8Array.prototype);
const intrinsicGetter = (key) => uncurryThis(Object.getOwnPropertyDescriptor(TypedArrayPrototype, key).get);
const typedArrayName = intrinsicGetter(Symbol.toStringTag);
const bufferOf = intrinsicGetter('buffer');
const byteOffsetOf = intrinsicGetter('byteOffset');
const byteLengthOf = intrinsicGetter('byteLength');
const lengthOf = intrinsicGetter('length');
// Copies bytes between views the package made itself.
const copyBytes = uncurryThis(TypedArrayPrototype.set);

const TYPED_ARRAY_NAMES = new Set(['Int8Array', 'Uint8Array', 'Uint8ClampedArray', 'Int16Array', 'Uint16Array',
                                   'Int32Array', 'Uint32Array', 'Float16Array', 'Float32Array', 'Float64Array',
                                   'BigInt64Array', 'BigUint64Array']);

// What a wrong argument is: a typed array by its internal slot, anything else
// by the name of what made it (a Symbol.toStringTag could claim anything).
// Reading the constructor may run the caller's code; this runs only on the
// way to an error, with nothing written yet.
function describe(value) {
  if (value === null) return 'null';
  if (typeof value !== 'object' && typeof value !== 'function') return typeof value;
  const kind = typedArrayName(value);
  if (kind !== undefined) return kind;
  let made;
  try {
    made = value.constructor?.name;
  } catch {
    return 'Object';
  }
  if (TYPED_ARRAY_NAMES.has(made))
    return `a Proxy or another look-alike of a ${made}, not a typed array itself (pass the array it wraps)`;
  return typeof made === 'string' && made ? made : 'Object';
}

function requireNumber(value, name) {
  if (typeof value !== 'number') throw new TypeError(`${name} must be a number, got ${describe(value)}`);
}

function requireCount(value, name, low, high, what) {
  requireNumber(value, name);
  if (!Number.isInteger(value) || value < low || value > high)
    throw new RangeError(`${name} must be a whole number of ${what} from ${low} to ${high}, got ${value}`);
}

// A detached buffer cannot take a new view.
function isDetached(buffer) {
  try {
    new Uint8Array(buffer, 0, 0);
    return false;
  } catch {
    return true;
  }
}

// A Uint8Array of the package's own over a checked array's first
// `byteLength` bytes (see #requireArray).
function bytesOf(array, byteLength = array.byteLength) {
  return new Uint8Array(array.buffer, array.byteOffset, byteLength);
}

function alignUp(n) {
  return Math.ceil(n / ALIGN) * ALIGN;
}

function bitsFor(count) {
  return Math.ceil(count / 8);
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

// The most boxes whose floats and bits fit below the memory's maximum, and
// no more than the module's int32 count.
function maxBoxesFrom(batch) {
  const fits = (n) => alignUp(batch + n * BOX_FLOATS * 4) + bitsFor(n) <= MAX_MEMORY_BYTES;
  let n = Math.min(0x7fffffff, Math.floor((MAX_MEMORY_BYTES - batch) / (BOX_FLOATS * 4 + 1 / 8)));
  while (!fits(n)) --n;
  return n;
}

// Bytes of a visibility bitset for `count` boxes: ceil(count / 8), for any
// count the library's int32 takes (a batch is further bounded by maxBoxes).
export function bitsetBytes(count) {
  requireCount(count, 'count', 0, 0x7fffffff, 'boxes');
  return bitsFor(count);
}

class Korvel {
  #exports;
  #memory;
  #at;
  #maxBoxes;
  // Bytes of the latest boxStaging: the bits go after it, so that culling a
  // prefix of the staging never writes over the rest of it.
  #stagingBytes = 0;
  // The memory buffers views were handed out on (boxStaging,
  // meshSectionView): growth detaches them, which the checks then name.
  #handedOut = new WeakSet();
  // The latest meshSectionView, until a call meshes again.
  #currentMeshView = null;

  constructor(instance) {
    this.#exports = instance.exports;
    this.#memory = instance.exports.memory;
    this.#at = layout(instance.exports.__heap_base.value);
    this.#maxBoxes = maxBoxesFrom(this.#at.batch);
    this.#exports._initialize();
  }

  /** The most boxes one cullBoxes call or boxStaging takes. */
  get maxBoxes() {
    return this.#maxBoxes;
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
    const input = this.#requireSection(section);
    let output;
    if (out !== undefined) {
      output = this.#requireArray(out, 'Uint8Array', 'out');
      if (output.length < RECORD_BYTES)
        throw new RangeError(`out must hold at least one ${RECORD_BYTES}-byte record, got ${output.length} bytes`);
    }
    const capacity = output === undefined ? MAX_SECTION_VERTICES
                                          : Math.min(Math.floor(output.length / RECORD_BYTES), MAX_SECTION_VERTICES);
    const produced = this.#mesh(input, capacity);
    const result = output === undefined ? new Uint8Array(produced.length)
                                        : new Uint8Array(output.buffer, output.byteOffset, produced.length);
    copyBytes(result, produced);
    return result;
  }

  // The fast path: the whole mesh as a view of the module's memory, where
  // the call wrote it, with no copy. The next call into this module may
  // overwrite it or (memory growth) empty it; upload or copy it before.
  meshSectionView(section) {
    const view = this.#mesh(this.#requireSection(section), MAX_SECTION_VERTICES);
    this.#handedOut.add(this.#memory.buffer);
    this.#currentMeshView = view;
    return view;
  }

  // Whether `view` is the latest meshSectionView's and still shows its
  // mesh: no call has meshed since (both meshing calls write the same
  // place) and the memory has not grown (which empties it).
  isCurrentMeshView(view) {
    return view !== null && view === this.#currentMeshView && bufferOf(view) === this.#memory.buffer;
  }

  // A Float32Array of `count` boxes inside the module's memory, where
  // cullBoxes reads its boxes: a batch written here and passed to cullBoxes
  // (whole, or a prefix from its start) is not copied again, which for large
  // batches is a third of the call. It is the very place every batch goes:
  // a cullBoxes call with other boxes copies them over it. A later call that
  // needs more memory (a larger staging or batch) may move the memory and
  // empty this view (length 0); ask again then.
  boxStaging(count) {
    requireCount(count, 'count', 0, this.#maxBoxes, 'boxes');
    const bytes = count * BOX_FLOATS * 4;
    this.#reserve(alignUp(this.#at.batch + bytes) + bitsFor(count), 'count');
    this.#stagingBytes = bytes;
    const buffer = this.#memory.buffer;
    this.#handedOut.add(buffer);
    return new Float32Array(buffer, this.#at.batch, count * BOX_FLOATS);
  }

  // { visible, bits }: bit i % 8 of bits[i / 8] is box i. Given `bits` is
  // filled in place; its bits past the last box keep their value. No boxes
  // are no work: { visible: 0 }, with the given bits untouched or an empty
  // array, once every argument has passed its checks (the library's own
  // call refuses a count of 0, so it is not made).
  cullBoxes(planes, boxes, bits) {
    const planeArray = this.#requireArray(planes, 'Float32Array', 'planes');
    if (planeArray.length !== PLANE_FLOATS)
      throw new RangeError(`planes must be ${PLANE_FLOATS} floats, got ${planeArray.length}`);
    const boxArray = this.#requireArray(boxes, 'Float32Array', 'boxes');
    const floats = boxArray.length;
    if (floats % BOX_FLOATS !== 0)
      throw new RangeError(`boxes must be ${BOX_FLOATS} floats per box, got ${floats} floats`);
    const count = floats / BOX_FLOATS;
    if (count > this.#maxBoxes)
      throw new RangeError(`boxes must be at most ${this.#maxBoxes} boxes (the module's 2 GiB memory), got ${count}`);
    const bitBytes = bitsFor(count);
    const bitArray = bits === undefined ? undefined : this.#requireArray(bits, 'Uint8Array', 'bits');
    if (bitArray !== undefined && bitArray.length < bitBytes)
      throw new RangeError(`bits must be at least ${bitBytes} bytes for ${count} boxes, got ${bitArray.length}`);
    if (count === 0) return { visible: 0, bits: bits ?? new Uint8Array(0) };
    const at = this.#at;
    const boxesAt = at.batch;
    const bitsAt = alignUp(boxesAt + Math.max(boxArray.byteLength, this.#stagingBytes));
    const memoryBefore = this.#memory.buffer;
    const staged = boxArray.buffer === memoryBefore && boxArray.byteOffset === boxesAt;
    this.#reserve(bitsAt + bitBytes, 'boxes');
    const memory = this.#memory.buffer;
    // Growth moved the bytes of any argument that is a view of the memory.
    for (const array of [planeArray, boxArray, bitArray]) if (array?.buffer === memoryBefore) array.buffer = memory;

    copyBytes(new Uint8Array(memory, at.planes, planeArray.byteLength), bytesOf(planeArray));
    if (!staged) copyBytes(new Uint8Array(memory, boxesAt, boxArray.byteLength), bytesOf(boxArray));
    const result = bits ?? new Uint8Array(bitBytes);
    const resultBytes = bitArray === undefined ? result : bytesOf(bitArray, bitBytes);
    // The last byte goes in too: the call keeps its bits past the last box.
    const moduleBits = new Uint8Array(memory, bitsAt, bitBytes);
    copyBytes(moduleBits, resultBytes);
    const visible = this.#exports.korvel_cull_aabb_batch(at.planes, boxesAt, count, bitsAt);
    copyBytes(resultBytes, moduleBits);
    return { visible, bits: result };
  }

  #requireSection(section) {
    const input = this.#requireArray(section, 'Uint8Array', 'section');
    if (input.length !== SECTION_BYTES)
      throw new RangeError(`section must be ${SECTION_BYTES} bytes, got ${input.length}`);
    return input;
  }

  // A typed array of the named kind from any realm, with its bytes there:
  // what it is, read once through the intrinsic getters ({ length, buffer,
  // byteOffset, byteLength }), for every later step to use instead of it.
  #requireArray(value, type, name) {
    if (typedArrayName(value) !== type) throw new TypeError(`${name} must be a ${type}, got ${describe(value)}`);
    const array = { length: lengthOf(value), buffer: bufferOf(value), byteOffset: byteOffsetOf(value),
                    byteLength: byteLengthOf(value) };
    if (array.length !== 0 || !isDetached(array.buffer)) return array;
    if (this.#handedOut.has(array.buffer))
      throw new TypeError(`${name} is a staging view invalidated by memory growth: a later call grew the module's `
                          + 'memory; ask for the view again');
    throw new TypeError(`${name} is detached: its ArrayBuffer was transferred or resized away`);
  }

  // Copies the checked section in and meshes it: a view of the records in
  // memory. Meshing never grows the memory.
  #mesh(section, capacity) {
    const at = this.#at;
    const memory = this.#memory.buffer;
    copyBytes(new Uint8Array(memory, at.section, SECTION_BYTES), bytesOf(section));
    this.#currentMeshView = null;
    const records = this.#exports.korvel_mesh_chunk_section(at.section, at.mesh, capacity);
    return new Uint8Array(memory, at.mesh, records * RECORD_BYTES);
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

// ---- loading

const tagOf = (value) => Object.prototype.toString.call(value);
const isUrl = (value) => value instanceof URL || tagOf(value) === '[object URL]';
const isResponse = (value) => tagOf(value) === '[object Response]';
const isModule = (value) => tagOf(value) === '[object WebAssembly.Module]';
const isBytes = (value) => ArrayBuffer.isView(value) || ['[object ArrayBuffer]', '[object SharedArrayBuffer]'].includes(tagOf(value));
const isThenable = (value) => typeof value?.then === 'function';

function failure(what, cause) {
  return new Error(`korvel: ${what} failed: ${cause?.message ?? cause}`, { cause });
}

function korvelFrom(instance, what) {
  const missing = REQUIRED_EXPORTS.find((name) => !(name in instance.exports));
  if (missing) throw new Error(`korvel: ${what} is not korvel's WebAssembly module (it has no export ${missing})`);
  return new Korvel(instance);
}

async function fromBytes(bytes, what) {
  try {
    return (await WebAssembly.instantiate(bytes, {})).instance;
  } catch (error) {
    throw failure(`instantiating ${what}`, error);
  }
}

// Compiles while the body arrives where the runtime can; a server that
// sends the wrong MIME type (which streaming compilation refuses with a
// TypeError) gets the bytes compiled instead.
async function fromResponse(response, what) {
  if (!response.ok) throw new Error(`korvel: fetching ${what} failed: HTTP ${response.status} ${response.statusText}`.trimEnd());
  if (typeof WebAssembly.instantiateStreaming === 'function') {
    try {
      return (await WebAssembly.instantiateStreaming(response.clone(), {})).instance;
    } catch (error) {
      if (!(error instanceof TypeError)) throw failure(`instantiating ${what}`, error);
    }
  }
  let bytes;
  try {
    bytes = await response.arrayBuffer();
  } catch (error) {
    throw failure(`reading the body of ${what}`, error);
  }
  return fromBytes(bytes, what);
}

// The module from what a host hands over. `platform` knows the default
// location, the base a relative string resolves against, and how a URL is
// read (a Response or the bytes).
export async function instantiate(source, platform) {
  let what = 'the wasm option';
  if (source === undefined) source = platform.packaged();
  if (typeof source === 'string') {
    try {
      source = platform.resolve(source);
    } catch (error) {
      throw new TypeError(`korvel: the wasm option "${source}" is neither a path nor a URL (${error.message})`, { cause: error });
    }
  }
  if (isThenable(source)) {
    what = 'the promise given as wasm';
    try {
      source = await source;
    } catch (error) {
      throw failure(`awaiting ${what}`, error);
    }
  }
  if (isUrl(source)) {
    what = source.href;
    source = await platform.read(source);
  }
  const given = (kind) => (what === 'the wasm option' ? `the given ${kind}` : what);
  let instance;
  if (isResponse(source)) {
    what = source.url || given('Response');
    instance = await fromResponse(source, what);
  } else if (isModule(source)) {
    what = 'the given WebAssembly.Module';
    try {
      instance = await WebAssembly.instantiate(source, {});
    } catch (error) {
      throw failure(`instantiating ${what}`, error);
    }
  } else if (isBytes(source)) {
    what = given('bytes');
    instance = await fromBytes(source, what);
  } else {
    throw new TypeError('korvel: load({ wasm }) takes a URL, a path or URL string, a Response or a promise of one, '
                        + `a WebAssembly.Module or the module's bytes; got ${describe(source)}`);
  }
  return korvelFrom(instance, what);
}

export async function fetchUrl(url) {
  try {
    return await fetch(url);
  } catch (error) {
    throw failure(`fetching ${url.href}`, error);
  }
}
