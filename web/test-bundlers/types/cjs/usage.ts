// A CommonJS project (this folder's package.json) in TypeScript: its
// imports compile to require('korvel'). Compiled with module node16 and
// nodenext, then run by Node: it prints what it computed for the runner to
// compare, and whether require and import reached one and the same module.
import { RECORD_STRIDE, bitsetBytes, load } from 'korvel';
import type { CullResult, Korvel } from 'korvel';
import korvelDefault from 'korvel';
import korvelRequired = require('korvel');

// The cube -10 <= x, y, z <= 10 as six planes, and a box inside it.
const cube = new Float32Array([1, 0, 0, 10, -1, 0, 0, 10, 0, 1, 0, 10, 0, -1, 0, 10, 0, 0, 1, 10, 0, 0, -1, 10]);

async function main(): Promise<void> {
  const korvel: Korvel = await load();
  const section = new Uint8Array(4096);
  section[0] = 1;
  const records = korvel.meshSection(section).length / RECORD_STRIDE;
  const result: CullResult = korvel.cullBoxes(cube, new Float32Array([0, 0, 0, 1, 1, 1]), new Uint8Array(bitsetBytes(1)));
  const imported = await import('korvel');
  const oneModule = korvelDefault.load === load && korvelRequired.load === load && imported.load === load;
  console.log(JSON.stringify({ version: korvel.version(), records, visible: result.visible, oneModule }));
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
