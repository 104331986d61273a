// The WebAssembly mesher and culler against a plain JavaScript
// implementation of the same rules (reference.js: same records, same bits)
// and against the native library's kernels on the same inputs, in one run.
//
//   npm run bench [-- --repetitions=5]
//
// Every implementation runs the same loop: calls repeated until the loop
// lasts MIN_LOOP_NS, the median of the repetitions is reported. The native
// kernels are the library's own objects, linked into native_timing.cpp's
// program by CMake (the web-native preset), and read the inputs this script
// writes.
//
// Three WebAssembly figures: "wasm" calls the module's export with the
// arguments already in its memory, as native code calls the library;
// "package" goes through the npm package's API, which also copies the
// inputs in and the results out on every call; "staged" (the culler only)
// is the package's API with the boxes written into boxStaging, so only the
// planes and the bits are copied. A last table sets the package's two ways
// to mesh side by side: meshSectionView (no copy out) and
// meshSection(section, out).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import * as korvel from 'korvel';
import { Camera, frustumPlanes } from '../viewer/camera.js';
import { generateWorld } from '../viewer/world.js';
import * as plain from './reference.js';

const repo = fileURLToPath(new URL('../../', import.meta.url));
const repetitionsArg = process.argv.find((arg) => arg.startsWith('--repetitions='));
const REPETITIONS = repetitionsArg ? Number(repetitionsArg.split('=')[1]) : 5;
// Long enough that the timer and the first, unoptimised calls vanish.
const MIN_LOOP_NS = 50e6;
const SECTIONS_PER_WORKLOAD = 64;  // as the native benchmark: too many to learn, few enough for L2
const BATCH_SIZES = [256, 4096, 65536, 1048576];
// Batches up to this many boxes (1.5 MiB) stay in the L2/L3 caches.
const CACHED_BATCH_LIMIT = 65536;
const TARGETS = { jsMesher: 12, jsCuller: 8, jsCullerMinBatch: 4096, nativeBaseline: 2 };

// ---- timing

function timeLoop(op) {
  for (let calls = 1; ; calls *= 2) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; ++i) op(i);
    const ns = Number(process.hrtime.bigint() - start);
    if (ns >= MIN_LOOP_NS) return ns / calls;
  }
}

// Repetitions interleaved across the implementations, the native ones
// included (one repetition of the native program each time), so a slow
// moment of a shared machine touches all of them alike.
function medians(ops, program, nativeArgs) {
  const times = Object.fromEntries([...Object.keys(ops), 'baseline', 'dispatch'].map((name) => [name, []]));
  for (let r = 0; r < REPETITIONS; ++r) {
    for (const [name, op] of Object.entries(ops)) times[name].push(timeLoop(op));
    const { baseline, dispatch } = native(program, nativeArgs);
    times.baseline.push(baseline);
    times.dispatch.push(dispatch);
  }
  const median = (t) => t.sort((a, b) => a - b)[t.length >> 1];
  const { baseline, dispatch, ...rest } = times;
  return { ...Object.fromEntries(Object.entries(rest).map(([name, t]) => [name, median(t)])),
           native: { baseline: median(baseline), dispatch: median(dispatch) } };
}

// ---- inputs

function xorshift(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state / 0x100000000;
  };
}

function sectionOf(solid, next) {
  const section = new Uint8Array(korvel.SECTION_BYTES);
  for (let y = 0; y < 16; ++y)
    for (let z = 0; z < 16; ++z)
      for (let x = 0; x < 16; ++x)
        if (solid(x, y, z)) section[y * 256 + z * 16 + x] = 1 + Math.floor(next() * 255);
  return section;
}

// The demo's world: the sections a renderer actually meets, empty ones left out.
function worldSections() {
  const nonEmpty = generateWorld(8, 1).sections.filter((s) => s.some((v) => v !== 0));
  const stride = nonEmpty.length / SECTIONS_PER_WORKLOAD;
  return Array.from({ length: SECTIONS_PER_WORKLOAD }, (_, i) => nonEmpty[Math.floor(i * stride)]);
}

