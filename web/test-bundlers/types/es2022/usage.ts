// A project whose lib is es2022 alone (no DOM, no Node types) and whose
// declarations are all checked: the package's must name no global this lib
// lacks (URL, Response, fetch, WebAssembly).
import { MAX_SECTION_VERTICES, RECORD_BYTES, bitsetBytes, load } from 'korvel';
import type { CullResult, Korvel, LoadOptions } from 'korvel';

const korvel: Korvel = await load();
const options: LoadOptions = { wasm: new Uint8Array(8) };
await load(options);
await load({ wasm: 'korvel.wasm' });
await load({ wasm: new ArrayBuffer(8) });

const mesh: Uint8Array = korvel.meshSection(new Uint8Array(4096), new Uint8Array(MAX_SECTION_VERTICES * RECORD_BYTES));
const none: CullResult = korvel.cullBoxes(new Float32Array(24), new Float32Array(0));
export const total: number = mesh.length + none.visible + none.bits.length + bitsetBytes(9) + korvel.boxStaging(0).length;

// @ts-expect-error not a source of the module
await load({ wasm: 42 });
