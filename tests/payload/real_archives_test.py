#!/usr/bin/env python3
"""velmor-pack and the extractor against real archives and real programs.

Archives made by Info-ZIP zip (plain, ZIP64, streamed with data
descriptors), Python's zipfile, bsdtar and 7z are packed into installers,
checked with `velmor-pack verify` and extracted with `velmor-pack extract`
(the installer's own ExtractToTemp); each extracted tree must equal what
unzip makes of the same archive. Also: a 7z payload through 7-Zip behind a
7za.exe bridge, unsafe archives, and an installer signed with osslsigncode.

usage: real_archives_test.py VELMOR_PACK
Needs: zip, unzip, bsdtar, 7z, python3, gcc-mingw-w64-i686, osslsigncode,
openssl.
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

PACK = None
HERE = os.path.dirname(os.path.abspath(__file__))
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")


def run(args, cwd=None, check=True, **kw):
    r = subprocess.run(args, cwd=cwd, env=kw.pop("env", ENV), capture_output=True, text=True, **kw)
    if check and r.returncode != 0:
        raise AssertionError(f"{args} failed ({r.returncode}): {r.stdout}{r.stderr}")
    return r


def snapshot(root):
    """Relative path -> 'dir' or the file's SHA-256, for every item below root."""
    items = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            items[os.path.relpath(os.path.join(folder, d), root)] = "dir"
        for f in files:
            with open(os.path.join(folder, f), "rb") as fh:
                items[os.path.relpath(os.path.join(folder, f), root)] = hashlib.sha256(fh.read()).hexdigest()
    return items


def make_tree(root):
    """Empty folders, Turkish UTF-8 names, compressible and random files."""
    os.makedirs(os.path.join(root, "bos", "ic bos"))
    os.makedirs(os.path.join(root, "resources", "app.asar.unpacked", "şablonlar"))
    with open(os.path.join(root, "resources", "app.asar"), "wb") as f:
        for i in range(20000):
            f.write(f"satış {i} ürün fiyatı {i * 7 % 1000}\n".encode())
        f.write(os.urandom(300000))
    with open(os.path.join(root, "resources", "app.asar.unpacked", "şablonlar", "fiş ÇĞİÖŞÜ.txt"), "w") as f:
        f.write("Teşekkür ederiz\n" * 50)
    with open(os.path.join(root, "VelmorPay.exe"), "wb") as f:
        f.write(os.urandom(100000))  # incompressible: stored by most tools
    with open(os.path.join(root, "boş.txt"), "wb"):
        pass
    with open(os.path.join(root, "a.txt"), "w") as f:
        f.write("x")


