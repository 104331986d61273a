// The package's one entry, for browsers, workers, bundlers and Node alike.
// korvel.wasm is found next to this file, written as
// new URL('./korvel.wasm', import.meta.url) so that bundlers which follow
// that form (webpack, vite) emit the file and rewrite the URL. Nothing here
// imports Node's modules, so no bundler meets them: in Node, files are read
// through process.getBuiltinModule at the moment one is needed.
import { fetchUrl, instantiate } from './korvel.js';

export {
  BOX_FLOATS, MAX_MEMORY_BYTES, MAX_SECTION_VERTICES, PLANE_FLOATS, RECORD_ATTRIBUTES, RECORD_BYTES, RECORD_STRIDE,
  RECORD_WEBGPU_ATTRIBUTES, SECTION_BYTES, VERTICES_PER_FACE, bitsetBytes,
} from './korvel.js';

// Node's modules when running in Node (20.16 and later have
// getBuiltinModule), else undefined.
const builtin = (name) => globalThis.process?.getBuiltinModule?.(name);

// A classic script (an IIFE bundle) has no import.meta.url: the module file
// is then next to the script that is running now.
const runningScript = globalThis.document?.currentScript?.src;

// A string with a scheme of two letters or more is a URL; in Node anything
// else (a Windows drive letter included) is a path.
const SCHEME = /^[a-z][a-z0-9+.-]+:/i;

const platform = {
  packaged() {
    try {
      return new URL('./korvel.wasm', import.meta.url);
    } catch {
      // Bundled into CommonJS for Node, or into a classic script: next to
      // the script that runs.
      const main = globalThis.process?.argv?.[1];
      const url = builtin('node:url');
      if (url && main) return new URL('./korvel.wasm', url.pathToFileURL(main));
      return new URL('./korvel.wasm', runningScript ?? this.base());
    }
  },
  // Where relative strings lead: the page's base URL, a worker's script, or
  // in Node the working directory.
  base() {
    const here = globalThis.document?.baseURI ?? globalThis.location?.href;
    if (here !== undefined) return here;
    const url = builtin('node:url');
    if (url) return url.pathToFileURL(`${globalThis.process.cwd()}/`).href;
    throw new TypeError('korvel: a relative wasm path needs a page, a worker or a working directory to resolve against');
  },
  resolve(text) {
    const url = builtin('node:url'), path = builtin('node:path');
    if (url && path && !SCHEME.test(text)) return url.pathToFileURL(path.resolve(text));
    return new URL(text, this.base());
  },
  async read(url) {
    const fs = url.protocol === 'file:' ? builtin('node:fs/promises') : undefined;
    if (!fs) return fetchUrl(url);
    const path = builtin('node:url').fileURLToPath(url);
    try {
      return await fs.readFile(path);
    } catch (error) {
      throw new Error(`korvel: reading ${path} failed: ${error.message}`, { cause: error });
    }
  },
};

// Instantiates korvel.wasm from next to this file, or from `options.wasm`:
// a URL, a string (a URL, or a path: resolved against the page in browsers
// and the working directory in Node), a Response or a promise of one, a
// compiled WebAssembly.Module, or the module's bytes.
export function load(options = {}) {
  return instantiate(options.wasm, platform);
}

export default { load };
