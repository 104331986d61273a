// The demo's world (demo/src/world.cpp), same rules: a square of columns of
// eight 16^3 sections in the library's layout (y*256 + z*16 + x), with
// hills from value noise, lakes, beaches, snowy peaks, caves and trees.
import { ValueNoise } from './noise.js';

export const SECTION_EDGE = 16;
export const SECTIONS_PER_COLUMN = 8;
export const WORLD_HEIGHT = SECTION_EDGE * SECTIONS_PER_COLUMN;

export const BLOCK = {
  air: 0, stone: 1, dirt: 2, grass: 3, sand: 4, water: 5, snow: 6, bedrock: 7, wood: 8, leaves: 9, gravel: 10,
};
export const BLOCK_KINDS = 11;  // ids 0..10; air has no tile

const SEA_LEVEL = 40;
const SNOW_LINE = 90;
const SOIL_DEPTH = 3;

export class World {
  constructor(columns) {
    this.columns = columns;
    this.width = columns * SECTION_EDGE;
    this.sections = Array.from({ length: columns * columns * SECTIONS_PER_COLUMN }, () => new Uint8Array(4096));
  }

  // Sections of one column are adjacent, columns in rows along x.
  coordOf(index) {
    const column = Math.floor(index / SECTIONS_PER_COLUMN);
    return { x: column % this.columns, y: index % SECTIONS_PER_COLUMN, z: Math.floor(column / this.columns) };
  }

  #inside(x, y, z) {
    return x >= 0 && z >= 0 && y >= 0 && x < this.width && z < this.width && y < WORLD_HEIGHT;
  }

  #locate(x, y, z) {
    const column = (z >> 4) * this.columns + (x >> 4);
    return [this.sections[column * SECTIONS_PER_COLUMN + (y >> 4)], (y & 15) * 256 + (z & 15) * 16 + (x & 15)];
  }

  get(x, y, z) {
    if (!this.#inside(x, y, z)) return BLOCK.air;
    const [voxels, at] = this.#locate(x, y, z);
    return voxels[at];
  }

  set(x, y, z, id) {
    if (!this.#inside(x, y, z)) return;
    const [voxels, at] = this.#locate(x, y, z);
    voxels[at] = id;
  }
}

// Each feature draws from its own noise so changing one leaves the others.
function terrainNoise(seed) {
  return {
    hills: new ValueNoise(seed * 4 + 1),
    tunnelsA: new ValueNoise(seed * 4 + 2),
    tunnelsB: new ValueNoise(seed * 4 + 3),
    scatter: new ValueNoise(seed * 4 + 4),
  };
}

// Float arithmetic, as the native generator's: every step rounded to float.
const f = Math.fround;

function surfaceHeight(noise, x, z) {
  const n = noise.hills.fractal2(f(x / 64), f(z / 64), 5);
  // Octave sums crowd around 0.5; stretching and a power curve turn that
  // into wide lowlands (lakes and beaches) and fewer, steeper peaks.
  const t = Math.min(Math.max(f(f(n - f(0.28)) / f(0.44)), 0), 1);
  return 28 + Math.trunc(f(80 * f(t ** f(1.4))));
}

// Tunnels run where two independent noise fields both cross one half: the
// intersection of two such surfaces is a winding tube.
function isCave(noise, x, y, z, surface) {
  if (y <= 2) return false;
  if (surface <= SEA_LEVEL && y > surface - 5) return false;  // keep lake beds sealed
  const fx = f(x / 30), fy = f(y / 18), fz = f(z / 30);
  if (Math.abs(f(noise.tunnelsA.at3(fx, fy, fz) - 0.5)) > f(0.045)) return false;
  return Math.abs(f(noise.tunnelsB.at3(fx, fy, fz) - 0.5)) < f(0.09);
}

function surfaceBlock(surface) {
  if (surface < SEA_LEVEL - 6) return BLOCK.gravel;
  if (surface <= SEA_LEVEL + 1) return BLOCK.sand;
  if (surface >= SNOW_LINE) return BLOCK.snow;
  return BLOCK.grass;
}

function layerBlock(y, surface) {
  if (y === 0) return BLOCK.bedrock;
  if (y === surface) return surfaceBlock(surface);
  if (y > surface - SOIL_DEPTH) return surface <= SEA_LEVEL + 1 ? BLOCK.sand : BLOCK.dirt;
  return BLOCK.stone;
}

function fillColumn(world, noise, x, z) {
  const surface = surfaceHeight(noise, x, z);
  for (let y = 0; y <= surface; ++y)
    if (!isCave(noise, x, y, z, surface)) world.set(x, y, z, layerBlock(y, surface));
  for (let y = surface + 1; y <= SEA_LEVEL; ++y) world.set(x, y, z, BLOCK.water);
}

function plantTree(world, x, base, z, trunk) {
  const crown = base + trunk;
  for (let dy = -2; dy <= 1; ++dy) {
    const radius = dy >= 0 ? 1 : 2;
    for (let dz = -radius; dz <= radius; ++dz)
      for (let dx = -radius; dx <= radius; ++dx)
        // Clipped corners make the crown rounder than a cube.
        if ((Math.abs(dx) + Math.abs(dz) < 2 * radius || radius === 1) && world.get(x + dx, crown + dy, z + dz) === BLOCK.air)
          world.set(x + dx, crown + dy, z + dz, BLOCK.leaves);
  }
  for (let y = base; y < crown; ++y) world.set(x, y, z, BLOCK.wood);
}

function plantTrees(world, noise) {
  const margin = 2;
  for (let z = margin; z < world.width - margin; ++z)
    for (let x = margin; x < world.width - margin; ++x) {
      if (noise.scatter.lattice(x, 0, z) > f(0.012)) continue;
      const surface = surfaceHeight(noise, x, z);
      if (world.get(x, surface, z) !== BLOCK.grass || surface + 8 >= WORLD_HEIGHT) continue;
      const trunk = 4 + Math.trunc(f(noise.scatter.lattice(x, 1, z) * 3));
      plantTree(world, x, surface + 1, z, trunk);
    }
}

// Deterministic in (columns, seed).
export function generateWorld(columns, seed) {
  const world = new World(columns);
  const noise = terrainNoise(seed);
  for (let z = 0; z < world.width; ++z)
    for (let x = 0; x < world.width; ++x) fillColumn(world, noise, x, z);
  plantTrees(world, noise);
  return world;
}
