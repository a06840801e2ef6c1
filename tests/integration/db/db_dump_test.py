#!/usr/bin/python3
"""The database backup through the stand-ins of mariadb\\bin.

A server is initialised and started through mariadb-install-db.exe and
mariadbd.exe on 127.0.0.1:3307. mariadb-dump.exe, called as the installer
calls it, writes a dump that ends with its closing line; loaded into a
second database through mariadb.exe it gives a table with the same
checksum. A wrong password gives a non-zero exit code and no closing line.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PASSWORD = "Kasa-Test_77"
PORT = 3307
DATABASE = "zuvevuvi"
MY_INI = ("[mysqld]\r\ndatadir=D:/Data\r\nport=%d\r\nbind-address=0.0.0.0\r\n"
          "character-set-server=utf8mb4\r\n" % PORT)
ROWS = [(1, "Çay", "12.50"), (2, "Şeker", "48.75"), (3, "Ekmek", "10.00")]

ARGS = None


def port_open():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


class Server:
    """A data folder on drive D and a server running on it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="velmor-dump-")
        self.d = os.path.join(self.root, "d")
        state = os.path.join(self.root, "state")
        os.makedirs(self.d)
        os.makedirs(state)
        self.env = dict(os.environ, VELMOR_DRIVES="D=" + self.d, VELMOR_STATE=state,
                        VELMOR_STANDINS=ARGS.standins)
        self.process = None

    def tool(self, name, *args, stdin=None):
        """Runs a stand-in of mariadb\\bin; returns the completed process."""
        return subprocess.run([os.path.join(ARGS.standins, name)] + list(args), env=self.env,
                              input=stdin, capture_output=True, timeout=300)

    def start(self):
        init = self.tool("mariadb-install-db.exe", "--datadir=D:\\Data", "--password=" + PASSWORD)
        if init.returncode != 0:
            raise AssertionError("initialisation failed: " + init.stderr.decode("utf-8", "replace"))
        with open(os.path.join(self.d, "my.ini"), "w", encoding="ascii", newline="") as f:
            f.write(MY_INI)
        self.process = subprocess.Popen([os.path.join(ARGS.standins, "mariadbd.exe"),
                                         "--defaults-file=D:\\my.ini"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while not (port_open() and self.sql("SELECT 1").returncode == 0):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("the server did not start")
            time.sleep(0.1)

    def sql(self, statement, database=None, password=PASSWORD):
        args = ["-h", "127.0.0.1", "-u", "root", "-P", str(PORT), "-p" + password, "-N", "-B",
                "--default-character-set=utf8mb4"]
        if database:
            args.append("--database=" + database)
        return self.tool("mariadb.exe", *args, "-e", statement)

    def dump(self, password=PASSWORD):
        """The installer's backup call."""
        return self.tool("mariadb-dump.exe", "-h", "127.0.0.1", "-u", "root", "-P", str(PORT),
                         "-p" + password, "--single-transaction", "--routines", "--triggers",
                         "--events", DATABASE)

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait(60)
        shutil.rmtree(self.root, ignore_errors=True)


def checksum(server, database):
    result = server.sql("CHECKSUM TABLE urunler", database)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode("utf-8", "replace"))
    return result.stdout.decode("utf-8").split("\t")[1].strip()


def closing_line(dump):
    lines = dump.decode("utf-8", "replace").rstrip("\n").splitlines()
    return bool(lines) and lines[-1].startswith("-- Dump completed")


class Dump(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if port_open():
            raise unittest.SkipTest("port %d is taken" % PORT)
        cls.server = Server()
        try:
            cls.server.start()
            values = ",".join("(%d,'%s',%s)" % row for row in ROWS)
            made = cls.server.sql(
                "CREATE DATABASE %s; USE %s; CREATE TABLE urunler (id INT PRIMARY KEY, "
                "urun_adi VARCHAR(60), fiyati DECIMAL(10,2)) DEFAULT CHARSET=utf8mb4; "
                "INSERT INTO urunler VALUES %s;" % (DATABASE, DATABASE, values))
            if made.returncode != 0:
                raise AssertionError(made.stderr.decode("utf-8", "replace"))
        except BaseException:
            cls.server.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_dump_reloads_into_an_equal_table(self):
        result = self.server.dump()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(closing_line(result.stdout), result.stdout[-200:])
        self.assertIn("Şeker".encode(), result.stdout)
        self.assertEqual(self.server.sql("CREATE DATABASE geri_yukleme").returncode, 0)
        loaded = self.server.tool("mariadb.exe", "-h", "127.0.0.1", "-u", "root", "-P", str(PORT),
                                  "-p" + PASSWORD, "--default-character-set=utf8mb4",
                                  "geri_yukleme", stdin=result.stdout)
        self.assertEqual(loaded.returncode, 0, loaded.stderr)
        self.assertEqual(checksum(self.server, "geri_yukleme"), checksum(self.server, DATABASE))

    def test_wrong_password_fails_without_closing_line(self):
        result = self.server.dump(password="yanlis")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(closing_line(result.stdout))
        self.assertIn(b"Access denied", result.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--standins", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
