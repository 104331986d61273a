// Declarations for the package (index.js; the build copies them to
// index.d.cts for index.cjs, which CommonJS projects get). They name no
// global that a project's lib may lack (no DOM, no Node type, no URL), so
// they compile in a Node-only project, a browser one, or one with
// lib es2022 alone: the Response a host passes is described by what the
// package uses of it, and URL and WebAssembly.Module are the project's own
// where it declares them.

/** Bytes in a section: voxel (x, y, z) is byte y*256 + z*16 + x; 0 is empty. */
export const SECTION_BYTES: 4096;
/** Bytes per face-vertex record: x y z face (u8), u v block light (u16 LE). */
export const RECORD_BYTES: 12;
/** The records' stride in a vertex buffer (RECORD_BYTES). */
export const RECORD_STRIDE: 12;
export const VERTICES_PER_FACE: 6;
/** Records that always suffice for one section's mesh. */
export const MAX_SECTION_VERTICES: 73728;
/** Six planes (a, b, c, d): inside when a*x + b*y + c*z + d >= 0. */
export const PLANE_FLOATS: 24;
/** min x, y, z, max x, y, z. */
export const BOX_FLOATS: 6;
/** The module's memory never grows past this (2 GiB), which bounds a batch. */
export const MAX_MEMORY_BYTES: 2147483648;

/** One vertex attribute of the record, for vertexAttribIPointer and the like. */
export interface RecordAttribute {
  /** Byte offset within the 12-byte record. */
  readonly offset: number;
  readonly components: number;
  /** Little-endian unsigned integers. */
  readonly type: 'uint8' | 'uint16';
  /** WebGL's UNSIGNED_BYTE (0x1401) or UNSIGNED_SHORT (0x1403). */
  readonly glType: 0x1401 | 0x1403;
}

/** position (x y z), face, uv (u v), block, light. */
export const RECORD_ATTRIBUTES: {
  readonly position: RecordAttribute;
  readonly face: RecordAttribute;
  readonly uv: RecordAttribute;
  readonly block: RecordAttribute;
  readonly light: RecordAttribute;
};

/**
 * The record for a WebGPU vertex buffer layout: position and face as one
 * uint8x4 at 0, u v as uint16x2 at 4, block and light as uint16x2 at 8.
 */
export const RECORD_WEBGPU_ATTRIBUTES: readonly [
  { readonly format: 'uint8x4'; readonly offset: 0 },
  { readonly format: 'uint16x2'; readonly offset: 4 },
  { readonly format: 'uint16x2'; readonly offset: 8 },
];

/**
 * Bytes of a visibility bitset for `count` boxes: ceil(count / 8).
 * @throws TypeError when count is not a number
 * @throws RangeError when count is not a whole number from 0 to 2^31 - 1
 */
export function bitsetBytes(count: number): number;

export interface CullResult {
  /** Boxes kept: 0 for no boxes. */
  visible: number;
  /** Box i is visible when (bits[i >> 3] >> (i & 7)) & 1; the given array, or a fresh one (empty for no boxes). */
  bits: Uint8Array;
}

/**
 * A module instance. Every call reads a typed array argument once, through the
 * built-in typed-array getters (its kind, buffer, offset and length), and
 * calls nothing on it: no getter, method, species constructor or Proxy trap of
 * the caller's runs during a call. Results made over a given array are plain
 * Uint8Arrays over its buffer, whatever its class.
 */
