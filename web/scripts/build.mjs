// npm run build: the WebAssembly module from the repository's sources
// (emscripten through CMake, the wasm preset, in ../build-wasm), then dist/ =
// the module, the loader (index.js, the entry, korvel.js, and index.cjs for
// require) and its type declarations (index.d.ts, and the same as
// index.d.cts for CommonJS projects), and the repository's LICENSE next to
// package.json, where npm pack picks it up. scripts/dist-files.mjs lists
// what dist/ holds.
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { distFiles } from './dist-files.mjs';

const web = fileURLToPath(new URL('..', import.meta.url));
const repo = fileURLToPath(new URL('../..', import.meta.url));

// Debian's emcc runs its JavaScript optimizer with the system's modules,
// which a node not from Debian does not see by default.
const env = { ...process.env };
if (existsSync('/usr/share/nodejs')) env.NODE_PATH = [env.NODE_PATH, '/usr/share/nodejs'].filter(Boolean).join(':');

function run(command, args) {
  console.log(`> ${command} ${args.join(' ')}`);
  execFileSync(command, args, { cwd: repo, env, stdio: 'inherit' });
}

// The wasm preset (CMakePresets.json), with emscripten's toolchain from emcmake.
run('emcmake', ['cmake', '--preset', 'wasm']);
run('cmake', ['--build', '--preset', 'wasm']);

// Made anew, so that no file of an earlier build ends up in the package.
rmSync(`${web}dist`, { recursive: true, force: true });
mkdirSync(`${web}dist`);
for (const [file, from] of Object.entries(distFiles(repo))) {
  copyFileSync(from, `${web}dist/${file}`);
  chmodSync(`${web}dist/${file}`, 0o644);  // emscripten's .wasm comes out executable
}
copyFileSync(`${repo}LICENSE`, `${web}LICENSE`);
console.log(`dist/: ${Object.keys(distFiles(repo)).join(', ')}; LICENSE`);
