#!/usr/bin/python3
"""A whole new installation against a real MariaDB server.

velmor-setup-cli installs into a temporary drive D from a payload tree on a
temporary drive C whose mariadb\\bin holds the stand-ins for the MariaDB
programs; cmd.exe is the stand-in on VELMOR_PATH. The database is then
checked through Debian's client on 127.0.0.1:3307. A second velmor-setup-cli
run over the same folder finds the database and does a file update; a
repeated new installation (velmor-db-new-install) skips the initialisation
and the schema and adds no duplicate products. The server that the
installation started is stopped at the end, whatever happened.
"""

import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..",
                                "step_headers"))
import step_headers  # noqa: E402

PASSWORD = "Kasa-Test_77"
PORT = 3307
REMOTE_HOSTS = ["%", "192.168.%", "10.%", "172.%"]
# The step headers of the engine's runs, from the build (VELMOR_STEP_HEADERS).
H = step_headers.read()

MY_INI = (b"[mysqld]\r\ndatadir=D:/VelmorPay/Data\r\nport=3307\r\nbind-address=0.0.0.0\r\n"
          b"character-set-server=utf8mb4\r\ncollation-server=utf8mb4_turkish_ci\r\n"
          b"innodb_buffer_pool_size=128M\r\nmax_connections=50\r\nlower_case_table_names=1\r\n"
          b"skip-name-resolve\r\nsecure_file_priv=D:/VelmorPay/mariadb/secure\r\n"
          b"[client]\r\nport=3307\r\n")
DB_CONFIG = ("{\r\n  \"mode\": \"standalone\",\r\n  \"host\": \"127.0.0.1\",\r\n  \"port\": 3307,\r\n"
             "  \"user\": \"root\",\r\n  \"password\": \"%s\",\r\n  \"database\": \"zuvevuvi\",\r\n"
             "  \"connectionLimit\": 10,\r\n  \"charset\": \"utf8mb4\"\r\n}\r\n" % PASSWORD).encode()

# The 25 columns of urunler and what each takes from stok_arsiv sa.
COLUMN_MAP = [
    ("firma_id", "1"), ("sube_id", "1"), ("barkod", "sa.barkod"), ("stok_kodu", "sa.barkod"),
    ("urun_adi", "sa.urun_adi"), ("birim", "sa.birimi"), ("birim_kodu", "sa.birim_kodu"),
    ("satis_fiyati_1", "sa.fiyati"), ("satis_para_birimi_1", "'TRY'"),
    ("birim_satis_fiyati", "sa.fiyati"), ("satis_para_birimi", "'TRY'"),
    ("alis_para_birimi", "'TRY'"), ("ozelkod_1", "sa.ozelkod_1"), ("ozelkod_2", "sa.ozelkod_2"),
    ("ozelkod_3", "sa.ozelkod_3"), ("ozelkod_4", "sa.ozelkod_4"), ("ozelkod_5", "sa.ozelkod_5"),
    ("alis_kdv_orani", "sa.alis_kdv_orani"), ("satis_kdv_orani", "sa.satis_kdv_orani"),
    ("aktif", "sa.aktif_mi"), ("olusturan", "sa.created_by"),
    ("olusturma_tarihi", "sa.created_at"), ("guncelleme_tarihi", "sa.updated_at"),
    ("urun_tipi", "'normal'"), ("tartili_urun", "'Normal'"),
]

ARGS = None
INSTALLATION = None


