"""Culls a grid of boxes from Python with NumPy, through the korvel package.

    KORVEL_LIBRARY=/path/to/libkorvel.so PYTHONPATH=python /usr/bin/python3 examples/cull_boxes.py

A camera at the origin looks down +z with a 90-degree field of view; a
9 x 9 grid of section-sized boxes lies on the ground in front of and behind
it. Prints which columns of the grid the camera sees.
"""

import numpy as np

import korvel

# Inside when a*x + b*y + c*z + d >= 0: |x| <= z, |y| <= z, 1 <= z <= 200.
PLANES = np.array(
    [[1, 0, 1, 0], [-1, 0, 1, 0], [0, 1, 1, 0], [0, -1, 1, 0], [0, 0, 1, -1], [0, 0, -1, 200]],
    dtype=np.float32,
)


def grid_of_boxes(cells=9, size=16.0):
    """(cells * cells, 6) boxes: min x, y, z, max x, y, z, centred on the origin."""
    offsets = (np.arange(cells, dtype=np.float32) - cells // 2) * 2 * size
    x, z = np.meshgrid(offsets, offsets, indexing="xy")
    mins = np.stack([x.ravel(), np.zeros(x.size, np.float32), z.ravel()], axis=1)
    return np.ascontiguousarray(np.hstack([mins, mins + size]), dtype=np.float32)


def main():
    boxes = grid_of_boxes()
    visible = korvel.cull_boxes(PLANES, boxes)
    print(f"{visible.sum()} of {len(boxes)} boxes visible")
    for row, flags in enumerate(visible.reshape(9, 9)):
        print(f"  z = {boxes[row * 9, 2]:6.0f}: " + "".join("#" if flag else "." for flag in flags))


if __name__ == "__main__":
    main()