function meshWorkloads() {
  const next = xorshift(7);
  const many = (solid) => Array.from({ length: SECTIONS_PER_WORKLOAD }, () => sectionOf(solid, next));
  return {
    empty: many(() => false),
    sparse_1pct: many(() => next() < 0.01),
    world: worldSections(),
    random_30pct: many(() => next() < 0.3),
    full: many(() => true),
    checkerboard: many((x, y, z) => ((x + y + z) & 1) === 0),
  };
}

// Boxes scattered over 1024 x 128 x 1024 units (as the native tests' scene
// boxes), a camera near the middle looking along the ground: about a
// quarter in view.
function cullScene(count) {
  const next = xorshift(11 + count);
  const boxes = new Float32Array(count * 6);
  for (let i = 0; i < count; ++i)
    for (let axis = 0; axis < 3; ++axis) {
      const min = Math.fround((next() * 1024 - 512) / (axis === 1 ? 8 : 1));
      boxes[6 * i + axis] = min;
      boxes[6 * i + axis + 3] = min + 0.5 + next() * 15.5;
    }
  const camera = new Camera({ eye: [0, 20, 0], target: [100, 0, 30], fovYDegrees: 70, far: 500 });
  return { planes: frustumPlanes(camera.viewProjection(16 / 9)), boxes };
}

// ---- the module called directly

async function rawModule() {
  const { instance } = await WebAssembly.instantiate(readFileSync(new URL('../dist/korvel.wasm', import.meta.url)), {});
  const exports = instance.exports;
  exports._initialize();
  const base = Math.ceil(exports.__heap_base.value / 64) * 64;
  const at = { section: base, mesh: base + 4096, planes: base + 4096 + korvel.MAX_SECTION_VERTICES * 12 };
  at.boxes = at.planes + 128;
  const bytes = () => new Uint8Array(exports.memory.buffer);
  return {
    exports,
    at,
    bytes,
    reserve(end) {
      const short = end - exports.memory.buffer.byteLength;
      if (short > 0) exports.memory.grow(Math.ceil(short / 65536));
    },
  };
}

// ---- native

// The native timing program, built by CMake from the library's own objects
// (the web-native preset, in build-web-native/), so each path has exactly
// the flags the library gives it. Ninja rebuilds only what changed; its
// output goes to stderr, as the progress lines do, and stdout keeps the
// tables.
function buildNative() {
  for (const args of [['--preset', 'web-native'], ['--build', '--preset', 'web-bench']])
    execFileSync('cmake', args, { cwd: repo, stdio: ['ignore', 2, 2] });
  return join(repo, 'build-web-native', 'korvel_native_timing');
}

function native(program, args) {
  return JSON.parse(execFileSync(program, [...args, '1'], { encoding: 'utf8' }));
}

// ---- the runs

