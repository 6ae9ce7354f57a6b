#!/usr/bin/env python3
"""Where a Ninja build spent its time, from the .ninja_log of its build directory.

    python3 scripts/build_times.py build [N]

Prints the N slowest steps (objects, links), the compile and link time of each target, and the
totals. Times are wall times of each step; on a machine of C cores the build takes at least the
total divided by C. Only the last run of each step counts (the log keeps every run).
"""
import collections
import os
import re
import sys


def read_log(path):
    steps = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                continue
            start, end, _, out = int(parts[0]), int(parts[1]), parts[2], parts[3]
            steps[out] = (end - start) / 1000.0
    return steps


def target_of(out):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
    if m:
        return m.group(1), "compile"
    return os.path.basename(out), "link"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    steps = read_log(os.path.join(build, ".ninja_log"))
    print(f"== {top} slowest steps (s)")
    for out, t in sorted(steps.items(), key=lambda kv: -kv[1])[:top]:
        print(f"{t:8.1f}  {out}")
    per = collections.defaultdict(lambda: [0.0, 0])
    kinds = collections.defaultdict(float)
    for out, t in steps.items():
        name, kind = target_of(out)
        per[name][0] += t
        per[name][1] += 1
        if kind == "compile":
            kinds["tests" if name.startswith(("test_", "vardo_fixtures")) else "libraries and programs"] += t
        else:
            kinds["links and other steps"] += t
    print("== per target: seconds, steps")
    for name, (t, n) in sorted(per.items(), key=lambda kv: -kv[1][0]):
        print(f"{t:8.1f} {n:4d}  {name}")
    print("== totals (s)")
    for k, t in kinds.items():
        print(f"{t:8.1f}  {k}")
    print(f"{sum(steps.values()):8.1f}  all {len(steps)} steps")


if __name__ == "__main__":
    main()