class Workspace(unittest.TestCase):
    """A fresh folder with a tree, a stub and a temporary folder for the extractor."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velmor-archives-")
        self.tree = os.path.join(self.dir, "tree")
        make_tree(self.tree)
        self.stub = os.path.join(self.dir, "stub.exe")
        with open(self.stub, "wb") as f:
            f.write(b"MZ" + os.urandom(4000))
        self.temp = os.path.join(self.dir, "temp")
        os.makedirs(self.temp)
        self.env = dict(ENV, VELMOR_TEMP="Z:" + self.temp.replace("/", "\\"))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def pack(self, *source, out="setup.exe"):
        out = os.path.join(self.dir, out)
        run([PACK, "build", "--stub", self.stub, *source, "-o", out])
        return out

    def extract(self, installer, check=True):
        r = run([PACK, "extract", installer], env=self.env, check=check)
        return r

    def extracted_folder(self, result):
        name = result.stdout.strip().split("\\")[-1]
        return os.path.join(self.temp, name)

    def assert_same_as_unzip(self, archive):
        installer = self.pack("--archive", archive)
        verify = run([PACK, "verify", installer])
        ref = os.path.join(self.dir, "ref")
        shutil.rmtree(ref, ignore_errors=True)
        run(["unzip", "-q", archive, "-d", ref])
        listed = len(zipfile.ZipFile(archive).infolist())
        self.assertIn(f"entries: {listed} ", verify.stdout)
        folder = self.extracted_folder(self.extract(installer))
        self.assertEqual(snapshot(folder), snapshot(ref))
        shutil.rmtree(folder)
        return snapshot(ref)


class OtherToolsArchives(Workspace):
    def archives(self):
        d = self.dir
        yield "zip", ["zip", "-qr", f"{d}/a.zip", "."]
        yield "zip -fz (ZIP64)", ["zip", "-qr", "-fz", f"{d}/a.zip", "."]
        yield "zip -fd (descriptors)", ["zip", "-qr", "-fd", f"{d}/a.zip", "."]
        yield "zip streamed", ["sh", "-c", f"zip -qr - . | cat > {d}/a.zip"]
        yield "zip -0 (stored)", ["zip", "-qr0", f"{d}/a.zip", "."]
        yield "bsdtar", ["bsdtar", "--format", "zip", "-cf", f"{d}/a.zip", "."]
        yield "7z -tzip", ["7z", "a", "-tzip", f"{d}/a.zip", "."]
        yield "python zipfile", ["python3", "-c", PY_ZIP, f"{d}/a.zip"]

    def test_every_tool_s_archive_unpacks_like_unzip(self):
        for what, command in self.archives():
            with self.subTest(what):
                archive = os.path.join(self.dir, "a.zip")
                if os.path.exists(archive):
                    os.remove(archive)
                run(command, cwd=self.tree)
                got = self.assert_same_as_unzip(archive)
                self.assertIn("resources/app.asar.unpacked/şablonlar/fiş ÇĞİÖŞÜ.txt", got)
                self.assertEqual(got.get("bos/ic bos"), "dir")

    def test_our_writers_match_the_tree(self):
        for writer in ("libzip", "own"):
            with self.subTest(writer):
                installer = self.pack("--dir", self.tree, "--writer", writer, out=f"{writer}.exe")
                run([PACK, "verify", installer])
                folder = self.extracted_folder(self.extract(installer))
                self.assertEqual(snapshot(folder), snapshot(self.tree))
                shutil.rmtree(folder)


# Mixed deflated and stored entries, with folder entries, through zipfile.
PY_ZIP = r"""
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for folder, dirs, files in os.walk("."):
        for d in dirs:
            z.write(os.path.join(folder, d))
        for i, f in enumerate(sorted(files)):
            method = zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED
            z.write(os.path.join(folder, f), compress_type=method)
