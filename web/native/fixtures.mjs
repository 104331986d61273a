// The native side of test/fixtures/native.json: builds libkorvel (Release,
// nothing else; without the bundled heap, which no entry point uses, so
// only a C++ toolchain is needed) in ../build-web-native, compiles make_fixtures.cpp against
// it and runs it. Prints the JSON, or with --write replaces the fixture file.
//
//   node native/fixtures.mjs [--write]        (npm run fixtures)
//
// test/native-fixtures.test.js runs it and fails when the checked-in file
// is not what the native library writes now.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const build = `${repo}build-web-native`;
export const fixtureFile = fileURLToPath(new URL('../test/fixtures/native.json', import.meta.url));

function run(command, args) {
  return execFileSync(command, args, { cwd: repo, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'],
                                       maxBuffer: 64 << 20 });
}

// The JSON the native library writes for the shared inputs.
export function nativeFixtures() {
  run('cmake', ['-S', repo, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release', '-DKORVEL_BUILD_TESTS=OFF',
                '-DKORVEL_BUILD_DEMO=OFF', '-DKORVEL_BUILD_EXAMPLES=OFF', '-DKORVEL_BUNDLE_MIMALLOC=OFF']);
  run('cmake', ['--build', build, '--target', 'korvel']);
  mkdirSync(build, { recursive: true });
  const program = `${build}/make_fixtures`;
  const cxx = process.env.CXX ?? 'g++';
  run(cxx, ['-std=c++20', '-O2', '-ffp-contract=off', '-Wall', '-Wextra', '-Wpedantic', '-Werror', '-I', `${repo}include`,
            '-I', `${repo}tests`, `${repo}web/native/make_fixtures.cpp`, '-L', build, '-lkorvel', `-Wl,-rpath,${build}`,
            '-o', program]);
  return run(program, []);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const json = nativeFixtures();
  if (process.argv.includes('--write')) {
    writeFileSync(fixtureFile, json);
    console.error(`wrote ${fixtureFile}`);
  } else {
    process.stdout.write(json);
  }
}
