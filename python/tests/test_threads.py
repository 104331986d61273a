"""Threads calling at once, each with its own outputs: meshes, and culls on
both sides of the batch size from which calls release the GIL, give what
one thread gets."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import korvel

THREADS = 8
ROUNDS = 20

CUBE = np.array(
    [[1, 0, 0, 10], [-1, 0, 0, 10], [0, 1, 0, 10], [0, -1, 0, 10], [0, 0, 1, 10], [0, 0, -1, 10]],
    dtype=np.float32,
)


def scene(seed):
    rng = np.random.default_rng(seed)
    section = (rng.random(korvel.SECTION_SHAPE) < 0.4).astype(np.uint8) * rng.integers(1, 256, korvel.SECTION_SHAPE,
                                                                                          dtype=np.uint8)
    low = rng.uniform(-20, 20, (korvel._RELEASE_GIL_FROM_BOXES + 5, 3)).astype(np.float32)
    boxes = np.hstack([low, low + np.float32(3)])
    return section, boxes[:4096], boxes


def test_threads_get_what_one_thread_gets():
    scenes = [scene(seed) for seed in range(THREADS)]
    expected = [(korvel.mesh_section(section).copy(), korvel.cull_boxes(CUBE, small), korvel.cull_boxes(CUBE, large))
                for section, small, large in scenes]
    assert all(0 < visible.sum() < len(visible) for _, _, visible in expected)

    def work(index):
        section, small, large = scenes[index]
        records = np.empty(korvel.MAX_SECTION_VERTICES, korvel.FACE_VERTEX_DTYPE)
        small_out, large_out = np.empty(len(small), np.bool_), np.empty(len(large), np.bool_)
        for _ in range(ROUNDS):
            mesh = korvel.mesh_section(section, out=records)
            korvel.cull_boxes(CUBE, small, out=small_out)
            korvel.cull_boxes(CUBE, large, out=large_out)
            yield mesh.copy(), small_out.copy(), large_out.copy()

    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(lambda index: list(work(index)), range(THREADS)))
    for index, rounds in enumerate(results):
        for got in rounds:
            assert all(np.array_equal(g, e) for g, e in zip(got, expected[index])), f"thread {index}"
