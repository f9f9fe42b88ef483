#!/usr/bin/env python3
"""The screen tests of a build split into shards that take about as long as each other, and the
times each test took kept for the next split. scripts/test runs each shard on screens of its own.

  shards.py split BUILD_DIR TIMES SCREENS   one shard a line: its name (group-n) and its ctest -I list
  shards.py record TIMES JUNIT...           takes the times of the tests in the JUnit files into TIMES

A test belongs to the first group whose label it carries. SCREENS shards go to the x11 and wayland
groups, each group getting one more while it is the one that would take longest; the gnome group
has one. A test's time is the one it took last; a test not run before counts as long as the
middle one of its group, and before any run every test counts the same.
"""

import json
import statistics
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

GROUPS = ("x11", "wayland", "gnome")
SPLIT = ("x11", "wayland")


def screen_tests(build):
    """(number, name, group) of every test that reads a screen, numbered as ctest -I counts."""
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True,
                             text=True).stdout
    for number, test in enumerate(json.loads(listing)["tests"], 1):
        labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
        group = next((g for g in GROUPS if g in labels), None)
        if group:
            yield number, test["name"], group


def read_times(path):
    try:
        return json.loads(Path(path).read_text())
    except (OSError, ValueError):
        return {}


def shard_counts(totals, screens):
    """Shards for each group: one each, then one more at a time for the group that takes longest."""
    counts = {g: 1 for g in totals}
    split = [g for g in SPLIT if g in totals]
    while split and sum(counts[g] for g in split) < screens:
        longest = max(split, key=lambda g: totals[g] / counts[g])
        counts[longest] += 1
    return counts


def split(build, times_path, screens):
    times = read_times(times_path)
    groups = {}
    for number, name, group in screen_tests(build):
        groups.setdefault(group, []).append((number, times.get(name)))
    for group, tests in groups.items():
        known = [t for _, t in tests if t is not None]
        middle = statistics.median(known) if known else 1.0
        groups[group] = [(number, middle if t is None else t) for number, t in tests]
    counts = shard_counts({g: sum(t for _, t in tests) for g, tests in groups.items()}, screens)
    for group in GROUPS:
        if group not in groups:
            continue
        # The longest first, each to the shard with the least so far.
        shards = [[0.0, []] for _ in range(counts[group])]
        for number, seconds in sorted(groups[group], key=lambda test: (-test[1], test[0])):
            shard = min(shards, key=lambda s: s[0])
            shard[0] += seconds
            shard[1].append(number)
        for index, (_, numbers) in enumerate(shards, 1):
            if numbers:
                print(f"{group}-{index} 0,0,0,{','.join(map(str, sorted(numbers)))}")


def record(times_path, junit_files):
    times = read_times(times_path)
    for junit in junit_files:
        try:
            cases = ElementTree.parse(junit).getroot().iter("testcase")
        except (OSError, ElementTree.ParseError):
            continue
        for case in cases:
            if case.get("status") in ("run", "fail") and case.get("time"):
                times[case.get("name")] = round(float(case.get("time")), 2)
    Path(times_path).write_text(json.dumps(times, indent=0, sort_keys=True) + "\n")


def main(argv):
    if len(argv) == 5 and argv[1] == "split":
        split(argv[2], argv[3], int(argv[4]))
    elif len(argv) >= 3 and argv[1] == "record":
        record(argv[2], argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
