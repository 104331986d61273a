"""What threads get from the Python binding: calls per second of 1 and of 8
threads meshing and culling, with the GIL kept across every library call
(hold), released around every call (release), and as the package does it
(korvel: kept for meshes and small culls, released for large culls).

    KORVEL_LIBRARY=build-release/libkorvel.so PYTHONPATH=python \\
        taskset -c 6-13 /usr/bin/python3 python/bench/threads.py

Each figure is all threads' calls together over --seconds, the median of
--rounds rounds; the ways alternate within a round, so the machine's load
drifts across all of them alike. Meshes go into a preallocated out, culls
into a preallocated out: what a renderer's loop does.
"""

import argparse
import statistics
import threading
import time

import numpy as np

import korvel


class Through:
    """Every call through one of the library's two handles."""

    def __init__(self, handle):
        self.holding = self.releasing = handle


def ways():
    library = korvel._lib
    return {"hold": Through(library.holding), "release": Through(library.releasing), "korvel": library}


# Inward planes of a box [-100, 100]^3: about half of the boxes below are in.
PLANES = np.array(
    [[1, 0, 0, 100], [-1, 0, 0, 100], [0, 1, 0, 100], [0, -1, 0, 100], [0, 0, 1, 100], [0, 0, -1, 100]],
    dtype=np.float32,
)


def boxes(count, rng):
    low = rng.uniform(-200, 200, (count, 3)).astype(np.float32)
    return np.hstack([low, low + rng.uniform(1, 8, (count, 3)).astype(np.float32)])


def workloads(box_counts):
    """name -> a function that makes one thread's call, with its own out."""
    rng = np.random.default_rng(41)
    dense = (rng.random(korvel.SECTION_SHAPE) < 0.5).astype(np.uint8) * 7
    sections = {"mesh empty": np.zeros(korvel.SECTION_SHAPE, np.uint8), "mesh dense (50 % random)": dense}
    made = {}
    for name, section in sections.items():
        def mesh(section=section):
            out = np.empty(korvel.MAX_SECTION_VERTICES, korvel.FACE_VERTEX_DTYPE)
            return lambda: korvel.mesh_section(section, out)
        made[name] = mesh
    for count in box_counts:
        batch = boxes(count, rng)

        def cull(batch=batch):
            out = np.empty(len(batch), np.bool_)
            return lambda: korvel.cull_boxes(PLANES, batch, out)
        made[f"cull {count} boxes"] = cull
    return made


def calls_per_second(make_call, threads, seconds):
    calls = [0] * threads
    running = [True]
    start = threading.Barrier(threads + 1)

    def worker(index):
        call = make_call()
        call()
        start.wait()
        done = 0
        while running[0]:
            call()
            done += 1
        calls[index] = done

    pool = [threading.Thread(target=worker, args=(i,)) for i in range(threads)]
    for thread in pool:
        thread.start()
    start.wait()
    began = time.perf_counter()
    time.sleep(seconds)
    running[0] = False
    for thread in pool:
        thread.join()
    return sum(calls) / (time.perf_counter() - began)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 8])
    parser.add_argument("--boxes", type=int, nargs="+", default=[4096, 1 << 20])
    parser.add_argument("--seconds", type=float, default=1.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--only", help="run only the workloads whose name contains this")
    arguments = parser.parse_args()

    through = ways()
    made = {name: make for name, make in workloads(arguments.boxes).items()
            if arguments.only is None or arguments.only in name}
    figures = {}
    for _ in range(arguments.rounds):
        for name, make in made.items():
            for threads in arguments.threads:
                for way, library in through.items():
                    korvel._lib = library
                    figures.setdefault((name, threads, way), []).append(
                        calls_per_second(make, threads, arguments.seconds))
    korvel._lib = through["korvel"]

    names = list(through)
    print(f"{'workload':28} {'threads':>7} " + " ".join(f"{way + ' calls/s':>16}" for way in names)
          + "   spread (max/min of rounds)")
    for name in made:
        for threads in arguments.threads:
            runs = [figures[(name, threads, way)] for way in names]
            spread = max(max(r) / min(r) for r in runs)
            print(f"{name:28} {threads:7} " + " ".join(f"{statistics.median(r):16,.0f}" for r in runs)
                  + f"   {spread:.2f}")


if __name__ == "__main__":
    main()
