/** Bytes in a section: voxel (x, y, z) is byte y*256 + z*16 + x; 0 is empty. */
export const SECTION_BYTES: 4096;
/** Bytes per face-vertex record: x y z face (u8), u v block light (u16 LE). */
export const RECORD_BYTES: 12;
export const VERTICES_PER_FACE: 6;
/** Records that always suffice for one section's mesh. */
export const MAX_SECTION_VERTICES: 73728;
/** Six planes (a, b, c, d): inside when a*x + b*y + c*z + d >= 0. */
export const PLANE_FLOATS: 24;
/** min x, y, z, max x, y, z. */
export const BOX_FLOATS: 6;

/** Bytes of a visibility bitset for `count` boxes: ceil(count / 8). */
export function bitsetBytes(count: number): number;

export interface CullResult {
  /** Boxes kept. */
  visible: number;
  /** Box i is visible when (bits[i >> 3] >> (i & 7)) & 1; the given array, or a fresh one. */
  bits: Uint8Array;
}

export interface Korvel {
  /** 100. */
  version(): number;
  /** ((ax*bx + ay*by) + az*bz), each step rounded to float, never fused. */
  vec3Dot(ax: number, ay: number, az: number, bx: number, by: number, bz: number): number;
  /**
   * Meshes one section. Returns the records' bytes (12 per record), a view of
   * the start of `out` when given (the longest run of whole faces that fits;
   * nothing after it written), else a fresh copy.
   * @throws TypeError when section or out is not a Uint8Array
   * @throws RangeError when section is not 4096 bytes or out is under 12 bytes
   */
  meshSection(section: Uint8Array, out?: Uint8Array): Uint8Array;
  /**
   * Culls boxes against six planes. `bits`, when given, is filled in place
   * (its bits past the last box keep their value).
   * @throws TypeError when planes or boxes is not a Float32Array, or bits not a Uint8Array
   * @throws RangeError on a wrong length: planes 24, boxes 6 per box (at least one), bits ceil(n/8)
   */
  cullBoxes(planes: Float32Array, boxes: Float32Array, bits?: Uint8Array): CullResult;
}

export interface LoadOptions {
  /** Where korvel.wasm is (default: next to this module), or its bytes. */
  wasm?: URL | string | BufferSource;
}

/** Instantiates the WebAssembly module. */
export function load(options?: LoadOptions): Promise<Korvel>;

declare const _default: { load: typeof load };
export default _default;
