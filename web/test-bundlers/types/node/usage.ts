// A Node-only project (no DOM types) using the package.
import { readFile } from 'node:fs/promises';

import { BOX_FLOATS, RECORD_ATTRIBUTES, RECORD_STRIDE, bitsetBytes, load } from 'korvel';
import type { CullResult, Korvel } from 'korvel';

const korvel: Korvel = await load();
await load({ wasm: new URL('file:///app/korvel.wasm') });
await load({ wasm: 'korvel.wasm' });
await load({ wasm: await readFile('korvel.wasm') });
await load({ wasm: new ArrayBuffer(8) });
await load({ wasm: fetch('http://127.0.0.1/korvel.wasm') });

const mesh: Uint8Array = korvel.meshSectionView(new Uint8Array(4096));
const copy: Uint8Array = korvel.meshSection(new Uint8Array(4096), new Uint8Array(mesh.length));
const result: CullResult = korvel.cullBoxes(new Float32Array(24), new Float32Array(BOX_FLOATS), new Uint8Array(bitsetBytes(1)));
const offset: number = RECORD_ATTRIBUTES.uv.offset + RECORD_STRIDE + korvel.maxBoxes + result.visible + copy.length;
console.log(offset);

// @ts-expect-error a section is bytes
korvel.meshSection(new Uint16Array(2048));
// @ts-expect-error not a source of the module
await load({ wasm: 42 });
