// The package for Node: as index.js, but file: URLs and paths are read from
// disk, and relative paths resolve against the working directory.
import { readFile } from 'node:fs/promises';
import { resolve as resolvePath } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { fetchUrl, instantiate } from './korvel.js';

export {
  BOX_FLOATS, MAX_MEMORY_BYTES, MAX_SECTION_VERTICES, PLANE_FLOATS, RECORD_ATTRIBUTES, RECORD_BYTES, RECORD_STRIDE,
  RECORD_WEBGPU_ATTRIBUTES, SECTION_BYTES, VERTICES_PER_FACE, bitsetBytes,
} from './korvel.js';

// A string with a scheme of two letters or more is a URL; anything else
// (a Windows drive letter included) is a path.
const SCHEME = /^[a-z][a-z0-9+.-]+:/i;

const node = {
  packaged() {
    try {
      return new URL('./korvel.wasm', import.meta.url);
    } catch {
      // Bundled into CommonJS, where import.meta is empty: next to the bundle.
      return pathToFileURL(resolvePath(typeof __dirname === 'string' ? __dirname : '.', 'korvel.wasm'));
    }
  },
  resolve: (path) => (SCHEME.test(path) ? new URL(path) : pathToFileURL(resolvePath(path))),
  async read(url) {
    if (url.protocol !== 'file:') return fetchUrl(url);
    const path = fileURLToPath(url);
    try {
      return await readFile(path);
    } catch (error) {
      throw new Error(`korvel: reading ${path} failed: ${error.message}`, { cause: error });
    }
  },
};

// Instantiates korvel.wasm from next to this file, or from `options.wasm`:
// a URL, a string (a path from the working directory, or a URL), a Response
// or a promise of one, a compiled WebAssembly.Module, or the module's bytes.
export function load(options = {}) {
  return instantiate(options.wasm, node);
}

export default { load };