function sameBytes(a, b) {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

function benchMesher(library, raw, program, dir, name, sections) {
  const out = new Uint8Array(korvel.MAX_SECTION_VERTICES * korvel.RECORD_BYTES);
  const jsOut = new Uint8Array(out.length);
  const { exports, at, bytes } = raw;
  // Same records from every implementation before any is timed.
  for (const section of sections) {
    const mesh = library.meshSection(section, out);
    const records = plain.meshSection(section, jsOut);
    bytes().set(section, at.section);
    const rawRecords = exports.korvel_mesh_chunk_section(at.section, at.mesh, korvel.MAX_SECTION_VERTICES);
    if (records * 12 !== mesh.length || rawRecords !== records || !sameBytes(mesh, jsOut.subarray(0, mesh.length)))
      throw new Error(`mesh/${name}: the implementations disagree`);
  }
  const faces = sections.reduce((sum, s) => sum + plain.meshSection(s, jsOut), 0) / 6 / sections.length;
  const file = join(dir, `${name}.sections`);
  writeFileSync(file, Buffer.concat(sections));
  const memory = bytes();
  const n = sections.length;
  const js = medians({
    wasm: (i) => {
      memory.set(sections[i % n], at.section);
      exports.korvel_mesh_chunk_section(at.section, at.mesh, korvel.MAX_SECTION_VERTICES);
    },
    package: (i) => library.meshSection(sections[i % n], out),
    js: (i) => plain.meshSection(sections[i % n], jsOut),
  }, program, ['mesh', file]);
  return { name: `mesh/${name}`, kind: 'mesh', faces, ...js };
}

function benchCuller(library, raw, program, dir, count) {
  const { planes, boxes } = cullScene(count);
  const bits = new Uint8Array(korvel.bitsetBytes(count));
  const jsBits = new Uint8Array(bits.length);
  const { exports, at } = raw;
  const bitsAt = at.boxes + boxes.byteLength;
  raw.reserve(bitsAt + bits.length);
  const memory = raw.bytes();
  memory.set(new Uint8Array(planes.buffer), at.planes);
  memory.set(new Uint8Array(boxes.buffer), at.boxes);
  const staged = library.boxStaging(count);
  staged.set(boxes);
  const stagedBits = new Uint8Array(bits.length);
  const stagedVisible = library.cullBoxes(planes, staged, stagedBits).visible;
  const { visible } = library.cullBoxes(planes, boxes, bits);
  const rawVisible = exports.korvel_cull_aabb_batch(at.planes, at.boxes, count, bitsAt);
  if (plain.cullBoxes(planes, boxes, jsBits) !== visible || rawVisible !== visible || stagedVisible !== visible
      || !sameBytes(bits, jsBits) || !sameBytes(stagedBits, jsBits)
      || !sameBytes(memory.subarray(bitsAt, bitsAt + bits.length), bits))
    throw new Error(`cull/${count}: the implementations disagree`);
  const planesFile = join(dir, `planes-${count}`), boxesFile = join(dir, `boxes-${count}`);
  writeFileSync(planesFile, new Uint8Array(planes.buffer));
  writeFileSync(boxesFile, new Uint8Array(boxes.buffer));
  const js = medians({
    wasm: () => exports.korvel_cull_aabb_batch(at.planes, at.boxes, count, bitsAt),
    package: () => library.cullBoxes(planes, boxes, bits),
    staged: () => library.cullBoxes(planes, staged, bits),
    js: () => plain.cullBoxes(planes, boxes, jsBits),
  }, program, ['cull', planesFile, boxesFile]);
  return { name: `cull/${count}`, kind: 'cull', count, visibleShare: visible / count, ...js };
}

// ---- the package's two ways to get a mesh

// meshSectionView (the records read where the module wrote them) against
// meshSection(section, out) (the records copied into the caller's buffer),
// alternated in each repetition; the ratio is what the copy costs.
function benchMeshView(library, name, sections) {
  const out = new Uint8Array(korvel.MAX_SECTION_VERTICES * korvel.RECORD_BYTES);
  for (const section of sections)
    if (!sameBytes(library.meshSectionView(section), library.meshSection(section, out)))
      throw new Error(`view/${name}: the view and the copy disagree`);
  const n = sections.length;
  const ops = {
    view: (i) => library.meshSectionView(sections[i % n]),
    out: (i) => library.meshSection(sections[i % n], out),
  };
  const times = { view: [], out: [] };
  for (let r = 0; r < REPETITIONS; ++r) for (const key of Object.keys(ops)) times[key].push(timeLoop(ops[key]));
  const median = (t) => t.sort((a, b) => a - b)[t.length >> 1];
  return { name: `mesh/${name}`, view: median(times.view), out: median(times.out) };
}

function viewTable(rows) {
  const lines = ['| workload | meshSectionView ns | meshSection(section, out) ns | out / view |', '|---|---:|---:|---:|'];
  for (const r of rows) lines.push(`| ${r.name} | ${fmt(r.view)} | ${fmt(r.out)} | ${(r.out / r.view).toFixed(2)} |`);
  return lines.join('\n');
}

// ---- the report

const fmt = (ns) => (ns >= 100 ? Math.round(ns).toLocaleString('en') : ns.toFixed(1));
const times = (x) => `${x >= 10 ? x.toFixed(1) : x.toFixed(2)}×`;

function table(rows) {
  const lines = [
    '| workload | wasm ns | package ns | staged ns | JS ns | native baseline ns | native dispatch ns | package vs JS | staged vs JS | wasm vs JS | wasm / native baseline |',
    '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|',
  ];
  const orDash = (value, show) => (value === undefined ? '–' : show(value));
  for (const r of rows)
    lines.push(`| ${r.name} | ${fmt(r.wasm)} | ${fmt(r.package)} | ${orDash(r.staged, fmt)} | ${fmt(r.js)} | `
               + `${fmt(r.native.baseline)} | ${fmt(r.native.dispatch)} | ${times(r.js / r.package)} | `
               + `${orDash(r.staged, (s) => times(r.js / s))} | ${times(r.js / r.wasm)} | `
               + `${(r.wasm / r.native.baseline).toFixed(2)} |`);
  return lines.join('\n');
}

// Each target, with the rows it covers and whether every one meets it.
function verdicts(rows) {
  const meshes = rows.filter((r) => r.kind === 'mesh' && r.name !== 'mesh/empty');
  const bigCulls = rows.filter((r) => r.kind === 'cull' && r.count >= TARGETS.jsCullerMinBatch);
  const cachedCulls = rows.filter((r) => r.kind === 'cull' && r.count <= CACHED_BATCH_LIMIT);
  const check = (label, covered, value, ok) => {
    const failing = covered.filter((r) => !ok(value(r)));
    const range = covered.map(value);
    return { label, ok: failing.length === 0, low: Math.min(...range), high: Math.max(...range),
             failing: failing.map((r) => r.name) };
  };
  return [
    check(`mesher, package vs JS >= ${TARGETS.jsMesher}x (non-empty workloads)`, meshes, (r) => r.js / r.package,
          (x) => x >= TARGETS.jsMesher),
    check(`culler, package (staged boxes) vs JS >= ${TARGETS.jsCuller}x (batches >= ${TARGETS.jsCullerMinBatch})`,
          bigCulls, (r) => r.js / r.staged, (x) => x >= TARGETS.jsCuller),
    check(`mesher, wasm within ${TARGETS.nativeBaseline}x of native baseline`, meshes,
          (r) => r.wasm / r.native.baseline, (x) => x <= TARGETS.nativeBaseline),
    check(`culler, wasm within ${TARGETS.nativeBaseline}x of native baseline (batches <= ${CACHED_BATCH_LIMIT})`,
          cachedCulls, (r) => r.wasm / r.native.baseline, (x) => x <= TARGETS.nativeBaseline),
  ];
}

async function main() {
  const library = await korvel.load();
  const raw = await rawModule();
  const program = buildNative();
  const dir = mkdtempSync(join(tmpdir(), 'korvel-bench-'));
  const rows = [];
  const viewRows = [];
  try {
    for (const [name, sections] of Object.entries(meshWorkloads())) {
      rows.push(benchMesher(library, raw, program, dir, name, sections));
      console.error(`done ${rows.at(-1).name}`);
      viewRows.push(benchMeshView(library, name, sections));
    }
    for (const count of BATCH_SIZES) {
      rows.push(benchCuller(library, raw, program, dir, count));
      console.error(`done ${rows.at(-1).name}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  console.log(`node ${process.version}, ${REPETITIONS} repetitions, medians; ns per call (one section, or one batch)\n`);
  console.log(table(rows));
  const shares = rows.filter((r) => r.kind === 'cull').map((r) => `${(100 * r.visibleShare).toFixed(0)} %`);
  console.log(`\nboxes in view: ${shares.join(', ')}\n`);
  console.log(`the zero-copy mesh against meshing into out:\n\n${viewTable(viewRows)}\n`);
  const results = verdicts(rows);
  for (const v of results)
    console.log(`${v.ok ? 'met   ' : 'MISSED'} ${v.label}: ${v.low.toFixed(2)} .. ${v.high.toFixed(2)}`
                + (v.ok ? '' : ` (${v.failing.join(', ')})`));
  if (process.argv.includes('--json')) console.log(JSON.stringify(rows));
}

await main();
