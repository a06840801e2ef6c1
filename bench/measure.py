#!/usr/bin/env python3
"""Runs one command and prints what it cost, as one line of key=value pairs:
wall time, processor time (user + system), peak memory, and the bytes the
command and every process it started wrote to storage.

The processor time and peak memory come from wait4() for the command,
which covers it and every descendant it waited for. The bytes written come
from the kernel's I/O accounting (/proc/self/io, write_bytes): when a child
is reaped, its counters, with those of the children it reaped, are added to
its parent's; so this process's own counters, read before and after the
wait, give the whole tree's. cancelled_write_bytes is what was written and
then truncated or deleted before it reached the disk (a temporary archive,
for instance); it is shown beside, not subtracted.

usage: measure.py [--out FILE] COMMAND [ARG...]
(the line goes to FILE, appended, instead of standard output)
"""
import os
import sys
import time


def io_counters():
    counters = {}
    with open("/proc/self/io") as f:
        for line in f:
            key, value = line.split(":")
            counters[key] = int(value)
    return counters


def main():
    args = sys.argv[1:]
    out = sys.stdout
    if args[:1] == ["--out"]:
        out = open(args[1], "a")
        args = args[2:]
    before = io_counters()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(args[0], args)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    after = io_counters()
    code = os.waitstatus_to_exitcode(status)
    print(f"exit={code} wall={wall:.3f} cpu={usage.ru_utime + usage.ru_stime:.3f} "
          f"peak_kb={usage.ru_maxrss} "
          f"write_bytes={after['write_bytes'] - before['write_bytes']} "
          f"cancelled={after['cancelled_write_bytes'] - before['cancelled_write_bytes']}", file=out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