def become_subreaper():
    """Orphaned descendants (the detached server) become our children, so
    that cleanup can find and reap them."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def our_children():
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == os.getpid():
            pids.append(int(name))
    return pids


def port_in_use(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class Installation:
    """The temporary drives, the state folder and the environment."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmor-db-")
        self.c = os.path.join(self.root, "c")
        self.d = os.path.join(self.root, "d")
        self.state = os.path.join(self.root, "state")
        self.install = os.path.join(self.d, "VelmorPay")
        for folder in (self.d, self.state, os.path.join(self.c, "Temp")):
            os.makedirs(folder)
        # "net start" returns before the server takes connections: the
        # installer itself waits for port 3307 before its SQL steps.
        self.env = dict(os.environ, VELMOR_NET_START_RETURNS="at-once",
                        VELMOR_DRIVES="C=%s;D=%s" % (self.c, self.d),
                        VELMOR_PATH=ARGS.standins, VELMOR_STANDINS=ARGS.standins,
                        VELMOR_STATE=self.state, VELMOR_TEMP="C:\\Temp")
        self.make_payload()

    def make_payload(self):
        src = os.path.join(self.c, "src")
        bin_dir = os.path.join(src, "mariadb", "bin")
        os.makedirs(bin_dir)
        for tool in ("mariadb-install-db.exe", "mariadbd.exe", "mariadb.exe"):
            shutil.copy2(os.path.join(ARGS.standins, tool), bin_dir)
        os.makedirs(os.path.join(src, "scripts"))
        shutil.copy2(ARGS.schema, os.path.join(src, "scripts", "init-database.sql"))
        os.makedirs(os.path.join(src, "resources"))
        with open(os.path.join(src, "resources", "app.asar"), "wb") as f:
            f.write(b"asar" * 300)
        with open(os.path.join(src, "VelmorPay.exe"), "wb") as f:
            f.write(b"MZ application")

    def run(self, command, times=None):
        """Runs an installer program; returns (exit code, log lines, stderr).
        When times is a list, the moment each log line arrived is appended
        to it (the programs flush every line)."""
        with tempfile.TemporaryFile() as err_file:
            with subprocess.Popen(command, env=self.env, cwd=self.root,
                                  stdout=subprocess.PIPE, stderr=err_file) as process:
                lines = []
                for raw in process.stdout:
                    if times is not None:
                        times.append(time.monotonic())
                    lines.append(raw.decode("utf-8").rstrip("\n"))
                code = process.wait(timeout=400)
            err_file.seek(0)
            err = err_file.read().decode("utf-8")
        return code, lines + [""], err

    def cmd(self, command):
        """Runs a command through the cmd.exe stand-in; returns its exit code."""
        env = dict(self.env, VELMOR_CMDLINE='cmd.exe /C "%s"' % command)
        return subprocess.run([os.path.join(ARGS.standins, "cmd.exe")], env=env,
                              cwd=self.install, capture_output=True).returncode

    def host(self, *names):
        return os.path.join(self.install, *names)

    def read(self, *names):
        with open(self.host(*names), "rb") as f:
            return f.read()

    def cleanup(self):
        """Stops the service, then anything of ours that still runs."""
        if os.path.isdir(self.install):
            self.cmd("net stop ZuvevuVI")
        for pid in our_children():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    break
            except ChildProcessError:
                break
        shutil.rmtree(self.root, ignore_errors=True)


