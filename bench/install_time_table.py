#!/usr/bin/env python3
"""The table of install_time.sh: old and new side by side for each run, and
the goals. Reads RESULTS/<run>-<old|new>.json (timed_run.py) and .sleep
(milliseconds spent in Sleep); the copy step is found by its header in
STEP_HEADERS (the build's step_headers.env).

    install_time_table.py RESULTS STEP_HEADERS
"""
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests",
                                "step_headers"))
import step_headers  # noqa: E402

RUNS = [("native-new", "new installation, native"),
        ("native-full", "full update, native"),
        ("native-file", "file update, native"),
        ("wine-new", "new installation, Wine")]
STOP = re.compile(r"^  > (net stop|taskkill) ")


def figures(results, run, road, copy_header):
    base = os.path.join(results, "%s-%s" % (run, road))
    if not os.path.exists(base + ".json"):
        return None
    data = json.load(open(base + ".json"))
    lines = data["lines"]
    waiting = float(open(base + ".sleep").read()) / 1000
    wall = data["wall"]
    end = next((t for t, text in lines if "BAŞARIYLA TAMAMLANDI" in text), wall)
    stop = next((t for t, text in lines if STOP.match(text)), None)
    copy_at = next((i for i, (t, text) in enumerate(lines) if text.startswith(copy_header)), None)
    copy = None
    if copy_at is not None:
        after = next((t for t, text in lines[copy_at + 1:] if text.startswith("[") or text == ""), end)
        copy = after - lines[copy_at][0]
    f = {"wall s": wall, "waiting s": waiting, "working s": wall - waiting,
         "waiting share %": 100 * waiting / wall,
         "downtime s": end - stop if stop is not None else None,
         "copy s": copy,
         "downtime w/o copy s": end - stop - copy if stop is not None and copy is not None else None,
         "before copy s": lines[copy_at][0] if copy_at is not None else None}
    return f


def cell(value):
    return "%9s" % "-" if value is None else "%9.2f" % value


def main():
    results = sys.argv[1]
    copy_header = step_headers.read(sys.argv[2])["H_COPY_FILES"]
    table = {}
    print("\n%-26s %-20s %9s %9s %9s" % ("run", "figure", "old", "new", "new/old"))
    for run, title in RUNS:
        old, new = (figures(results, run, "old", copy_header),
                    figures(results, run, "new", copy_header))
        if old is None or new is None:
            continue
        table[run] = (old, new)
        for i, name in enumerate(old):
            a, b = old[name], new[name]
            ratio = b / a if a and b is not None and name != "waiting share %" else None
            print("%-26s %-20s %s %s %s" % (title if i == 0 else "", name, cell(a), cell(b), cell(ratio)))
    print("\nGoals")
    def goal(text, value, limit, met):
        print("  %-64s %8.2f  (limit %s) %s" % (text, value, limit, "met" if met else "NOT MET"))
    if "wine-new" in table:
        old, new = table["wine-new"]
        goal("new installation under Wine: wall time new/old", new["wall s"] / old["wall s"], "0.30",
             new["wall s"] / old["wall s"] <= 0.3)
        goal("new installation under Wine: share of the run spent waiting, %", new["waiting share %"],
             "25", new["waiting share %"] <= 25)
    if "native-full" in table:
        old, new = table["native-full"]
        r = new["downtime w/o copy s"] / old["downtime w/o copy s"]
        goal("full update: till downtime (copy aside) new/old", r, "0.30", r <= 0.3)
    if "native-file" in table:
        old, new = table["native-file"]
        goal("file update: time before the copy, s", new["before copy s"], "0.5 s",
             new["before copy s"] <= 0.5)


if __name__ == "__main__":
    main()
