#!/usr/bin/env python3
"""Times implementations of one operation against each other, each in its
own process, the processes taken in turn.

    bench/alternate.py avx512 avx2                  the mesher's two paths
    bench/alternate.py --op cull --rounds 40 avx512 avx2
    bench/alternate.py --op cull --workload '256/.*' avx512 avx2
                                                    the batches of 256 boxes alone
    bench/alternate.py --cpu 3 avx2 baseline peer   on processor 3
    bench/alternate.py avx512@../variant/build-bench/bench/korvel_bench avx512
                                                    a variant's build against this one

An implementation is a name from korvel_bench's benchmarks, with @PROGRAM
for one from another build's korvel_bench (a variant's source tree built by
its own bench/run.sh): so a change is judged in the library's own build,
against the same path of the committed one. The last implementation named
is the base. Each round runs korvel_bench (built by bench/run.sh) once for
each implementation, in a shuffled order, filtered to that implementation's
benchmarks of the operation; the table gives, per workload, the median over
the rounds of the time against the base in the same round, and the
quartiles of those ratios. Every run is pinned to one processor (by default
the highest this process may use): unpinned, the quartiles of the same
comparison were several times as wide.

Why not bench/run.sh's ratios: there every figure is a median of
repetitions taken across the whole run, so two benchmarks of one ratio can
still see different states of a shared machine, and a difference of a few
per cent drowns. A round here takes a few seconds, so both sides of a
ratio see the same state. Two builds of the same function linked into one
timing program are no substitute: their code sits at different places,
which moves the mesher's speed by more than the changes being judged.
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_BENCH = ROOT / "build-bench" / "bench" / "korvel_bench"


def parse_implementation(label, default_bench):
    """'name' or 'name@program': the benchmarks' name and the program that runs them."""
    name, _, program = label.partition("@")
    return name, Path(program) if program else default_bench


def run_once(bench, op, workload, implementation, cpu):
    command = [str(bench), f"--benchmark_filter=^{op}/({workload})/{implementation}/",
               "--benchmark_min_time=0.1", "--benchmark_format=json"]
    result = subprocess.run(command, capture_output=True, text=True,
                            preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    if result.returncode != 0:
        sys.exit(f"alternate.py: {bench} failed for '{implementation}':\n{result.stderr.strip()}")
    if not result.stdout.strip():
        sys.exit(f"alternate.py: {bench} has no {op} benchmark of '{implementation}'")
    times = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        parts = b["name"].split("/")
        workload = "/".join(p for p in parts[1:] if p != implementation and p != "real_time")
        times[workload] = b["real_time"]
    return times


def quartiles(values):
    v = sorted(values)
    return v[len(v) // 4], statistics.median(v), v[(3 * len(v)) // 4]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("implementations", nargs="+",
                        help="two or more: paths, export, peer, ceiling, each with @PROGRAM for another build's")
    parser.add_argument("--op", choices=["mesh", "cull"], default="mesh")
    parser.add_argument("--workload", default=".*",
                        help="a regular expression for the workloads' names between the operation and the "
                             "implementation (e.g. '256/streaming'); by default every workload")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)),
                        help="the processor every run is pinned to")
    parser.add_argument("--bench", type=Path, default=DEFAULT_BENCH)
    args = parser.parse_args()
    if len(args.implementations) < 2:
        parser.error("name at least two implementations; the last is the base")
    if args.cpu not in os.sched_getaffinity(0):
        parser.error(f"processor {args.cpu} is not one this process may use")
    if len(set(args.implementations)) < len(args.implementations):
        parser.error("an implementation is named twice")
    runs = {label: parse_implementation(label, args.bench) for label in args.implementations}
    for _, bench in runs.values():
        if not bench.exists():
            sys.exit(f"alternate.py: {bench} is missing; bench/run.sh builds it")

    times = {label: [] for label in args.implementations}
    for _ in range(args.rounds):
        for label in random.sample(args.implementations, len(args.implementations)):
            name, bench = runs[label]
            times[label].append(run_once(bench, args.op, args.workload, name, args.cpu))

    base = args.implementations[-1]
    others = args.implementations[:-1]
    print(f"| {args.op} | {base} ns | " + " | ".join(f"{o} / {base}" for o in others) + " |")
    print("|---|---:|" + "---:|" * len(others))
    # Another build's program may lack a workload of this one's, or add one.
    workloads = [w for w in times[base][0] if all(w in times[o][0] for o in others)]
    for workload in workloads:
        base_times = [t[workload] for t in times[base]]
        cells = []
        for other in others:
            ratios = [t[workload] / b for t, b in zip(times[other], base_times)]
            low, mid, high = quartiles(ratios)
            cells.append(f"{mid:.3f} ({low:.3f}-{high:.3f})")
        print(f"| {workload} | {statistics.median(base_times):,.0f} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
