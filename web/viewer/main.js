// The viewer: generates the demo's world, meshes every section and culls
// the sections with the korvel package, and draws what the library kept.
// Renders on demand: a frame after each camera change, none otherwise.
//
//   ?columns=8&seed=1   world size (columns per side) and seed
import * as korvel from '../dist/index.js';
import { Camera, frustumPlanes } from './camera.js';
import { FrameRate } from './frame_rate.js';
import { Renderer } from './renderer.js';
import { SECTION_EDGE, WORLD_HEIGHT, generateWorld } from './world.js';

const canvas = document.querySelector('#view');
const overlay = document.querySelector('#overlay');
const params = new URLSearchParams(location.search);
const columns = Number(params.get('columns') ?? 8);
const seed = Number(params.get('seed') ?? 1);

function show(fields) {
  for (const [name, value] of Object.entries(fields)) overlay.querySelector(`[data-field="${name}"]`).textContent = value;
}

// Only the library's call is timed. Each mesh is read where the module
// wrote it (meshSectionView) and goes from there straight into the
// section's vertex buffer (bufferData copies it) before the next call.
function meshWorld(library, world, renderer) {
  let milliseconds = 0, records = 0;
  world.sections.forEach((section, i) => {
    const started = performance.now();
    const mesh = library.meshSectionView(section);
    milliseconds += performance.now() - started;
    renderer.addSection(mesh, world.coordOf(i));
    records += mesh.length / korvel.RECORD_BYTES;
  });
  return { milliseconds, records };
}

function sectionBoxes(world) {
  const boxes = new Float32Array(world.sections.length * korvel.BOX_FLOATS);
  world.sections.forEach((_, i) => {
    const { x, y, z } = world.coordOf(i);
    const min = [x, y, z].map((c) => c * SECTION_EDGE);
    boxes.set([...min, ...min.map((c) => c + SECTION_EDGE)], i * korvel.BOX_FLOATS);
  });
  return boxes;
}

// The native demo's default view: from above one corner across the world.
function startingCamera(width) {
  const eye = [0.05 * width, 110, 0.23 * width];
  const target = [0.7 * width, 55, 0.55 * width];
  const far = Math.max(0.95 * width, 1.15 * Math.hypot(...target.map((c, i) => c - eye[i])));
  return new Camera({ eye, target, fovYDegrees: 60, far });
}

function resize() {
  const scale = window.devicePixelRatio || 1;
  canvas.width = Math.round(canvas.clientWidth * scale);
  canvas.height = Math.round(canvas.clientHeight * scale);
}

function controls(camera, requestFrame, state) {
  let drag = null;
  canvas.addEventListener('pointerdown', (e) => { drag = { x: e.clientX, y: e.clientY }; canvas.setPointerCapture(e.pointerId); });
  canvas.addEventListener('pointerup', () => { drag = null; });
  canvas.addEventListener('pointermove', (e) => {
    if (!drag) return;
    camera.turn((e.clientX - drag.x) * 0.005, (drag.y - e.clientY) * 0.005);
    drag = { x: e.clientX, y: e.clientY };
    requestFrame();
  });
  canvas.addEventListener('wheel', (e) => { e.preventDefault(); camera.zoom(Math.sign(e.deltaY)); requestFrame(); }, { passive: false });

  // Flying: W/S forward and back, A/D sideways, Q/E down and up; the arrow
  // keys turn. F switches between orbiting and flying, C shows the culled.
  const keys = new Set();
  const step = () => {
    const speed = 1.5;
    const axis = (plus, minus) => (keys.has(plus) ? speed : 0) - (keys.has(minus) ? speed : 0);
    if (camera.mode === 'fly') camera.move(axis('w', 's'), axis('d', 'a'), axis('e', 'q'));
    camera.turn(axis('arrowright', 'arrowleft') * 0.02, axis('arrowup', 'arrowdown') * 0.02);
    requestFrame();
    if (keys.size) requestAnimationFrame(step);
  };
  window.addEventListener('keydown', (e) => {
    const key = e.key.toLowerCase();
    if (key === 'f') { camera.toggleMode(); requestFrame(); return; }
    if (key === 'c') { state.showCulled = !state.showCulled; requestFrame(); return; }
    if (!keys.has(key) && ['w', 'a', 's', 'd', 'q', 'e', 'arrowleft', 'arrowright', 'arrowup', 'arrowdown'].includes(key)) {
      keys.add(key);
      if (keys.size === 1) requestAnimationFrame(step);
    }
  });
  window.addEventListener('keyup', (e) => keys.delete(e.key.toLowerCase()));
  window.addEventListener('resize', () => { resize(); requestFrame(); });
}

