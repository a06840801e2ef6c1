#!/usr/bin/env python3
"""Runs one installer and notes when each line of its log arrived.

  timed_run.py --out JSON [--log FILE] [--stdout FILE] COMMAND [ARG...]

The log is the command's standard output (velmor-setup-cli flushes every
line), or with --log a file the command writes as it goes (the installer's
/LOG file under Wine), read every 20 ms. JSON gets the exit code, the wall
time and [seconds since the start, line] for every line.
"""
import json
import os
import subprocess
import sys
import threading
import time


def follow_file(path, start, lines, done):
    """Collects the lines of a growing file until done is set and it is read out."""
    offset, pending = 0, b""
    while True:
        finished = done.is_set()
        try:
            with open(path, "rb") as f:
                f.seek(offset)
                data = f.read()
        except OSError:
            data = b""
        offset += len(data)
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            lines.append([time.monotonic() - start, line.decode("utf-8", "replace").rstrip("\r")])
        if finished:
            return
        time.sleep(0.02)


def main():
    args = sys.argv[1:]
    out, log, stdout_copy = None, None, None
    while args and args[0].startswith("--"):
        name, value, args = args[0], args[1], args[2:]
        if name == "--out":
            out = value
        elif name == "--log":
            log = value
        elif name == "--stdout":
            stdout_copy = value
    lines = []
    start = time.monotonic()
    if log:
        done = threading.Event()
        follower = threading.Thread(target=follow_file, args=(log, start, lines, done))
        follower.start()
        code = subprocess.call(args, stdout=subprocess.DEVNULL)
        wall = time.monotonic() - start
        done.set()
        follower.join()
    else:
        with subprocess.Popen(args, stdout=subprocess.PIPE) as process:
            for raw in process.stdout:
                lines.append([time.monotonic() - start, raw.decode("utf-8", "replace").rstrip("\n")])
            code = process.wait()
        wall = time.monotonic() - start
    if stdout_copy:
        with open(stdout_copy, "w", encoding="utf-8") as f:
            f.write("".join(text + "\n" for _, text in lines))
    with open(out, "w", encoding="utf-8") as f:
        json.dump({"exit": code, "wall": wall, "lines": lines}, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
