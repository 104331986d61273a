// In a module Worker: the browser entry straight from the installed
// package, korvel.wasm found from its own URL.
import * as korvel from '../node_modules/korvel/dist/index.js';

import { check } from '../app/check.js';

// A relative string leads from the worker's own URL, not the package's:
// from the package's folder this path would not exist.
async function fromPath() {
  return (await korvel.load({ wasm: '../node_modules/korvel/dist/korvel.wasm' })).version();
}

Promise.all([check(korvel), fromPath()]).then(
  ([result, version]) => postMessage({ ...result, fromPath: version }),
  (error) => postMessage({ error: String(error?.stack ?? error) }),
);