async function main() {
  show({ status: 'loading korvel.wasm' });
  const library = await korvel.load();
  resize();
  const renderer = new Renderer(canvas);

  show({ status: `generating ${columns} x ${columns} columns` });
  await new Promise(requestAnimationFrame);  // let the status paint first
  const world = generateWorld(columns, seed);
  const meshing = meshWorld(library, world, renderer);
  const boxes = sectionBoxes(world);
  const bits = new Uint8Array(korvel.bitsetBytes(world.sections.length));
  const sections = world.sections.length;
  show({
    sections,
    faces: (meshing.records / korvel.VERTICES_PER_FACE).toLocaleString('en'),
    meshing: `${(1000 * meshing.milliseconds / sections).toFixed(1)} µs per section (${meshing.milliseconds.toFixed(1)} ms)`,
  });

  const camera = startingCamera(columns * SECTION_EDGE);
  const state = { showCulled: false, frames: 0, visible: 0 };
  // The first calls run before V8 and the module are warm: they are not the
  // time a frame takes.
  const warmPlanes = frustumPlanes(camera.viewProjection(canvas.width / canvas.height));
  for (let i = 0; i < 50; ++i) library.cullBoxes(warmPlanes, boxes, bits);
  const rate = new FrameRate();
  let pending = false;
  const frame = (now = performance.now()) => {
    pending = false;
    const started = performance.now();
    const viewProjection = camera.viewProjection(canvas.width / canvas.height);
    const planes = frustumPlanes(viewProjection);
    const culling = performance.now();
    const { visible } = library.cullBoxes(planes, boxes, bits);
    const cullMicroseconds = 1000 * (performance.now() - culling);
    renderer.draw({ viewProjection, eye: camera.eye(), far: camera.far, visible: bits, showCulled: state.showCulled });
    const frameMilliseconds = performance.now() - started;
    rate.add(now);
    state.frames += 1;
    state.visible = visible;
    state.frameMilliseconds = frameMilliseconds;
    show({
      status: `${camera.mode}${state.showCulled ? ', culled shown in red' : ''}`,
      visible,
      culled: sections - visible,
      culling: `${cullMicroseconds.toFixed(0)} µs for ${sections} boxes`,
      frame: `${frameMilliseconds.toFixed(2)} ms to cull and submit` + (rate.fps === null ? '' : `, ${rate.fps.toFixed(0)} fps`),
    });
  };
  const requestFrame = () => {
    if (!pending) requestAnimationFrame(frame);
    pending = true;
  };
  controls(camera, requestFrame, state);
  frame();

  // For tests and the console: the camera, and what the last frame showed.
  window.korvelViewer = {
    camera,
    requestFrame,
    stats: () => ({ sections, visible: state.visible, culled: sections - state.visible, frames: state.frames,
                    records: meshing.records, meshingMilliseconds: meshing.milliseconds,
                    frameMilliseconds: state.frameMilliseconds }),
    worldHeight: WORLD_HEIGHT,
  };
  document.body.dataset.ready = 'true';
}

main().catch((error) => {
  show({ status: `failed: ${error.message}` });
  console.error(error);
});
