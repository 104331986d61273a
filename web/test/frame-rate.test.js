// The viewer's frame rate, on timestamps a test chooses: the browser test
// cannot rely on a machine drawing two frames within a second.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { FrameRate } from '../viewer/frame_rate.js';

function rateOf(times) {
  const rate = new FrameRate();
  for (const t of times) rate.add(t);
  return rate.fps;
}

test('the frame rate over frames drawn back to back', () => {
  const cases = [
    { name: 'no frame yet', times: [], fps: null },
    { name: 'one frame', times: [5], fps: null },
    { name: 'two frames 20 ms apart', times: [0, 20], fps: 50 },
    { name: 'steady 60 Hz', times: Array.from({ length: 61 }, (_, i) => (1000 * i) / 60), fps: 60 },
    { name: 'a pause of a second starts again', times: [0, 10, 20, 1020], fps: null },
    { name: 'just under a second is still a frame', times: [0, 999], fps: 1000 / 999 },
    { name: 'after a pause, the new frames alone', times: [0, 10, 2000, 2025, 2050], fps: 40 },
    { name: 'only the last two seconds count', times: [0, 500, 1000, 1500, 2000, 2100, 2200], fps: 5 / 1.7 },
  ];
  for (const { name, times, fps } of cases) {
    const got = rateOf(times);
    if (fps === null) assert.equal(got, null, name);
    else assert.ok(Math.abs(got - fps) < 1e-9, `${name}: ${got} fps, expected ${fps}`);
  }
});
