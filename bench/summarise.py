#!/usr/bin/env python3
"""Prints markdown tables from korvel_bench --benchmark_format=json output.

Google Benchmark reports each benchmark on its own; the comparisons the
numbers are for (library against the straightforward peer, and against what
plain stores or loads of the same bytes take) need results side by side, so
they are computed here. Benchmark names follow bench/workloads.hpp:

    mesh/<workload>/<implementation>
    cull/<boxes>/<repeating|streaming>/<implementation>
    scale/<mesh|cull>[/<path>]/real_time/threads:<n>

The scaling cases get a table of their own: throughput of the whole job
(sections or boxes per second, and for culling the GB/s of boxes read) and
efficiency, throughput / (threads x the one-thread throughput).

With --benchmark_repetitions each figure is the median of the repetitions
(Google Benchmark's median aggregate, or the median of the runs when only
runs were written), and the library's time carries the repetitions'
coefficient of variation, so noise shows. Rows keep the order the
benchmarks were registered in, even when repetitions were interleaved.

With --update, the tables of Markdown files are rewritten in place from the
results instead, and everything around them is kept: the prose of
docs/performance.md and the README is written by hand, the tables come from
a run. A table to rewrite sits between two comments,

    <!-- summarise: TABLE [WORKLOAD...] -->
    | ... the table ... |
    <!-- /summarise -->

where TABLE is library, paths or scaling (the tables printed without
--update) or short (workload, library, peer and speed-up only), and the
workloads, when given, pick the rows and their order (a name ending in /
takes every workload under it).

Usage: summarise.py results.json
       summarise.py results.json --update docs/performance.md README.md
"""
import json
import re
import statistics
import sys
from collections import defaultdict

# Counters whose medians the tables need, besides the time per iteration.
COUNTERS = ("job_items_per_second", "ns_per_face", "faces_per_section", "out_GBps", "ns_per_box", "in_GBps", "visible_fraction")
NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def base_name(entry):
    name = entry.get("run_name", entry["name"])
    return name[: -len("/real_time")] if name.endswith("/real_time") else name


def scaling_case(name):
    """(job, threads) for a scaling case, else None: the job is "mesh" or
    "cull" through the export, or "cull/<path>" through one path."""
    if not name.startswith("scale/"):
        return None
    parts = name.split("/")
    threads = next((int(p[len("threads:"):]) for p in parts if p.startswith("threads:")), 1)
    job = "/".join(p for p in parts[1:] if p != "real_time" and not p.startswith("threads:"))
    return job, threads


def figures_of(entry):
    figures = {"ns": entry["real_time"] * NS_PER_UNIT[entry.get("time_unit", "ns")],
               "order": entry.get("family_index", 0)}
    figures.update({c: entry[c] for c in COUNTERS if c in entry})
    return figures


def median_figures(runs):
    keys = set.intersection(*(set(r) for r in runs))
    return {k: statistics.median(r[k] for r in runs) for k in keys}


def collect(benchmarks):
    """Maps each benchmark name to its median figures, with "cv" (a
    fraction) when the repetitions' spread was reported."""
    medians, spreads, runs = {}, {}, defaultdict(list)
    for entry in benchmarks:
        if entry.get("error_occurred"):
            continue
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                medians[base_name(entry)] = figures_of(entry)
            elif entry.get("aggregate_name") == "cv":
                spreads[base_name(entry)] = entry["real_time"]
        else:
            runs[base_name(entry)].append(figures_of(entry))
    for name, entries in runs.items():
        medians.setdefault(name, median_figures(entries))
    for name, cv in spreads.items():
        if name in medians:
            medians[name]["cv"] = cv
    return medians


def group(results):
    """Maps each workload (the name without its implementation) to
    {implementation: figures}, in registration order."""
    workloads = defaultdict(dict)
    for name, figures in sorted(results.items(), key=lambda item: item[1]["order"]):
        if scaling_case(name):
            continue
        workload, _, implementation = name.rpartition("/")
        workloads[workload][implementation] = figures
    return workloads


