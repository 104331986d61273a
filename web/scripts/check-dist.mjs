// npm pack's (and npm publish's) first step: the tarball is made from
// dist/ as it is, so it must hold every file and be the build of the
// sources as they are now. Stops the pack, saying what is wrong, when a
// file is missing or differs from what npm run build makes of today's
// sources (the WebAssembly module is compared with ../build-wasm's, the
// one the build copies).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { distFiles } from './dist-files.mjs';

const web = fileURLToPath(new URL('..', import.meta.url));
const repo = fileURLToPath(new URL('../..', import.meta.url));

const read = (path) => {
  try {
    return readFileSync(path);
  } catch {
    return undefined;
  }
};

const problems = [];
for (const [file, from] of Object.entries(distFiles(repo))) {
  const made = read(`${web}dist/${file}`);
  if (made === undefined) {
    problems.push(`dist/${file} is missing`);
    continue;
  }
  const source = read(from);
  if (source !== undefined && !source.equals(made)) problems.push(`dist/${file} is not the build of ${from.slice(repo.length)}`);
}
if (read(`${web}LICENSE`) === undefined) problems.push('LICENSE is missing');
if (problems.length) {
  console.error(`korvel: not packing: ${problems.join('; ')}. Run npm run build first (it needs emscripten).`);
  process.exit(1);
}
