// The native side of test/fixtures/native.json: builds libkorvel and
// make_fixtures.cpp against it with the web-native preset (Release, nothing
// else; without the bundled heap, which no entry point uses, so only a C++
// toolchain is needed) in ../build-web-native, and runs it. Prints the
// JSON, or with --write replaces the fixture file.
//
//   node native/fixtures.mjs [--write]        (npm run fixtures)
//
// test/native-fixtures.test.js runs it and fails when the checked-in file
// is not what the native library writes now.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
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
  run('cmake', ['--preset', 'web-native']);
  run('cmake', ['--build', '--preset', 'web-fixtures']);
  return run(`${build}/korvel_make_fixtures`, []);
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
