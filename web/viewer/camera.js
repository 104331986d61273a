// The camera: a look direction (yaw, pitch) and either a point it orbits or
// a position it flies from; its OpenGL view-projection matrix (as glm builds
// it in the native demo, column-major) and the six frustum planes the
// library culls against, taken from that same matrix.

export const NEAR = 0.5;
const MAX_PITCH = 1.55;  // just short of straight up or down, where "up" is undefined

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const normalize = (a) => { const l = Math.hypot(...a); return a.map((c) => c / l); };
const add = (a, b, scale = 1) => a.map((c, i) => c + scale * b[i]);

function perspective(fovY, aspect, near, far) {
  const f = 1 / Math.tan(fovY / 2);
  const m = new Float32Array(16);
  m[0] = f / aspect;
  m[5] = f;
  m[10] = -(far + near) / (far - near);
  m[11] = -1;
  m[14] = -2 * far * near / (far - near);
  return m;
}

function lookAlong(eye, forward) {
  const f = normalize(forward);
  const s = normalize(cross(f, [0, 1, 0]));
  const u = cross(s, f);
  return new Float32Array([s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0,
                           -dot(s, eye), -dot(u, eye), dot(f, eye), 1]);
}

function multiply(a, b) {
  const m = new Float32Array(16);
  for (let column = 0; column < 4; ++column)
    for (let row = 0; row < 4; ++row) {
      let sum = 0;
      for (let k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      m[column * 4 + row] = sum;
    }
  return m;
}

// The clip-space half-spaces -w <= x, y, z <= w as world-space planes: row 3
// of the matrix plus or minus rows 0, 1 and 2 (Gribb and Hartmann). Not
// normalised; the library does not need it.
export function frustumPlanes(viewProjection) {
  const row = (r) => [0, 1, 2, 3].map((c) => viewProjection[c * 4 + r]);
  const w = row(3);
  const planes = new Float32Array(24);
  for (let axis = 0; axis < 3; ++axis) {
    const a = row(axis);
    planes.set(w.map((c, i) => c + a[i]), 8 * axis);
    planes.set(w.map((c, i) => c - a[i]), 8 * axis + 4);
  }
  return planes;
}

export class Camera {
  constructor({ eye, target, fovYDegrees = 60, far }) {
    const towards = add(target, eye, -1);
    this.distance = Math.hypot(...towards);
    this.yaw = Math.atan2(towards[2], towards[0]);
    this.pitch = Math.asin(towards[1] / this.distance);
    this.target = target;
    this.mode = 'orbit';
    this.fovY = fovYDegrees * Math.PI / 180;
    this.far = far;
  }

  forward() {
    const c = Math.cos(this.pitch);
    return [c * Math.cos(this.yaw), Math.sin(this.pitch), c * Math.sin(this.yaw)];
  }

  // Orbiting keeps the target and moves the eye; flying keeps the eye. Both
  // share the look direction, so switching modes leaves the view as it is.
  eye() {
    return add(this.target, this.forward(), -this.distance);
  }

  toggleMode() {
    this.mode = this.mode === 'orbit' ? 'fly' : 'orbit';
  }

  turn(dYaw, dPitch) {
    const eye = this.eye();
    this.yaw += dYaw;
    this.pitch = Math.min(Math.max(this.pitch + dPitch, -MAX_PITCH), MAX_PITCH);
    if (this.mode === 'fly') this.target = add(eye, this.forward(), this.distance);
  }

  // Orbit: nearer or farther from the target. Fly: along the look direction.
  zoom(steps) {
    if (this.mode === 'orbit') this.distance = Math.max(4, this.distance * Math.exp(steps * 0.1));
    else this.move(-steps * 8, 0, 0);
  }

  // Flying: forward, right and up in the camera's frame, in voxels.
  move(forward, right, up) {
    const f = this.forward();
    const r = normalize(cross(f, [0, 1, 0]));
    this.target = add(add(add(this.target, f, forward), r, right), [0, 1, 0], up);
  }

  viewProjection(aspect) {
    return multiply(perspective(this.fovY, aspect, NEAR, this.far), lookAlong(this.eye(), this.forward()));
  }
}
