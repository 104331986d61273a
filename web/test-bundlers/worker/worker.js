// In a module Worker: the browser entry straight from the installed
// package, korvel.wasm found from its own URL.
import * as korvel from '../node_modules/korvel/dist/index.js';

import { check } from '../app/check.js';

check(korvel).then(
  (result) => postMessage(result),
  (error) => postMessage({ error: String(error?.stack ?? error) }),
);
