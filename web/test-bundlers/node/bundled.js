// Node, bundled by esbuild into one CommonJS file (--platform=node), where
// import.meta is empty: korvel.wasm is then found next to the bundle.
import * as korvel from 'korvel';

import { check } from '../app/check.js';

check(korvel).then((result) => console.log(JSON.stringify(result)), (error) => {
  console.error(error);
  process.exitCode = 1;
});
