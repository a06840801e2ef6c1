#!/usr/bin/python3
"""The whole life of one installation through velmor-setup-cli, each run's
output compared byte for byte with a recorded one.

On temporary drives C (the payload tree, with the stand-ins for the MariaDB
programs and the sync service) and D (the installation), against Debian's
MariaDB through the stand-ins of tests/standins, it runs in turn:

  new_install   a new installation with every option on
  full_update   the runner named like the full-update edition
  file_update   the runner named like the file-update edition
  uninstall     the runner named like the uninstaller

Each run's log (standard output) and its progress and outcome lines
(standard error) are compared with golden/<run>.log. With --write the
files are written instead, for a change that means to change them.
The server the installation started is stopped at the end, whatever
happened.
"""

import argparse
import ctypes
import difflib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

PORT = 3307
RUNS = [
    ("new_install", "velmor-setup-cli"),
    ("full_update", "velmor-setup-cli-Update"),
    ("file_update", "velmor-setup-cli-DosyaUpdate"),
    ("uninstall", "Uninstall-velmor-setup-cli"),
]


def standin_run_arguments(extra_paths=(), more=None):
    """The arguments every run against the stand-ins takes (--cli, --server,
    --standins, --schema and the EXTRA_PATHS, all made absolute; MORE adds
    further ones to the parser), with SIGTERM ending the run and the
    detached servers reaped at its end."""
    paths = ("cli", "server", "standins", "schema") + tuple(extra_paths)
    parser = argparse.ArgumentParser()
    for name in paths:
        parser.add_argument("--" + name, required=True)
    if more:
        more(parser)
    args = parser.parse_args()
    for name in paths:
        setattr(args, name, os.path.abspath(getattr(args, name)))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    become_subreaper()
    return args


def become_subreaper():
    """The detached server becomes our child, so that the end can reap it."""
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def end_children():
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if parent == os.getpid():
            try:
                os.kill(int(name), signal.SIGKILL)
            except ProcessLookupError:
                pass
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG) == (0, 0):
                return
        except ChildProcessError:
            return


def lay_out(root, args):
    """The payload tree on drive C, the runner under each edition's name."""
    src = os.path.join(root, "c", "src")
    os.makedirs(os.path.join(src, "mariadb", "bin"))
    for tool in ("mariadb-install-db.exe", "mariadbd.exe", "mariadb.exe"):
        shutil.copy2(os.path.join(args.standins, tool), os.path.join(src, "mariadb", "bin"))
    os.makedirs(os.path.join(src, "scripts"))
    shutil.copy2(args.schema, os.path.join(src, "scripts", "init-database.sql"))
    os.makedirs(os.path.join(src, "resources", "app.asar.unpacked"))
    with open(os.path.join(src, "resources", "app.asar"), "wb") as f:
        f.write(b"asar" * 3000)
    with open(os.path.join(src, "resources", "app.asar.unpacked", "addon.node"), "wb") as f:
        f.write(b"node")
    for name in ("VelmorPay.exe", "Baskio.exe", "Uninstall VelmorPay.exe"):
        with open(os.path.join(src, name), "wb") as f:
            f.write(b"MZ " + name.encode())
    os.makedirs(os.path.join(src, "VelmorServis"))
    shutil.copy2(args.server, os.path.join(src, "VelmorServis", "VelmorServer.exe"))
    for folder in ("d", "state", "registry", os.path.join("c", "Temp"),
                   os.path.join("c", "Users", "Public", "Desktop")):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for _, name in RUNS:
        shutil.copy2(args.cli, os.path.join(root, name))


def environment(root, args):
    return dict(os.environ, VELMOR_NET_START_RETURNS="at-once",
                VELMOR_DRIVES="C=%s/c;D=%s/d" % (root, root),
                VELMOR_PATH=args.standins, VELMOR_STANDINS=args.standins,
                VELMOR_STATE=os.path.join(root, "state"),
                VELMOR_REGISTRY=os.path.join(root, "registry"),
                VELMOR_TEMP="C:\\Temp", VELMOR_COMMON_DESKTOP="C:\\Users\\Public\\Desktop")


def run(root, env, program):
    """One run's log followed by its progress and outcome lines."""
    result = subprocess.run([os.path.join(root, program), "--install-dir", "D:\\VelmorPay",
                             "--source", "C:\\src", "--password", "Kasa-Test_77"],
                            env=env, cwd=root, capture_output=True, timeout=400)
    text = sort_listings(result.stdout) + b"--- stderr\n" + result.stderr
    return text.replace(root.encode(), b"<root>")


def sort_listings(log):
    """The folders copied from one listing in name order: a listing comes in
    the file system's order, which differs between file systems."""
    lines, block, out = log.split(b"\n"), [], []
    for line in lines + [b""]:
        if line.startswith(b"  [klasor] "):
            block.append(line)
            continue
        out.extend(sorted(block))
        block = []
        out.append(line)
    return b"\n".join(out[:-1])


def compare(name, actual, golden_dir):
    with open(os.path.join(golden_dir, name + ".log"), "rb") as f:
        expected = f.read()
    if actual == expected:
        return True
    sys.stdout.writelines(difflib.unified_diff(
        expected.decode("utf-8", "replace").splitlines(True),
        actual.decode("utf-8", "replace").splitlines(True), name + ".log", "this run"))
    print("FAIL: %s differs from its golden log" % name)
    return False


def main():
    args = standin_run_arguments(
        ("golden",), lambda parser: parser.add_argument("--write", action="store_true"))
    root = tempfile.mkdtemp(prefix="velmor-golden-")
    ok = True
    try:
        lay_out(root, args)
        env = environment(root, args)
        for name, program in RUNS:
            actual = run(root, env, program)
            if args.write:
                with open(os.path.join(args.golden, name + ".log"), "wb") as f:
                    f.write(actual)
            else:
                ok = compare(name, actual, args.golden) and ok
    finally:
        env = environment(root, args)
        subprocess.run([os.path.join(args.standins, "cmd.exe")], capture_output=True,
                       env=dict(env, VELMOR_CMDLINE='cmd.exe /C "net stop ZuvevuVI"'))
        end_children()
        shutil.rmtree(root, ignore_errors=True)
    print("golden runs: " + ("written" if args.write else "all equal" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
