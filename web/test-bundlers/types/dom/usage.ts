// A browser project (DOM types, no Node types) using the package.
import { RECORD_ATTRIBUTES, RECORD_STRIDE, RECORD_WEBGPU_ATTRIBUTES, load } from 'korvel';

const korvel = await load({ wasm: fetch('/korvel.wasm') });
await load({ wasm: await fetch('/korvel.wasm') });
await load({ wasm: await WebAssembly.compileStreaming(fetch('/korvel.wasm')) });
await load({ wasm: new URL('/korvel.wasm', location.href) });
await load({ wasm: new Uint8Array(await (await fetch('/korvel.wasm')).arrayBuffer()) });

declare const gl: WebGL2RenderingContext;
gl.bufferData(gl.ARRAY_BUFFER, korvel.meshSectionView(new Uint8Array(4096)), gl.STATIC_DRAW);
for (const { components, glType, offset } of Object.values(RECORD_ATTRIBUTES))
  gl.vertexAttribIPointer(0, components, glType, RECORD_STRIDE, offset);
const layout = { arrayStride: RECORD_STRIDE, attributes: RECORD_WEBGPU_ATTRIBUTES.map((a, i) => ({ ...a, shaderLocation: i })) };
console.log(layout);

// @ts-expect-error planes are floats
korvel.cullBoxes(new Float64Array(24), new Float32Array(6));
// @ts-expect-error not a source of the module
await load({ wasm: 42 });
