#!/usr/bin/python3
"""What of the database a new installation opens to the network, through
velmor-setup-cli on real folders against Debian's MariaDB (the stand-ins of
tests/standins): for each combination of the firewall and remote-access
options, a fresh installation on temporary drives, then

  - the bind-address of the my.ini it wrote (all interfaces only with
    remote access, else 127.0.0.1);
  - the firewall rules the cmd.exe stand-in keeps: the database's port only
    with both options, the sync service's port always with the service, each
    for the local subnet, the private and domain profiles and its program;
  - the account the database service is registered for.

The stand-in server itself always listens on 127.0.0.1, whatever my.ini
says, so what the real server would listen on is shown by my.ini alone.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import golden_runs as gr  # noqa: E402

DB_RULE = ('dir=in action=allow protocol=tcp localport=3307 remoteip=localsubnet '
           'profile=private,domain program="D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe"')
SYNC_RULE = ('dir=in action=allow protocol=tcp localport=3001 remoteip=localsubnet '
             'profile=private,domain program="D:\\VelmorPay\\VelmorServis\\VelmorServer.exe"')
CASES = [
    # switches, bind-address, ZuvevuVI rule (None: no rule)
    ([], "bind-address=0.0.0.0", DB_RULE),
    (["--no-remote"], "bind-address=127.0.0.1", None),
    (["--no-firewall"], "bind-address=0.0.0.0", None),
    (["--no-firewall", "--no-remote"], "bind-address=127.0.0.1", None),
]


def read(path):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()
    except FileNotFoundError:
        return None


def one_case(args, switches, bind, db_rule):
    name = " ".join(switches) or "all options"
    root = tempfile.mkdtemp(prefix="velmor-exposure-")
    env = None
    failures = []
    try:
        gr.lay_out(root, args)
        env = gr.environment(root, args)
        # An earlier installation's open rule: a run with the firewall option
        # replaces it (or only removes it without remote access).
        os.makedirs(os.path.join(root, "state", "firewall"), exist_ok=True)
        with open(os.path.join(root, "state", "firewall", "ZuvevuVI.rule"), "w") as f:
            f.write("dir=in action=allow protocol=tcp localport=3307\n")
        result = subprocess.run(
            [os.path.join(root, "velmor-setup-cli"), "--install-dir", "D:\\VelmorPay",
             "--source", "C:\\src", "--password", "Kasa-Test_77", "--no-demo"] + switches,
            env=env, cwd=root, capture_output=True, timeout=400)
        if result.returncode != 0:
            failures.append("the installation failed:\n" + result.stdout.decode("utf-8", "replace"))
        ini = (read(os.path.join(root, "d", "VelmorPay", "mariadb", "my.ini")) or "").split("\r\n")
        binds = [line for line in ini if line.startswith("bind-address=")]
        if binds != [bind]:
            failures.append("my.ini binds %s, not %s" % (binds, bind))
        rule = read(os.path.join(root, "state", "firewall", "ZuvevuVI.rule"))
        if "--no-firewall" in switches:
            # The firewall option off: no rule is touched, the planted one stays.
            db_rule = "dir=in action=allow protocol=tcp localport=3307"
        if (rule.strip() if rule is not None else None) != db_rule:
            failures.append("ZuvevuVI rule: %r, expected %r" % (rule, db_rule))
        sync = read(os.path.join(root, "state", "firewall", "VelmorSync.rule"))
        if (sync or "").strip() != SYNC_RULE:
            failures.append("VelmorSync rule: %r" % sync)
        account = read(os.path.join(root, "state", "services", "ZuvevuVI.account"))
        if (account or "").strip() != "NT SERVICE\\ZuvevuVI":
            failures.append("ZuvevuVI registered for %r" % account)
    finally:
        if env is not None:
            subprocess.run([os.path.join(args.standins, "cmd.exe")], capture_output=True,
                           env=dict(env, VELMOR_CMDLINE='cmd.exe /C "net stop ZuvevuVI"'))
        gr.end_children()
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print("FAIL %s: %s" % (name, failure))
    print("%s: %s" % (name, "ok" if not failures else "FAILED"))
    return not failures


def main():
    args = gr.standin_run_arguments()
    ok = True
    for switches, bind, db_rule in CASES:
        ok = one_case(args, switches, bind, db_rule) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
