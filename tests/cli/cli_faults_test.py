#!/usr/bin/python3
"""Faults a till really meets, each through velmor-setup-cli against
Debian's MariaDB through the stand-ins (the layout of golden_runs.py):

  foreign_server   another MariaDB (its own data folder, our password)
                   listens on 127.0.0.1:3307: the new installation fails
                   naming the port and the program, nothing goes into that
                   server
  foreign_listener a program that is no database listens on 3307: the
                   same failure, no client time-out
  second_folder    a new installation into a second folder finds the
                   services of the first: refused naming that folder; the
                   first installation, its services and its data unchanged
  killed_after_db  killed right after CREATE DATABASE: the next run is a
                   new installation again and ends with everything made
  killed_in_init   killed during the server's initialisation: the next run
                   clears the half-made data folder and initialises it anew

For each: the last line of the log and the exit code say what happened.
Run inside a private network namespace (port 3307).
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_runs as g  # noqa: E402

PASSWORD = "Kasa-Test_77"
SUCCESS = "KURULUM BAŞARIYLA TAMAMLANDI"
CLIENT = "/usr/bin/mariadb"


class Check:
    def __init__(self):
        self.failures = []

    def that(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL " + what)
        return ok


def run(root, env, install_dir, program="velmor-setup-cli", extra_env=None):
    """One run: its exit code and its log lines."""
    result = subprocess.run([os.path.join(root, program), "--install-dir", install_dir,
                             "--source", "C:\\src", "--password", PASSWORD],
                            env=dict(env, **(extra_env or {})), cwd=root, capture_output=True,
                            timeout=400)
    lines = result.stdout.decode("utf-8", "replace").splitlines()
    return result.returncode, lines


def last_line(lines):
    return lines[-1] if lines else ""


def sql(statement, socket_path=None):
    """The answer of a server on 3307 (or on a socket) as root."""
    where = ["-S", socket_path] if socket_path else ["--protocol=TCP", "-h", "127.0.0.1", "-P", "3307"]
    result = subprocess.run([CLIENT, "--no-defaults"] + where + ["-u", "root", "-p" + PASSWORD,
                            "-N", "-B", "-e", statement], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def stop_our_server(env):
    subprocess.run([os.path.join(env["VELMOR_STANDINS"], "cmd.exe")], capture_output=True,
                   env=dict(env, VELMOR_CMDLINE='cmd.exe /C "net stop ZuvevuVI"'))


def wait_for(ready, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if ready():
            return True
        time.sleep(0.1)
    return False


def host(root, *parts):
    return os.path.join(root, *parts)


# --- The cases ---------------------------------------------------------

def foreign_server(root, env, check):
    """Debian's mariadbd with a data folder of its own on 127.0.0.1:3307,
    its root account with our password (as an old installation's)."""
    standins = env["VELMOR_STANDINS"]
    subprocess.run([os.path.join(standins, "mariadb-install-db.exe"), "--datadir=D:\\Baska\\data",
                    "--password=" + PASSWORD], check=True, capture_output=True, env=env)
    os.makedirs(host(root, "d", "Baska"), exist_ok=True)
    sock = host(root, "foreign.sock")
    # Its own temporary folder: a server deletes the "#sql" files of its
    # temporary folder when it starts, those of servers beside it too.
    foreign_tmp = host(root, "foreign-tmp")
    os.makedirs(foreign_tmp, exist_ok=True)
    args = ["/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + host(root, "d", "Baska", "data"),
            "--port=3307", "--bind-address=127.0.0.1", "--socket=" + sock,
            "--pid-file=" + host(root, "foreign.pid"), "--tmpdir=" + foreign_tmp]
    if os.geteuid() == 0:
        args.append("--user=root")
    server = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check.that(wait_for(lambda: sql("SELECT 1", sock) is not None),
                   "foreign_server: the other server starts")
        before = sql("SHOW DATABASES", sock)
        code, lines = run(root, env, "D:\\VelmorPay")
        expected = ("!!! HATA: Port 3307 başka bir program tarafından kullanılıyor: mariadbd (PID %d). "
                    "ZuvevuVI veritabanı sunucusu bu portu alamadı; o programı durdurun ya da "
                    "kaldırın ve kurulumu yeniden çalıştırın" % server.pid)
        check.that(code == 1, "foreign_server: exit code %d" % code)
        check.that(last_line(lines) == expected, "foreign_server: last line " + last_line(lines))
        check.that(SUCCESS not in "\n".join(lines), "foreign_server: no success line")
        check.that(sql("SHOW DATABASES", sock) == before,
                   "foreign_server: the other server's databases changed")
        remote = "SELECT COUNT(*) FROM mysql.global_priv WHERE User='root' AND Host LIKE '%\\%'"
        check.that(sql(remote, sock) == "0", "foreign_server: root accounts added to the other server")
        check.that(server.poll() is None, "foreign_server: the other server still runs")
    finally:
        server.terminate()
        server.wait(60)
        stop_our_server(env)


def foreign_listener(root, env, check):
    """A program that takes connections on 3307 and never answers."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 3307))
    listener.listen(16)
    held = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.2)
        while not stop.is_set():
            try:
                held.append(listener.accept()[0])
            except OSError:
                pass

    thread = threading.Thread(target=accept, daemon=True)
    thread.start()
    try:
        code, lines = run(root, env, "D:\\VelmorPay")
        image = os.path.basename(os.path.realpath("/proc/self/exe"))
        expected = ("!!! HATA: Port 3307 başka bir program tarafından kullanılıyor: %s (PID %d). "
                    "ZuvevuVI veritabanı sunucusu bu portu alamadı; o programı durdurun ya da "
                    "kaldırın ve kurulumu yeniden çalıştırın" % (image, os.getpid()))
        check.that(code == 1, "foreign_listener: exit code %d" % code)
        check.that(last_line(lines) == expected, "foreign_listener: last line " + last_line(lines))
        check.that(not any("(çıkış: 259)" in l for l in lines), "foreign_listener: a client timed out")
    finally:
        stop.set()
        thread.join()
        for s in held:
            s.close()
        listener.close()
        stop_our_server(env)


def second_folder(root, env, check):
    code, lines = run(root, env, "D:\\VelmorPay")
    if not check.that(code == 0 and last_line(lines) == "=" * 40,
                      "second_folder: the first installation succeeds"):
        print("\n".join(lines[-10:]))
        return
    services = host(root, "state", "services")
    registrations = {n: open(os.path.join(services, n), "rb").read()
                     for n in sorted(os.listdir(services)) if n.endswith(".service")}
    pids = {n: open(os.path.join(services, n)).read()
            for n in sorted(os.listdir(services)) if n.endswith(".pid")}
    tables = sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='zuvevuvi'")
    # Where the system cannot tell who listens, the installer asks the
    # server for its data folder through mariadb.exe: through the stand-in
    # it answers for the folder the drive map gives.
    for data_dir, expected_code in (("d:/velmorpay/data", 0), ("d:/ikinci/data", 1)):
        statement = ("SET SESSION sql_mode = IF(LOWER(TRIM(TRAILING '/' FROM REPLACE(@@datadir, "
                     "CHAR(92), '/'))) = '%s', @@sql_mode, 'VELMOR_BASKA_SUNUCU')" % data_dir)
        asked = subprocess.run([host(root, "d", "VelmorPay", "mariadb", "bin", "mariadb.exe"),
                                "-h", "127.0.0.1", "-u", "root", "-P", "3307", "-p" + PASSWORD,
                                "-e", statement], env=env, capture_output=True)
        check.that(asked.returncode == expected_code,
                   "second_folder: the data folder question for %s gave %d" % (data_dir,
                                                                               asked.returncode))
    code, lines = run(root, env, "D:\\Ikinci")
    expected = ("!!! HATA: VelmorService servisi başka bir klasördeki VelmorPay kurulumuna ait: "
                "D:\\VelmorPay (program: D:\\VelmorPay\\VelmorServis\\VelmorServer.exe). Yeni kurulum "
                "yapılmadı; o kurulumu güncelleyin ya da kaldırın")
    check.that(code == 1, "second_folder: exit code %d" % code)
    check.that(last_line(lines) == expected, "second_folder: last line " + last_line(lines))
    check.that(not os.path.exists(host(root, "d", "Ikinci")), "second_folder: the second folder made")
    check.that({n: open(os.path.join(services, n), "rb").read() for n in registrations} == registrations,
               "second_folder: a service registration changed")
    check.that({n: open(os.path.join(services, n)).read() for n in pids} == pids,
               "second_folder: a service was stopped or started again")
    check.that(tables not in (None, "0") and
               sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='zuvevuvi'") == tables,
               "second_folder: the first installation's tables changed (%s)" % tables)
    stop_our_server(env)


def registry_holds(root, text):
    for folder, _, files in os.walk(host(root, "registry")):
        for name in files:
            if text.encode() in open(os.path.join(folder, name), "rb").read():
                return True
    return False


def killed_then_run_again(root, env, check, name, moment):
    """The first run killed at the moment; the second must make the whole
    new installation."""
    code, lines = run(root, env, "D:\\VelmorPay", extra_env={"VELMOR_KILL_INSTALLER": moment})
    check.that(code == -signal.SIGKILL, "%s: the first run was killed (%d)" % (name, code))
    check.that(os.path.exists(host(root, "d", "VelmorPay", "install.unfinished")),
               "%s: the killed run is marked unfinished" % name)
    code, lines = run(root, env, "D:\\VelmorPay")
    text = "\n".join(lines)
    check.that(code == 0, "%s: exit code %d" % (name, code))
    check.that("Mod: YENİ KURULUM" in lines, "%s: the second run is no new installation" % name)
    check.that(lines[-2:] == [SUCCESS, "=" * 40] if len(lines) >= 2 else False,
               "%s: last lines %s" % (name, lines[-2:]))
    tables = sql("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='zuvevuvi'")
    check.that(tables not in (None, "0"), "%s: the database has no tables (%s)" % (name, tables))
    check.that(os.path.exists(host(root, "state", "services", "VelmorService.service")),
               "%s: no sync service" % name)
    check.that(os.path.exists(host(root, "c", "Users", "Public", "Desktop", "VelmorPay.lnk")),
               "%s: no shortcut" % name)
    check.that(registry_holds(root, "D:\\VelmorPay"), "%s: no uninstall entry" % name)
    check.that(not os.path.exists(host(root, "d", "VelmorPay", "install.unfinished")),
               "%s: still marked unfinished" % name)
    check.that(os.path.exists(host(root, "d", "VelmorPay", "Data", "velmorpay-init.done")),
               "%s: the Data folder is not marked initialised" % name)
    return text


def killed_after_db(root, env, check):
    text = killed_then_run_again(root, env, check, "killed_after_db", "after-create-database")
    check.that("Data\\mysql mevcut - atlaniyor" in text,
               "killed_after_db: the finished init was made again")


def killed_in_init(root, env, check):
    text = killed_then_run_again(root, env, check, "killed_in_init", "during-init")
    check.that("  ! Yarım kalmış MariaDB init bulundu, temizleniyor: D:\\VelmorPay\\Data" in text,
               "killed_in_init: the half-made init was not made anew")


CASES = [("foreign_server", foreign_server), ("foreign_listener", foreign_listener),
         ("second_folder", second_folder), ("killed_after_db", killed_after_db),
         ("killed_in_init", killed_in_init)]


def main():
    args = g.standin_run_arguments(more=lambda parser: parser.add_argument("cases", nargs="*"))
    check = Check()
    for name, case in CASES:
        if args.cases and name not in args.cases:
            continue
        root = tempfile.mkdtemp(prefix="velmor-faults-")
        try:
            g.lay_out(root, args)
            env = g.environment(root, args)
            case(root, env, check)
        finally:
            stop_our_server(g.environment(root, args))
            g.end_children()
            shutil.rmtree(root, ignore_errors=True)
        print("%s: done" % name)
    print("faults: " + ("FAILED: %d" % len(check.failures) if check.failures else "all as expected"))
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