def sql(query, database=None):
    """Rows of a query through Debian's client, as lists of strings."""
    command = ["/usr/bin/mariadb", "--no-defaults", "--protocol=TCP", "-h", "127.0.0.1", "-P", str(PORT),
               "-u", "root", "-p" + PASSWORD, "--default-character-set=utf8mb4", "-N", "-B",
               "-e", query]
    if database:
        command.insert(2, "--database=" + database)  # --no-defaults comes first
    result = subprocess.run(command, capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("%s: %s" % (query, result.stderr.decode("utf-8", "replace")))
    return [line.split("\t") for line in result.stdout.decode("utf-8").splitlines()]


def finished_well(code, err):
    return code == 0 and err.rstrip().endswith("finished 1")


class NewInstallation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.inst = INSTALLATION
        cls.first_times = []
        cls.first = cls.inst.run([ARGS.cli, "--install-dir", "D:\\VelmorPay",
                                  "--source", "C:\\src", "--no-sync", "--no-shortcut",
                                  "--password", PASSWORD], cls.first_times)

    def test_1_first_run_succeeds_and_logs_no_password(self):
        code, log, err = self.first
        self.assertTrue(finished_well(code, err), "\n".join(log) + err)
        self.assertIn("  OK - ZuvevuVI çalışıyor", log)
        self.assertIn("  SQL bulundu: D:\\VelmorPay\\scripts\\init-database.sql", log)
        for line in log + err.split("\n"):
            self.assertNotIn(PASSWORD, line)

    def test_1b_the_server_is_waited_for_until_it_takes_connections(self):
        # "net start" returned before the server listened; the step waits
        # for the port (not a fixed 8 s), and the SQL right after it works.
        code, log, err = self.first
        self.assertTrue(finished_well(code, err), "\n".join(log) + err)
        at = log.index("  8sn bekleniyor...")
        self.assertEqual(log[at + 1], "  > sc query ZuvevuVI")
        self.assertLess(self.first_times[at + 1] - self.first_times[at], 8.0)
        self.assertIn(H["H_CREATE_DATABASE"], log)
        self.assertNotIn("oluşturulamadı", "\n".join(log))
        # No pause after the clients: from the schema's client to the next
        # step no second is lost.
        demo = log.index(H["H_DEMO_DATA"])
        schema = log.index("  Tablolar oluşturuluyor...")
        self.assertLess(self.first_times[demo] - self.first_times[schema], 5.0)

    def test_2_database_tables_and_collation(self):
        self.assertEqual(sql("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                             "information_schema.SCHEMATA WHERE SCHEMA_NAME IN "
                             "('zuvevuvi', 'velmordb')"),
                         [["utf8mb4", "utf8mb4_turkish_ci"]])
        self.assertEqual(sql("SHOW TABLES", "zuvevuvi"),
                         [["stok_arsiv"], ["urunler"], ["users"]])
        self.assertTrue(os.path.isfile(self.inst.host("Data", "zuvevuvi", "users.ibd")))

    def test_3_exactly_the_active_archive_rows_become_products(self):
        columns = ", ".join(c for c, _ in COLUMN_MAP)
        mapped = ", ".join(e for _, e in COLUMN_MAP)
        products = sql("SELECT %s FROM urunler ORDER BY barkod" % columns, "zuvevuvi")
        expected = sql("SELECT %s FROM stok_arsiv sa WHERE sa.aktif_mi = 1 ORDER BY sa.barkod"
                       % mapped, "zuvevuvi")
        self.assertEqual(len(products[0]), 25)
        self.assertEqual(products, expected)
        self.assertEqual([(p[2], p[4]) for p in products],
                         [("2700000000031", "Dana Kıyma (kg)"),
                          ("8690000000017", "Çaykur Rize Çayı 1 kg"),
                          ("8690000000024", "Şeker Küp 500 g")])
        first = products[1]
        self.assertEqual(first[:12], ["1", "1", "8690000000017", "8690000000017",
                                      "Çaykur Rize Çayı 1 kg", "Adet", "AD", "189.90", "TRY",
                                      "189.90", "TRY", "TRY"])
        self.assertEqual(first[12:], ["İçecek", "Çay", "Kuru Gıda", "NULL", "Raf-3", "1.00",
                                      "1.00", "1", "arşiv", "2025-01-05 09:15:00",
                                      "2025-03-01 18:00:00", "normal", "Normal"])

    def test_4_four_remote_root_accounts_with_grant_option(self):
        rows = sql("SELECT Host FROM mysql.user WHERE User = 'root' AND Grant_priv = 'Y' "
                   "AND authentication_string = PASSWORD('%s') AND Host IN (%s) ORDER BY Host"
                   % (PASSWORD, ", ".join("'%s'" % h for h in REMOTE_HOSTS)))
        self.assertEqual(sorted(r[0] for r in rows), sorted(REMOTE_HOSTS))

    def test_5_files_service_and_firewall_rule(self):
        self.assertEqual(self.inst.read("mariadb", "my.ini"), MY_INI)
        self.assertEqual(self.inst.read("db-config.json"), DB_CONFIG)
        self.assertFalse(os.path.exists(self.inst.host("scripts", "transfer-demo.sql")))
        self.assertFalse(os.path.exists(self.inst.host("mariadb", "setup-remote.sql")))
        with open(os.path.join(self.inst.state, "services", "ZuvevuVI.service")) as f:
            self.assertEqual(f.read().splitlines(),
                             ['"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe" '
                              '--defaults-file="D:\\VelmorPay\\mariadb\\my.ini" ZuvevuVI', "auto"])
        with open(os.path.join(self.inst.state, "firewall", "ZuvevuVI.rule")) as f:
            self.assertEqual(f.read(), "dir=in action=allow protocol=tcp localport=3307 "
                             "remoteip=localsubnet profile=private,domain "
                             "program=\"D:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\"\n")
        with open(os.path.join(self.inst.state, "services", "ZuvevuVI.account")) as f:
            self.assertEqual(f.read(), "NT SERVICE\\ZuvevuVI\n")
        with open(os.path.join(self.inst.state, "journal.log"), encoding="utf-8") as f:
            self.assertNotIn("velmordb", f.read())

    def test_5b_the_server_writes_files_only_to_its_secure_folder(self):
        outside = self.inst.host("mariadb", "bin", "planted.dll")
        with self.assertRaisesRegex(AssertionError, "secure.file.priv"):
            sql("SELECT 'x' INTO DUMPFILE '%s'" % outside)
        self.assertFalse(os.path.exists(outside))
        inside = self.inst.host("mariadb", "secure", "export.txt")
        sql("SELECT 'x' INTO DUMPFILE '%s'" % inside)
        self.assertTrue(os.path.exists(inside))

    def test_5c_secure_file_priv_does_not_limit_the_servers_log_files(self):
        # Why the server's account is what limits it: a root client still
        # has it write its general log wherever that account may.
        outside = self.inst.host("mariadb", "bin", "planted.bat")
        try:
            sql("SET GLOBAL general_log_file='%s'" % outside)
            sql("SET GLOBAL general_log=1")
            sql("SELECT 'echo written'")
        finally:
            sql("SET GLOBAL general_log=0")
        self.assertTrue(os.path.exists(outside))
        os.unlink(outside)

    def test_6_second_run_finds_the_database_and_updates_the_files_only(self):
        code, log, err = self.inst.run([ARGS.cli, "--install-dir", "D:\\VelmorPay",
                                        "--source", "C:\\src", "--no-sync", "--no-shortcut",
                                        "--password", PASSWORD])
        self.assertTrue(finished_well(code, err), "\n".join(log) + err)
        self.assertIn("Mod: DOSYA GÜNCELLEME (sadece app.asar)", log)
        self.assertEqual(self.inst.cmd("sc query ZuvevuVI"), 0)
        self.assertEqual(sql("SELECT COUNT(*) FROM urunler", "zuvevuvi"), [["3"]])

    def test_7_repeated_new_installation_skips_init_and_schema(self):
        sql("UPDATE urunler SET urun_adi = 'Elle değişti' WHERE barkod = '8690000000024'",
            "zuvevuvi")
        code, log, err = self.inst.run([ARGS.new_install, "D:\\VelmorPay", "C:\\src", PASSWORD])
        self.assertTrue(finished_well(code, err), "\n".join(log) + err)
        self.assertIn("Mod: YENİ KURULUM", log)
        init = log.index(H["H_INIT_DATABASE"])
        self.assertEqual(log[init + 1:init + 3],
                         ["  Data\\mysql mevcut - atlaniyor", H["H_INSTALL_DB_SERVICE"]])
        tables = log.index(H["H_CREATE_DATABASE"])
        self.assertEqual(log[tables + 1:tables + 3],
                         ["  Tablolar zaten mevcut - atlanıyor", H["H_DEMO_DATA"]])
        self.assertIn("  OK - ZuvevuVI çalışıyor", log)
        self.assertEqual(sql("SELECT COUNT(*) FROM urunler", "zuvevuvi"), [["3"]])
        self.assertEqual(sql("SELECT urun_adi FROM urunler WHERE barkod = '8690000000024'",
                             "zuvevuvi"), [["Elle değişti"]])
        self.test_4_four_remote_root_accounts_with_grant_option()
        self.assertEqual(self.inst.read("db-config.json"), DB_CONFIG)


def interrupt(*_):
    raise KeyboardInterrupt()


def main():
    global ARGS, INSTALLATION
    parser = argparse.ArgumentParser()
    for name in ("--cli", "--new-install", "--standins", "--schema"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("cli", "new_install", "standins", "schema"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if port_in_use(PORT):
        sys.exit("port %d is in use before the test" % PORT)
    # A time-out (ours, before ctest's) or SIGTERM ends the tests; the
    # cleanup below runs either way.
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGALRM, interrupt)
    signal.alarm(780)
    become_subreaper()
    INSTALLATION = Installation()
    try:
        result = unittest.main(argv=[sys.argv[0]] + rest, verbosity=2, exit=False).result
    finally:
        INSTALLATION.cleanup()
    if port_in_use(PORT):
        sys.exit("the server still answers on port %d after the cleanup" % PORT)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
