#!/usr/bin/env python3
"""Prints one table from Google Benchmark JSON results.

Naming rule of the benchmarks: a figure measured against a peer is a pair of benchmarks named
"<figure>/ours" and "<figure>/peer"; their rates (items or bytes per second) give the ratio
ours/peer (above 1: we are faster). Any other benchmark is an absolute figure: its user counters
are printed as they stand. A benchmark's label (state.SetLabel) says the goal and is printed beside it.
Where repetitions were run, the median is used.
"""
import json
import sys


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            try:
                data = json.load(f)
            except ValueError:
                continue  # a program none of whose benchmarks the filter chose writes nothing
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"])
            # Benchmarks timed by wall clock or by hand carry the timer in their name; a pair is
            # named without it.
            for suffix in ("/manual_time", "/real_time"):
                if name.endswith(suffix):
                    name = name[: -len(suffix)]
            # Keep the median where there is one, the single run otherwise.
            if name in runs and b.get("run_type") != "aggregate":
                continue
            runs[name] = b
    return runs


def rate(b):
    for key, unit in (("items_per_second", "items/s"), ("bytes_per_second", "B/s")):
        if key in b:
            return b[key], unit
    return None, None


def human(v):
    for scale, suffix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if abs(v) >= scale:
            return "%.2f%s" % (v / scale, suffix)
    return "%.3g" % v


SKIP = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
        "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
        "aggregate_name", "aggregate_unit", "label", "items_per_second", "bytes_per_second", "error_occurred",
        "error_message"}


def main(paths):
    runs = load(paths)
    rows = []
    done = set()
    for name, b in runs.items():
        if name in done:
            continue
        if name.endswith("/ours") or name.endswith("/peer"):
            figure = name.rsplit("/", 1)[0]
            ours, peer = runs.get(figure + "/ours"), runs.get(figure + "/peer")
            done.update({figure + "/ours", figure + "/peer"})
            o, unit = rate(ours) if ours else (None, None)
            p, _ = rate(peer) if peer else (None, None)
            ratio = "%.2f" % (o / p) if o and p else "-"
            label = (ours or peer).get("label", "")
            rows.append((figure, human(o) + " " + unit if o else "-", human(p) if p else "-", ratio, label))
            continue
        done.add(name)
        if b.get("error_occurred"):
            rows.append((name, "error: " + b.get("error_message", ""), "", "", ""))
            continue
        r, unit = rate(b)
        if r:
            rows.append((name, human(r) + " " + unit, "", "", b.get("label", "")))
        for key, value in b.items():
            if key in SKIP or not isinstance(value, (int, float)):
                continue
            rows.append((name + " " + key, human(value), "", "", b.get("label", "") if not r else ""))
    head = ("figure", "ours", "peer", "ours/peer", "goal")
    widths = [max(len(str(row[i])) for row in rows + [head]) for i in range(len(head))]
    fmt = "  ".join("%%-%ds" % w for w in widths)
    print(fmt % head)
    print(fmt % tuple("-" * w for w in widths))
    for row in rows:
        print(fmt % row)


if __name__ == "__main__":
    main(sys.argv[1:])