export interface Korvel {
  /** The most boxes one cullBoxes call or boxStaging takes (about 89 million: the 2 GiB memory). */
  readonly maxBoxes: number;
  /** 100. */
  version(): number;
  /** ((ax*bx + ay*by) + az*bz), each step rounded to float, never fused. */
  vec3Dot(ax: number, ay: number, az: number, bx: number, by: number, bz: number): number;
  /**
   * Meshes one section. Returns the records' bytes (12 per record), a view of
   * the start of `out` when given (the longest run of whole faces that fits;
   * nothing after it written), else a fresh copy.
   * @throws TypeError when section or out is not a Uint8Array (a Proxy of one is not), or is detached
   * @throws RangeError when section is not 4096 bytes or out is under 12 bytes
   */
  meshSection(section: Uint8Array, out?: Uint8Array): Uint8Array;
  /**
   * The fast path: meshes one section and returns the whole mesh as a view of
   * the module's memory, where it was written, with nothing copied; ready for
   * gl.bufferData or GPUQueue.writeBuffer. Treat it as invalid after the next
   * call into this module: the next mesh is written over it (the view keeps
   * its length, so it shows the new mesh followed by the old one's tail), and
   * memory growth empties it. isCurrentMeshView tells.
   * @throws TypeError when section is not a Uint8Array (a Proxy of one is not), or is detached
   * @throws RangeError when section is not 4096 bytes
   */
  meshSectionView(section: Uint8Array): Uint8Array;
  /**
   * True when `view` is the very array the latest meshSectionView returned and
   * it still shows that mesh: no call has meshed since and the memory has not
   * grown. False for anything else (a copy or subarray of it included).
   */
  isCurrentMeshView(view: Uint8Array): boolean;
  /**
   * Culls boxes against six planes. `bits`, when given, is filled in place
   * (its bits past the last box keep their value). No boxes (an empty
   * `boxes`) give `{ visible: 0, bits }` with the given bits untouched, or
   * an empty Uint8Array: nothing is written.
   * @throws TypeError when planes or boxes is not a Float32Array, or bits not a Uint8Array (a Proxy of one is
   *   not), or one is detached
   * @throws RangeError on a wrong length: planes 24, boxes 6 per box (0 to maxBoxes), bits ceil(n/8)
   */
  cullBoxes(planes: Float32Array, boxes: Float32Array, bits?: Uint8Array): CullResult;
  /**
   * `count` boxes' worth of floats inside the module's memory, where cullBoxes
   * reads its boxes: a batch written here (passed whole, or as a prefix from
   * its start) is not copied again. Every batch goes there: cullBoxes with
   * other boxes copies them over it. A later call that needs more memory may
   * empty this view (length 0); ask again then.
   * @throws TypeError when count is not a number
   * @throws RangeError when count is not a whole number from 0 to maxBoxes
   */
  boxStaging(count: number): Float32Array;
}

/** What load() reads of a fetch Response (a DOM or Node Response is one). */
export interface ResponseLike {
  readonly ok: boolean;
  readonly status: number;
  readonly statusText: string;
  readonly url: string;
  arrayBuffer(): Promise<ArrayBuffer>;
  clone(): ResponseLike;
}

/**
 * A compiled WebAssembly.Module, where the project's types declare one (an
 * empty interface there, hence the `object`: no number or string passes).
 */
export type CompiledModule = typeof globalThis extends { WebAssembly: { Module: { prototype: infer M } } } ? M & object
                                                                                                          : never;

/** The project's URL class (the DOM's, or Node's through @types/node), where its types declare one. */
export type HostURL = typeof globalThis extends { URL: { prototype: infer U } } ? U & object : never;

export type WasmSource = HostURL | string | ArrayBuffer | ArrayBufferView | SharedArrayBuffer | ResponseLike
  | PromiseLike<ResponseLike> | CompiledModule;

export interface LoadOptions {
  /**
   * Where korvel.wasm is (default: next to this module): a URL; a string,
   * resolved against the page (browsers, workers) or the working directory
   * (Node); a Response or a promise of one (compiled as it streams where the
   * runtime can); a compiled WebAssembly.Module; or the module's bytes.
   */
  wasm?: WasmSource;
}

/** Instantiates the WebAssembly module; rejects with an error that names korvel and what was tried. */
export function load(options?: LoadOptions): Promise<Korvel>;

declare const _default: { load: typeof load };
export default _default;
