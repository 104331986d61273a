// Draws sections with WebGL2. Each section's records, as the library wrote
// them, are its vertex buffer: integer attributes at the record's byte
// offsets with a 12-byte stride, read by the shader as integers. Faces of
// one axis wind opposite ways, so back-face culling stays off and depth
// alone decides what is seen.
import { ATLAS_LAYERS, GRASS_SIDE_LAYER, TILE_EDGE, generateAtlas } from './atlas.js';
import { BLOCK_KINDS, SECTION_EDGE } from './world.js';
import { RECORD_ATTRIBUTES, RECORD_STRIDE } from '../dist/index.js';

export const SKY = [142 / 255, 192 / 255, 234 / 255];

const VERTEX_SHADER = `#version 300 es
layout(location = 0) in uvec3 a_corner;  // x, y, z: 0..16 within the section
layout(location = 1) in uint a_face;
layout(location = 2) in uvec2 a_uv;
layout(location = 3) in uint a_block;
layout(location = 4) in uint a_light;

uniform mat4 u_view_projection;
uniform vec3 u_section_origin;
uniform vec3 u_eye;

flat out uint v_face;
flat out uint v_block;
flat out float v_light;
out vec2 v_uv;
out float v_distance;

void main() {
  vec3 world = u_section_origin + vec3(a_corner);
  gl_Position = u_view_projection * vec4(world, 1.0);
  v_face = a_face;
  v_block = a_block;
  // Block light in the low byte, sky light in the high byte, each level in
  // the upper nibble: the brighter of the two lights the face.
  v_light = float(max((a_light >> 4u) & 15u, (a_light >> 12u) & 15u)) / 15.0;
  v_uv = vec2(a_uv);
  v_distance = distance(world, u_eye);
}
`;

const FRAGMENT_SHADER = `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2DArray;

flat in uint v_face;
flat in uint v_block;
flat in float v_light;
in vec2 v_uv;
in float v_distance;

uniform sampler2DArray u_atlas;
uniform vec3 u_sky;
uniform vec2 u_fog;
uniform bool u_culled;

out vec4 colour;

// Sun from above, a little from +z: tops brightest, bottoms darkest, and
// the two side axes differ so adjacent walls stay distinguishable.
const float face_shade[6] = float[6](0.45, 1.0, 0.72, 0.86, 0.62, 0.78);
const uint grass = 3u;
const uint dirt = 2u;

int layer_of(uint block, uint face) {
  if (block >= ${BLOCK_KINDS}u) return 0;
  if (block == grass && face == 0u) return int(dirt);
  if (block == grass && face >= 2u) return ${GRASS_SIDE_LAYER};
  return int(block);
}

void main() {
  // Tile rows run downwards, v upwards along the face.
  vec3 texel = texture(u_atlas, vec3(v_uv.x, 1.0 - v_uv.y, float(layer_of(v_block, v_face)))).rgb;
  vec3 lit = texel * face_shade[min(v_face, 5u)] * v_light;
  if (u_culled) lit = mix(vec3(dot(lit, vec3(0.3, 0.59, 0.11))), vec3(0.85, 0.12, 0.1), 0.5);
  float fog = clamp((v_distance - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 0.7);
  colour = vec4(mix(lit, u_sky, fog), 1.0);
}
`;

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(`shader: ${gl.getShaderInfoLog(shader)}`);
  return shader;
}

function link(gl) {
  const program = gl.createProgram();
  gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER));
  gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(`program: ${gl.getProgramInfoLog(program)}`);
  return program;
}

function uploadAtlas(gl) {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D_ARRAY, texture);
  gl.texImage3D(gl.TEXTURE_2D_ARRAY, 0, gl.RGBA8, TILE_EDGE, TILE_EDGE, ATLAS_LAYERS, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                generateAtlas());
  // Crisp texels, the voxel look; no mipmaps needed at these sizes.
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D_ARRAY, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return texture;
}

// The record's fields as the package describes them, each one integer
// vertex attribute at the location the shader gives it.
const LOCATIONS = { position: 0, face: 1, uv: 2, block: 3, light: 4 };

export class Renderer {
  #gl;
  #program;
  #atlas;
  #uniforms;
  #sections = [];  // { vertexArray, records, origin }

  constructor(canvas) {
    // preserveDrawingBuffer: the last frame stays readable for screenshots.
    const gl = canvas.getContext('webgl2', { antialias: true, preserveDrawingBuffer: true });
    if (!gl) throw new Error('WebGL2 is not available in this browser');
    this.#gl = gl;
    this.#program = link(gl);
    this.#atlas = uploadAtlas(gl);
    const names = ['u_view_projection', 'u_section_origin', 'u_eye', 'u_atlas', 'u_sky', 'u_fog', 'u_culled'];
    this.#uniforms = Object.fromEntries(names.map((name) => [name, gl.getUniformLocation(this.#program, name)]));
  }

  // `records` (the library's bytes) becomes the section's vertex buffer as is;
  // bufferData copies them, so a view of the module's memory will do.
  addSection(records, coord) {
    const gl = this.#gl;
    const vertexArray = gl.createVertexArray();
    gl.bindVertexArray(vertexArray);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, records, gl.STATIC_DRAW);
    for (const [name, { components, glType, offset }] of Object.entries(RECORD_ATTRIBUTES)) {
      gl.enableVertexAttribArray(LOCATIONS[name]);
      gl.vertexAttribIPointer(LOCATIONS[name], components, glType, RECORD_STRIDE, offset);
    }
    gl.bindVertexArray(null);
    const origin = [coord.x, coord.y, coord.z].map((c) => c * SECTION_EDGE);
    this.#sections.push({ vertexArray, records: records.length / RECORD_STRIDE, origin });
  }

  // Draws the sections whose `visible` bit is set; with `showCulled` the
  // others too, tinted red.
  draw({ viewProjection, eye, far, visible, showCulled }) {
    const gl = this.#gl;
    const u = this.#uniforms;
    gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
    gl.clearColor(...SKY, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.enable(gl.DEPTH_TEST);
    gl.disable(gl.CULL_FACE);
    gl.useProgram(this.#program);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D_ARRAY, this.#atlas);
    gl.uniform1i(u.u_atlas, 0);
    gl.uniformMatrix4fv(u.u_view_projection, false, viewProjection);
    gl.uniform3fv(u.u_eye, eye);
    gl.uniform3fv(u.u_sky, SKY);
    // Haze towards the far plane hides sections popping out there.
    gl.uniform2f(u.u_fog, 0.7 * far, far);
    this.#sections.forEach(({ vertexArray, records, origin }, i) => {
      const seen = (visible[i >> 3] >> (i & 7)) & 1;
      if (records === 0 || (!seen && !showCulled)) return;
      gl.bindVertexArray(vertexArray);
      gl.uniform3fv(u.u_section_origin, origin);
      gl.uniform1i(u.u_culled, seen ? 0 : 1);
      gl.drawArrays(gl.TRIANGLES, 0, records);
    });
    gl.bindVertexArray(null);
  }
}