def fmt(value, digits=3):
    if value is None:
        return "–"
    if value >= 1000:
        return f"{value:,.0f}"
    return f"{value:.{digits}g}"


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator == 0:
        return None
    return numerator / denominator


def with_spread(figures):
    cell = fmt(figures.get("ns"))
    return f"{cell} ±{figures['cv']:.0%}" if "cv" in figures else cell


def ns(impls, implementation):
    return impls.get(implementation, {}).get("ns")


def per_item(workload, figures):
    return figures.get("ns_per_face") if workload.startswith("mesh/") else figures.get("ns_per_box")


def throughput(workload, figures):
    return figures.get("out_GBps") if workload.startswith("mesh/") else figures.get("in_GBps")


def moves_bytes(workload, impls):
    """False for a mesh with no output, where a ceiling means nothing."""
    return not workload.startswith("mesh/") or impls.get("export", {}).get("faces_per_section", 0) > 0


def library_table(workloads):
    lines = [
        "| workload | library ns/op | peer ns/op | speed-up | ns per face / box | GB/s | ceiling ns | fraction of ceiling |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for workload, impls in workloads.items():
        library = impls.get("export", {})
        ceiling = ns(impls, "ceiling") if moves_bytes(workload, impls) else None
        cells = [
            with_spread(library),
            fmt(ns(impls, "peer")),
            fmt(ratio(ns(impls, "peer"), library.get("ns"))) + "×",
            fmt(per_item(workload, library)),
            fmt(throughput(workload, library)),
            fmt(ceiling),
            fmt(ratio(ceiling, library.get("ns")), 2),
        ]
        lines.append(f"| {workload} | " + " | ".join(cells) + " |")
    return lines


def short_table(workloads):
    lines = [
        "| workload | library ns/op | peer ns/op | speed-up |",
        "|---|---:|---:|---:|",
    ]
    for workload, impls in workloads.items():
        library = ns(impls, "export")
        cells = [fmt(library), fmt(ns(impls, "peer")), fmt(ratio(ns(impls, "peer"), library)) + "×"]
        lines.append(f"| {workload} | " + " | ".join(cells) + " |")
    return lines


NOT_PATHS = ("export", "peer", "ceiling")


def path_names(workloads):
    """The instruction-set paths the results hold, in the order they were
    registered (the table of paths: best first, the baseline last)."""
    names = []
    for impls in workloads.values():
        names += [name for name in impls if name not in NOT_PATHS and name not in names]
    return names


def paths_table(workloads):
    paths = path_names(workloads)
    others = [p for p in paths if p != "baseline"]
    columns = ("export", *paths, "peer")
    kinds = {workload.split("/")[0] for workload in workloads}
    shape_label = {frozenset({"mesh"}): "faces per section", frozenset({"cull"}): "visible fraction"}.get(
        frozenset(kinds), "faces per section / visible fraction")
    lines = [
        "| workload | " + " | ".join(f"{c} ns/op" for c in columns)
        + "".join(f" | {p} speed-up" for p in paths)
        + "".join(f" | baseline / {p}" for p in others) + f" | {shape_label} |",
        "|---|" + "---:|" * (len(columns) + len(paths) + len(others) + 1),
    ]
    for workload, impls in workloads.items():
        peer = ns(impls, "peer")
        shape = impls.get("export", {})
        shape_figure = shape.get("faces_per_section", shape.get("visible_fraction"))
        cells = [fmt(ns(impls, c)) for c in columns]
        cells += [fmt(ratio(peer, ns(impls, p))) + "×" for p in paths]
        cells += [fmt(ratio(ns(impls, "baseline"), ns(impls, p))) + "×" for p in others]
        cells.append(fmt(shape_figure))
        lines.append(f"| {workload} | " + " | ".join(cells) + " |")
    return lines


BOX_BYTES = 24
SCALE_UNITS = {"mesh": (1e3, "k sections/s"), "cull": (1e6, "M boxes/s")}
JOB_ITEMS = {"mesh": 4096, "cull": 16 << 20}  # bench/scaling.cpp


def scaling_table(results):
    cases = defaultdict(dict)
    for name, figures in results.items():
        case = scaling_case(name)
        if case and "job_items_per_second" in figures:
            cases[case[0]][case[1]] = figures
    lines = [
        "| job | threads | wall ms/job | throughput | GB/s read | efficiency |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    # The export's jobs first, then each path's, in the order they were
    # registered (the culler's table order).
    first_order = {job: min(f["order"] for f in runs.values()) for job, runs in cases.items()}
    jobs = sorted(cases, key=lambda job: (job not in ("mesh", "cull"), first_order[job]))
    for job in jobs:
        kind = job.split("/")[0]
        runs = cases[job]
        single = None
        for threads in sorted(runs):
            figures = runs[threads]
            per_second = figures["job_items_per_second"]
            job_ms = JOB_ITEMS[kind] / per_second * 1e3
            single = single if single is not None else per_second / threads
            read = fmt(per_second * BOX_BYTES / 1e9) if kind == "cull" else "–"
            lines.append(f"| {job} | {threads} | {with_spread({**figures, 'ns': job_ms})} | "
                         f"{fmt(per_second / SCALE_UNITS[kind][0])} {SCALE_UNITS[kind][1]} | {read} | "
                         f"{per_second / (threads * single):.0%} |")
    return lines if len(lines) > 2 else []


def machine_line(context):
    caches = ", ".join(
        f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB ×{context['num_cpus'] // max(c['num_sharing'], 1)}"
        for c in context.get("caches", [])
    )
    return f"{context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz; {caches}"


def pick(workloads, wanted):
    """The workloads named (in that order; a name ending in / takes all
    under it), or all of them."""
    if not wanted:
        return workloads
    picked = {}
    for name in wanted:
        matches = [w for w in workloads if (w.startswith(name) if name.endswith("/") else w == name)]
        if not matches:
            raise SystemExit(f"summarise: no workload {name} in the results")
        picked.update((w, workloads[w]) for w in matches)
    return picked


TABLES = {"library": library_table, "paths": paths_table, "short": short_table}
MARKED = re.compile(r"(<!-- summarise: (\w+)((?: [^ >]+)*) -->\n)(.*?)(<!-- /summarise -->)", re.DOTALL)


def update(path, results, workloads):
    """Rewrites the marked tables of one Markdown file; returns how many."""
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def table(match):
        name, wanted = match.group(2), match.group(3).split()
        if name == "scaling":
            lines = scaling_table(results)
        elif name in TABLES:
            lines = TABLES[name](pick(workloads, wanted))
        else:
            raise SystemExit(f"summarise: {path}: no table called {name}")
        if not lines:
            raise SystemExit(f"summarise: {path}: the results hold nothing for the {name} table")
        return match.group(1) + "\n".join(lines) + "\n" + match.group(5)

    text, count = MARKED.subn(table, text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return count


def main(path, targets=None):
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    results = collect(report["benchmarks"])
    workloads = group(results)
    if targets is not None:
        for target in targets:
            print(f"{target}: {update(target, results, workloads)} tables rewritten")
        return
    print(f"Machine: {machine_line(report.get('context', {}))}")
    print()
    print("ns/op is one section (mesh) or one batch (cull); speed-up is peer time / library time;")
    print("fraction of ceiling is ceiling time / library time (1 = as fast as plain stores or loads).")
    print()
    print("\n".join(library_table(workloads)))
    print()
    print("Each path (export = libkorvel.so; " + ", ".join(path_names(workloads))
          + " called directly, each with its own copy of the section as the export makes it, without the export's checks;")
    print("a / b is a's time over b's, what b buys over the path below it):")
    print()
    print("\n".join(paths_table(workloads)))
    scaling = scaling_table(results)
    if scaling:
        print()
        print("Thread scaling (scale/: one job split over the threads, each on its own buffers; efficiency is")
        print("throughput / (threads x one-thread throughput)):")
        print()
        print("\n".join(scaling))


if __name__ == "__main__":
    if len(sys.argv) == 2:
        main(sys.argv[1])
    elif len(sys.argv) > 3 and sys.argv[2] == "--update":
        main(sys.argv[1], sys.argv[3:])
    else:
        sys.exit(__doc__)
