// The package for browsers, workers and bundlers: korvel.wasm is fetched
// from next to this file. The URL is written as
// new URL('./korvel.wasm', import.meta.url) so that bundlers which follow
// that form (webpack, vite) emit the file and rewrite the URL; nothing here
// imports Node's modules, so no bundler meets them.
import { fetchUrl, instantiate } from './korvel.js';

export {
  BOX_FLOATS, MAX_MEMORY_BYTES, MAX_SECTION_VERTICES, PLANE_FLOATS, RECORD_ATTRIBUTES, RECORD_BYTES, RECORD_STRIDE,
  RECORD_WEBGPU_ATTRIBUTES, SECTION_BYTES, VERTICES_PER_FACE, bitsetBytes,
} from './korvel.js';

// A classic script (an IIFE bundle) has no import.meta.url: the module file
// is then next to the script that is running now.
const runningScript = globalThis.document?.currentScript?.src;

// Where relative strings lead: the page's base URL, or the worker's script.
function base() {
  const here = globalThis.document?.baseURI ?? globalThis.location?.href;
  if (here === undefined) throw new TypeError('korvel: a relative wasm path needs a page or a worker to resolve against; pass a URL');
  return here;
}

const browser = {
  packaged() {
    try {
      return new URL('./korvel.wasm', import.meta.url);
    } catch {
      return new URL('./korvel.wasm', runningScript ?? base());
    }
  },
  resolve: (path) => new URL(path, base()),
  read: fetchUrl,
};

// Instantiates korvel.wasm from next to this file, or from `options.wasm`:
// a URL, a string (resolved against the page), a Response or a promise of
// one, a compiled WebAssembly.Module, or the module's bytes.
export function load(options = {}) {
  return instantiate(options.wasm, browser);
}

export default { load };