"""


class UnsafeArchives(Workspace):
    def unsafe(self, name, link=False):
        archive = os.path.join(self.dir, "evil.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("ok.txt", "ok")
            info = zipfile.ZipInfo(name)
            if link:
                info.create_system = 3
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
            z.writestr(info, "/etc/passwd" if link else "evil")
        return archive

    def test_unsafe_entries_are_refused_and_nothing_is_written_outside(self):
        cases = [("../evil.txt", False, "Guvensiz giris adi reddedildi: ../evil.txt"),
                 ("a/../../../evil.txt", False, "Guvensiz giris adi reddedildi: a/../../../evil.txt"),
                 ("/tmp/evil.txt", False, "Guvensiz giris adi reddedildi: /tmp/evil.txt"),
                 ("C:/evil.txt", False, "Guvensiz giris adi reddedildi: C:/evil.txt"),
                 ("x:y.txt", False, "Guvensiz giris adi reddedildi: x:y.txt"),
                 ("link", True, "Sembolik baglanti reddedildi: link")]
        for name, link, reason in cases:
            with self.subTest(name):
                # Packed by hand: velmor-pack refuses names with a colon.
                installer = os.path.join(self.dir, "setup.exe")
                with open(self.unsafe(name, link), "rb") as f:
                    sparse_installer(installer, f.read(), 4096)
                before = snapshot(self.dir)
                r = self.extract(installer, check=False)
                self.assertEqual(r.returncode, 1)
                self.assertIn("ZIP arsiv acma basarisiz: " + reason, r.stderr)
                after = snapshot(self.dir)
                new = sorted(set(after) - set(before))
                # At most the empty temporary folder is new: the payload is
                # read inside the installer, never copied out.
                self.assertEqual([p for p in new if not p.startswith("temp/") and p != "setup.exe"], [])
                self.assertEqual([p for p in new if p.startswith("temp/") and p.count("/") > 1], [])
                self.assertFalse(os.path.exists("/tmp/evil.txt"))
                shutil.rmtree(self.temp)
                os.makedirs(self.temp)


# Names Windows cannot store, and the reason the reader gives for each.
WINDOWS_NAMES = [
    ("aux.js", "Windows aygit adi tasiyan giris reddedildi: "),
    ("con", "Windows aygit adi tasiyan giris reddedildi: "),
    ("NUL.txt", "Windows aygit adi tasiyan giris reddedildi: "),
    ("COM1", "Windows aygit adi tasiyan giris reddedildi: "),
    ("lpt3.log", "Windows aygit adi tasiyan giris reddedildi: "),
    ("CONOUT$", "Windows aygit adi tasiyan giris reddedildi: "),
    ("a<b", "Windows'un kabul etmedigi karakter iceren giris reddedildi: "),
    ("x?", "Windows'un kabul etmedigi karakter iceren giris reddedildi: "),
    ('say "hi"', "Windows'un kabul etmedigi karakter iceren giris reddedildi: "),
    ("pipe|star*", "Windows'un kabul etmedigi karakter iceren giris reddedildi: "),
    ("ctl\x01", "Windows'un kabul etmedigi karakter iceren giris reddedildi: "),
    ("dot.", "Nokta veya bosluk ile biten giris adi reddedildi: "),
    ("blank ", "Nokta veya bosluk ile biten giris adi reddedildi: "),
]


class WindowsNames(Workspace):
    def test_refused_by_the_reader_and_by_the_packer(self):
        for name, reason in WINDOWS_NAMES:
            with self.subTest(name):
                archive = os.path.join(self.dir, "names.zip")
                with zipfile.ZipFile(archive, "w") as z:
                    z.writestr("ok.txt", "ok")
                    z.writestr("node_modules/" + name, "x")
                # Packed by hand: velmor-pack itself refuses such archives.
                installer = os.path.join(self.dir, "names-by-hand.exe")
                with open(archive, "rb") as f:
                    sparse_installer(installer, f.read(), 4096)
                r = self.extract(installer, check=False)
                self.assertEqual(r.returncode, 1)
                self.assertIn("ZIP arsiv acma basarisiz: " + reason + "node_modules/" + name, r.stderr)
                self.assertEqual([p for p in snapshot(self.temp) if "/" in p], [])
        # The packer names every offending file at once and writes nothing.
        bad = os.path.join(self.tree, "node_modules")
        os.makedirs(bad)
        for name, _ in WINDOWS_NAMES:
            with open(os.path.join(bad, name), "w") as f:
                f.write("x")
        out = os.path.join(self.dir, "names.exe")
        r = run([PACK, "build", "--stub", self.stub, "--dir", self.tree, "-o", out], check=False)
        self.assertEqual(r.returncode, 1)
        for name, _ in WINDOWS_NAMES:
            self.assertIn("\n  node_modules/" + name + ": ", r.stderr)
        self.assertIn(f"{len(WINDOWS_NAMES)} name(s) Windows cannot store", r.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertFalse(os.path.exists(out + ".payload.zip"))
        # So does it for an archive made elsewhere.
        archive = os.path.join(self.dir, "names.zip")
        run(["zip", "-qr", archive, "."], cwd=self.tree)
        r = run([PACK, "build", "--stub", self.stub, "--archive", archive, "-o", out], check=False)
        self.assertEqual(r.returncode, 1)
        for name, _ in WINDOWS_NAMES:
            self.assertIn("\n  node_modules/" + name + ": ", r.stderr)
        self.assertFalse(os.path.exists(out))


class ParallelPacker(Workspace):
    def test_version_is_recorded_before_the_archive(self):
        installer = self.pack("--dir", self.tree, "--version", "3.2.2", out="v.exe")
        self.assertIn("version: 3.2.2\n", run([PACK, "verify", installer]).stdout)
        self.assertIn("version: (none)\n", run([PACK, "verify", self.pack("--dir", self.tree)]).stdout)
        folder = self.extracted_folder(self.extract(installer))
        self.assertEqual(snapshot(folder), snapshot(self.tree))
        out = os.path.join(self.dir, "out-bsdtar")
        os.makedirs(out)
        run(["bsdtar", "-xf", installer, "-C", out])
        self.assertEqual(snapshot(out), snapshot(self.tree))
        for bad in ("3.2 beta", "3", "3.2.1.0.9", "123456.1"):
            r = run([PACK, "build", "--stub", self.stub, "--dir", self.tree, "--version", bad,
                     "-o", f"{self.dir}/bad.exe"], check=False)
            self.assertEqual(r.returncode, 2, bad)

    def test_same_bytes_on_any_number_of_threads_and_read_by_every_tool(self):
        # A file of several pieces, so that the split deflate streams are joined.
        with open(os.path.join(self.tree, "resources", "big.asar"), "wb") as f:
            for i in range(6):
                f.write(b"".join(b"kayit %d urun %d\n" % (i, j) for j in range(60000)))
                f.write(os.urandom(200000))
        archives = {}
        for threads in ("1", "2", "7"):
            installer = self.pack("--dir", self.tree, "--threads", threads, out=f"t{threads}.exe")
            with open(installer, "rb") as f:
                archives[threads] = f.read()
        self.assertEqual(archives["1"], archives["2"])
        self.assertEqual(archives["1"], archives["7"])
        r = run([PACK, "build", "--stub", self.stub, "--dir", self.tree, "-o", f"{self.dir}/s.exe"])
        summary = r.stderr.strip().splitlines()
        self.assertEqual(len(summary), 1, r.stderr)
        self.assertRegex(summary[0], r"^packed \d+ entries, [\d.]+ MB -> [\d.]+ MB \([\d.]+ %\), ")
        installer = os.path.join(self.dir, "t2.exe")
        verify = run([PACK, "verify", installer])
        self.assertRegex(verify.stderr.strip(), r"^checked \d+ entries, [\d.]+ MB from [\d.]+ MB")
        expected = snapshot(self.tree)
        for tool, command in [("unzip", ["unzip", "-q", installer, "-d"]),
                              ("bsdtar", ["bsdtar", "-xf", installer, "-C"]),
                              ("7z", ["7z", "x", installer, "-y", "-o"])]:
            with self.subTest(tool):
                out = os.path.join(self.dir, "out-" + tool)
                os.makedirs(out)
                glued = command[:-1] + [command[-1] + out] if tool == "7z" else command + [out]
                r = run(glued, check=False)
                # unzip warns of the image before the archive and exits 1.
                self.assertIn(r.returncode, (0, 1) if tool == "unzip" else (0,), r.stderr)
                self.assertEqual(snapshot(out), expected)
        folder = self.extracted_folder(self.extract(installer))
        self.assertEqual(snapshot(folder), expected)


GIB = 1 << 30


def sparse_installer(path, payload, image_size=4 * GIB + GIB // 2):
    """An installer whose image is a hole of image_size bytes (no disk used),
    so that the payload and the trailer lie beyond 4 GiB."""
    with open(path, "wb") as f:
        f.write(b"MZ")
        f.seek(image_size)
        f.write(payload)
        f.write(len(payload).to_bytes(8, "little") + b"VMPAYZIP")


def zip_with_entry_over_4_gib():
    """A ZIP64 entry of 4 GiB + 16 MiB zeros, then a small stored entry. The
    deflate stream repeats one segment compressed from a fresh state and
    ended by a full flush, so it is made without deflating 4 GiB."""
    piece = bytes(16 << 20)
    count = 257
    segment = zlib.compressobj(1, zlib.DEFLATED, -15)
    data = segment.compress(piece) + segment.flush(zlib.Z_FULL_FLUSH)
    data = data * count + zlib.compressobj(1, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    crc = 0
    for _ in range(count):
        crc = zlib.crc32(piece, crc)
    size = count * len(piece)
    u16 = lambda v: v.to_bytes(2, "little")
    u32 = lambda v: v.to_bytes(4, "little")
    u64 = lambda v: v.to_bytes(8, "little")
    out = b""
    central = b""
    for name, method, crc_, body, full in [(b"big.bin", 8, crc, data, size),
                                           (b"after.txt", 0, zlib.crc32(b"after"), b"after", 5)]:
        big = full >= 0xFFFFFFFF
        local_extra = u16(1) + u16(16) + u64(full) + u64(len(body)) if big else b""
        central_extra = u16(1) + u16(8) + u64(full) if big else b""
        at = len(out)
        out += (u32(0x04034b50) + u16(45) + u16(0) + u16(method) + u32(0x210000) + u32(crc_)
                + u32(0xFFFFFFFF if big else len(body)) + u32(0xFFFFFFFF if big else full)
                + u16(len(name)) + u16(len(local_extra)) + name + local_extra + body)
        central += (u32(0x02014b50) + u16(45) + u16(45) + u16(0) + u16(method) + u32(0x210000)
                    + u32(crc_) + u32(len(body)) + u32(0xFFFFFFFF if big else full) + u16(len(name))
                    + u16(len(central_extra)) + u16(0) + u16(0) + u16(0) + u32(0) + u32(at)
                    + name + central_extra)
    return (out + central + u32(0x06054b50) + u16(0) + u16(0) + u16(2) + u16(2)
            + u32(len(central)) + u32(len(out)) + u16(0))


class BeyondFourGiB(Workspace):
    """Offsets and sizes past 4 GiB, in sparse files that take no disk."""

    def test_payload_beyond_4_gib_of_image_is_found_checked_and_extracted(self):
        archive = os.path.join(self.dir, "a.zip")
        run(["zip", "-qr", archive, "."], cwd=self.tree)
        with open(archive, "rb") as f:
            payload = f.read()
        installer = os.path.join(self.dir, "sparse.exe")
        sparse_installer(installer, payload)
        verify = run([PACK, "verify", installer])
        self.assertIn(f"payload offset: {4 * GIB + GIB // 2}\n", verify.stdout)
        folder = self.extracted_folder(self.extract(installer))
        self.assertEqual(snapshot(folder), snapshot(self.tree))

    def test_entry_over_4_gib_is_checked_to_its_last_byte(self):
        installer = os.path.join(self.dir, "big.exe")
        sparse_installer(installer, zip_with_entry_over_4_gib())
        verify = run([PACK, "verify", installer])
        self.assertIn("entries: 2 (sizes and CRC-32 checked)", verify.stdout)


class SevenZipPayload(Workspace):
    def place_7za(self, body=None):
        target = os.path.join(self.dir, "7za.exe")
        if body is None:
            shutil.copy(os.path.join(HERE, "bridge_7za.sh"), target)
        else:
            with open(target, "w") as f:
                f.write(body)
        os.chmod(target, 0o755)

    def test_7z_payload_through_7zip(self):
        archive = os.path.join(self.dir, "a.7z")
        run(["7z", "a", archive, "."], cwd=self.tree)
        installer = self.pack("--archive", archive)
        r = self.extract(installer, check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("7za.exe bulunamadi: Z:" + self.dir.replace("/", "\\") + "\\7za.exe", r.stderr)
        self.place_7za()
        folder = self.extracted_folder(self.extract(installer))
        self.assertEqual(snapshot(folder), snapshot(self.tree))

    def test_7za_exit_code_2(self):
        archive = os.path.join(self.dir, "a.7z")
        run(["7z", "a", archive, "."], cwd=self.tree)
        self.place_7za("#!/bin/sh\nexit 2\n")
        r = self.extract(self.pack("--archive", archive), check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("7z arsiv acma basarisiz (cikis: 2)", r.stderr)
        leftovers = [p for p in snapshot(self.temp) if p.endswith("payload.7z")]
        self.assertEqual(leftovers, [])


class SignedInstaller(Workspace):
    def sign_setup(self):
        d = self.dir
        stub = os.path.join(d, "VelmorPaySetup.exe")
        run(["i686-w64-mingw32-gcc", "-Os", "-o", stub, os.path.join(HERE, "stub.c")])
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=VelmorPay Test Signer", "-keyout", f"{d}/key.pem", "-out", f"{d}/cert.pem"])
        self.stub = stub

    def sign(self, packed, name):
        d = self.dir
        signed = os.path.join(d, name)
        if os.path.exists(signed):
            os.remove(signed)
        run(["osslsigncode", "sign", "-certs", f"{d}/cert.pem", "-key", f"{d}/key.pem",
             "-n", "VelmorPay", "-in", packed, "-out", signed])
        return signed

    # Whatever the writer or the archive, osslsigncode appends its table
    # directly after the trailer (velmor-pack makes the length a multiple
    # of 8, so no padding comes between), and the result is read.
    def test_signed_installer_verifies_and_extracts(self):
        d = self.dir
        self.sign_setup()
        zip_archive = os.path.join(d, "given.zip")
        run(["zip", "-q", "-r", zip_archive, "."], cwd=self.tree)
        seven = os.path.join(d, "given.7z")
        run(["7z", "a", seven, "."], cwd=self.tree)
        sources = {
            "own": ["--dir", self.tree, "--version", "3.3.0"],
            "libzip": ["--dir", self.tree, "--writer", "libzip"],
            "given zip": ["--archive", zip_archive, "--version", "3.3"],
            "given 7z": ["--archive", seven],
        }
        for what, source in sources.items():
            with self.subTest(what):
                packed = self.pack(*source, out="packed.exe")
                self.assertEqual(os.path.getsize(packed) % 8, 0)
                signed = self.sign(packed, "signed.exe")
                with open(signed, "rb") as f:
                    body = f.read()
                with open(packed, "rb") as f:
                    unsigned = f.read()
                self.assertNotEqual(body[-8:], b"VMPAYZIP")
                # Only the headers' checksum and security directory change.
                self.assertEqual(body[1024:len(unsigned)], unsigned[1024:])
                run(["osslsigncode", "verify", "-CAfile", f"{d}/cert.pem", "-in", signed])
                verify = run([PACK, "verify", signed])
                self.assertIn("signed: certificate table directly after the trailer", verify.stdout)
                if "7z" not in what:
                    folder = self.extracted_folder(self.extract(signed))
                    self.assertEqual(snapshot(folder), snapshot(self.tree))

    # The padding of CVE-2013-3900: another archive and its trailer put
    # inside the signature entry, whose length (and the directory's) grows
    # to cover them. The signature still verifies, since its hash leaves
    # the table out; the installer refuses the file and unpacks nothing.
    def test_padded_certificate_table_is_refused(self):
        d = self.dir
        self.sign_setup()
        signed = self.sign(self.pack("--dir", self.tree, out="packed.exe"), "signed.exe")
        with open(signed, "rb") as f:
            body = bytearray(f.read())
        pe = int.from_bytes(body[0x3C:0x40], "little")
        entry = pe + 24 + 96 + 8 * 4  # PE32: the security directory
        table = int.from_bytes(body[entry:entry + 4], "little")
        self.assertEqual(table + int.from_bytes(body[entry + 4:entry + 8], "little"), len(body))
        evil_tree = os.path.join(d, "evil")
        os.makedirs(evil_tree)
        with open(os.path.join(evil_tree, "VelmorPay.exe"), "w") as f:
            f.write("attacker")
        evil_zip = os.path.join(d, "evil.zip")
        run(["zip", "-q", "-r", evil_zip, "."], cwd=evil_tree)
        with open(evil_zip, "rb") as f:
            evil = f.read()
        smuggled = evil + len(evil).to_bytes(8, "little") + b"VMPAYZIP"
        body += bytes((8 - len(smuggled) % 8) % 8) + smuggled
        grown = len(body) - table
        body[entry + 4:entry + 8] = grown.to_bytes(4, "little")
        body[table:table + 4] = grown.to_bytes(4, "little")
        padded = os.path.join(d, "padded.exe")
        with open(padded, "wb") as f:
            f.write(body)
        self.assertEqual(body[-8:], b"VMPAYZIP")
        run(["osslsigncode", "verify", "-CAfile", f"{d}/cert.pem", "-in", padded])
        verify = run([PACK, "verify", padded], check=False)
        self.assertEqual(verify.returncode, 1)
        self.assertIn("certificate table refused (imzanın arkasında fazladan bayt var)", verify.stderr)
        before = snapshot(self.temp)
        r = self.extract(padded, check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("Kurulum dosyasının imza tablosu geçersiz (imzanın arkasında fazladan bayt var)",
                      r.stderr)
        self.assertEqual(snapshot(self.temp), before)


if __name__ == "__main__":
    PACK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
