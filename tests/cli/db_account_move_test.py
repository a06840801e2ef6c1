#!/usr/bin/python3
"""The full update moves an earlier installation's database server off
LocalSystem, through velmor-setup-cli on real folders against Debian's
MariaDB (the stand-ins of tests/standins): a new installation, then its
service's account put back to LocalSystem (as an earlier installer left
it), then the runner named like the full-update edition. Afterwards the
service is registered for NT SERVICE\\ZuvevuVI, it was started anew (another
process than before) and it runs; a second full update leaves it alone.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import golden_runs as gr  # noqa: E402

HEADER = "[TAM GÜNCELLEME] ZuvevuVI servisi kendi hesabına (NT SERVICE\\ZuvevuVI) alınıyor..."


def server_pid(root):
    try:
        with open(os.path.join(root, "state", "services", "ZuvevuVI.pid")) as f:
            return f.read().split()[0]
    except (FileNotFoundError, IndexError):
        return None


def account(root):
    try:
        with open(os.path.join(root, "state", "services", "ZuvevuVI.account")) as f:
            return f.read().strip()
    except FileNotFoundError:
        return "LocalSystem"


def run(root, env, program):
    result = subprocess.run([os.path.join(root, program), "--install-dir", "D:\\VelmorPay",
                             "--source", "C:\\src", "--password", "Kasa-Test_77", "--no-demo"],
                            env=env, cwd=root, capture_output=True, timeout=400)
    return result.returncode, result.stdout.decode("utf-8", "replace").splitlines()


def main():
    args = gr.standin_run_arguments()
    root = tempfile.mkdtemp(prefix="velmor-account-")
    env = None
    failures = []
    try:
        gr.lay_out(root, args)
        env = gr.environment(root, args)
        code, log = run(root, env, "velmor-setup-cli")
        if code != 0 or account(root) != "NT SERVICE\\ZuvevuVI":
            failures.append("the new installation: exit %d, account %s" % (code, account(root)))
        os.unlink(os.path.join(root, "state", "services", "ZuvevuVI.account"))
        before = server_pid(root)
        code, log = run(root, env, "velmor-setup-cli-Update")
        after = server_pid(root)
        if code != 0:
            failures.append("the full update failed:\n" + "\n".join(log))
        if account(root) != "NT SERVICE\\ZuvevuVI":
            failures.append("after the full update the account is %s" % account(root))
        if HEADER not in log or "  OK - ZuvevuVI çalışıyor" not in log:
            failures.append("the full update's log lacks the move:\n" + "\n".join(log))
        if not before or not after or before == after:
            failures.append("the server was not started anew (%s, then %s)" % (before, after))
        code, log = run(root, env, "velmor-setup-cli-Update")
        if code != 0 or HEADER in log or server_pid(root) != after:
            failures.append("a second full update touched the moved server")
    finally:
        if env is not None:
            subprocess.run([os.path.join(args.standins, "cmd.exe")], capture_output=True,
                           env=dict(env, VELMOR_CMDLINE='cmd.exe /C "net stop ZuvevuVI"'))
        gr.end_children()
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    print("account move: " + ("ok" if not failures else "FAILED"))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
