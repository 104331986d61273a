// The block textures of the native demo (demo/src/texture_atlas.cpp): one
// 16x16 RGBA layer per block id plus the grass block's side, made from a
// hash so no image files ship. Row 0 is a tile's top.
import { ValueNoise } from './noise.js';
import { BLOCK, BLOCK_KINDS } from './world.js';

export const TILE_EDGE = 16;
export const GRASS_SIDE_LAYER = BLOCK_KINDS;
export const ATLAS_LAYERS = BLOCK_KINDS + 1;

const BASE_COLOURS = [
  [1.00, 0.00, 1.00],  // unknown id: loud magenta
  [0.50, 0.50, 0.52],  // stone
  [0.52, 0.36, 0.23],  // dirt
  [0.36, 0.62, 0.24],  // grass (top)
  [0.86, 0.80, 0.56],  // sand
  [0.20, 0.40, 0.78],  // water
  [0.95, 0.96, 0.98],  // snow
  [0.22, 0.22, 0.24],  // bedrock
  [0.45, 0.32, 0.18],  // wood
  [0.20, 0.46, 0.16],  // leaves
  [0.55, 0.52, 0.50],  // gravel
];

// How strongly each block's texels vary: water and snow stay calm, stone
// and gravel are rough.
const ROUGHNESS = [0.5, 0.22, 0.2, 0.16, 0.1, 0.06, 0.05, 0.3, 0.12, 0.3, 0.35];

const toByte = (channel) => Math.floor(Math.min(Math.max(channel, 0), 1) * 255 + 0.5);

function put(atlas, layer, x, y, colour) {
  const at = ((layer * TILE_EDGE + y) * TILE_EDGE + x) * 4;
  atlas.set([...colour.map(toByte), 255], at);
}

function mottled(base, rough, random) {
  const shade = 1 + rough * (random - 0.5);
  return base.map((channel) => channel * shade);
}

// Wood shows vertical grain: texels of a column share most of their shade.
function grain(hash, layer, x, y) {
  return layer === BLOCK.wood ? 0.7 * hash.lattice(layer, x, 0) + 0.3 * hash.lattice(layer, x, y)
                              : hash.lattice(layer, x, y);
}

function paintBlockTile(atlas, hash, layer) {
  for (let y = 0; y < TILE_EDGE; ++y)
    for (let x = 0; x < TILE_EDGE; ++x)
      put(atlas, layer, x, y, mottled(BASE_COLOURS[layer], ROUGHNESS[layer], grain(hash, layer, x, y)));
}

// Dirt with a ragged fringe of grass hanging from the top edge.
function paintGrassSide(atlas, hash) {
  for (let x = 0; x < TILE_EDGE; ++x) {
    const fringe = 3 + Math.trunc(hash.lattice(GRASS_SIDE_LAYER, x, -1) * 3);
    for (let y = 0; y < TILE_EDGE; ++y) {
      const source = y < fringe ? BLOCK.grass : BLOCK.dirt;
      put(atlas, GRASS_SIDE_LAYER, x, y,
          mottled(BASE_COLOURS[source], ROUGHNESS[source], hash.lattice(GRASS_SIDE_LAYER, x, y)));
    }
  }
}

export function generateAtlas() {
  const atlas = new Uint8Array(ATLAS_LAYERS * TILE_EDGE * TILE_EDGE * 4);
  const hash = new ValueNoise(0x5eed);  // the look of blocks is fixed, not per world
  for (let layer = 0; layer < BLOCK_KINDS; ++layer) paintBlockTile(atlas, hash, layer);
  paintGrassSide(atlas, hash);
  return atlas;
}
