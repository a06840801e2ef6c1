#!/usr/bin/env python3
"""Writes a small seed corpus for the payload fuzzer into the given folder:
archives with stored, deflated, folder, ZIP64 and Unicode entries, and whole
installers (plain and with a stand-in certificate table), and certificate
tables (sound, two entries, and one with an archive hidden after the
signature) for the input's third use."""
import io
import os
import struct
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def archive(**kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        z.writestr("resources/", "")
        z.writestr("resources/app.asar", b"asar " * 200, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("VelmorPay.exe", b"MZ" + bytes(range(256)), compress_type=zipfile.ZIP_STORED)
        z.writestr("şarkı.txt", "ç" * 40, compress_type=zipfile.ZIP_DEFLATED)
    return buf.getvalue()


def installer(payload, marker=b"VMPAYZIP"):
    return b"MZstub" + payload + struct.pack("<q", len(payload)) + marker


plain = archive()
seeds = {
    "plain.zip": plain,
    "zip64.zip": archive(allowZip64=True),
    "installer.exe": installer(plain),
    "installer7z.exe": installer(b"7z\xbc\xaf\x27\x1c", b"VMPAY7Z!"),
}


def cert_entry(content, extra=b""):
    der = b"\x30\x82" + struct.pack(">H", content) + b"s" * content + extra
    body = der + bytes((8 - (8 + len(der)) % 8) % 8)
    return struct.pack("<IHH", 8 + len(body), 0x0200, 2) + body


seeds["table.bin"] = cert_entry(300)
seeds["two-entries.bin"] = cert_entry(200) + cert_entry(130)
seeds["padded-table.bin"] = cert_entry(200, installer(plain))
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
