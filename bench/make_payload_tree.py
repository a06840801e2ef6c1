#!/usr/bin/env python3
"""Writes a tree shaped like the real VelmorPay payload for the benchmark.

About 240 entries and 800 MB: one large resources/app.asar of mixed text,
machine code and random bytes, an Electron-sized main program, libraries,
language packs, sounds and images. Content is made from a fixed seed; the
machine code comes from the host's own shared libraries, so that deflate sees
real binary data.

usage: make_payload_tree.py DIR [SCALE]   (SCALE 1.0 is ~800 MB)
"""
import glob
import os
import random
import sys

MB = 1 << 20
rng = random.Random(20261214)


def binary_pool(size):
    """Bytes of the host's shared libraries, up to size."""
    out = bytearray()
    for path in sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
        if os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            out += f.read(size - len(out))
        if len(out) >= size:
            break
    return bytes(out)


def text_pool(size):
    """Log-, code- and JSON-like text from a fixed vocabulary."""
    letters = "abcdefghijklmnoprstuvyzçğışöü"
    vocab = ["".join(rng.choice(letters) for _ in range(rng.randint(2, 10))) for _ in range(3000)]
    vocab += ["function", "return", "const", "urun", "fiyat", "kasa", "satis", "{", "}", "=>", ";"]
    out, total = [], 0
    while total < size:
        line = " ".join(rng.choices(vocab, k=rng.randint(4, 14))) + "\n"
        out.append(line)
        total += len(line.encode())
    return "".join(out).encode()[:size]


BIN = binary_pool(48 * MB)
TEXT = text_pool(16 * MB)


def piece(pool, size):
    at = rng.randrange(0, len(pool) - size)
    return pool[at:at + size]


def content(kind, size):
    """size bytes of one kind: text, bin, rand, or mix (blocks of all three)."""
    if kind == "rand":
        return rng.randbytes(size)
    if kind in ("text", "bin"):
        pool = TEXT if kind == "text" else BIN
        return b"".join(piece(pool, min(MB, size - i)) for i in range(0, size, MB))
    parts = []
    for i in range(0, size, MB):
        n = min(MB, size - i)
        parts.append(content(rng.choice(["text", "text", "bin", "bin", "rand"]), n))
    return b"".join(parts)


def write(root, rel, kind, size):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        for i in range(0, size, 16 * MB):
            f.write(content(kind, min(16 * MB, size - i)))


def main():
    root = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
    s = lambda n: max(1, int(n * scale))
    files = [("resources/app.asar", "mix", s(430 * MB)),
             ("VelmorPay.exe", "bin", s(150 * MB)),
             ("Baskio.exe", "bin", s(40 * MB)),
             ("icudtl.dat", "mix", s(10 * MB)),
             ("resources.pak", "mix", s(8 * MB)),
             ("scripts/init-database.sql", "text", s(200 * 1024))]
    files += [(f"{name}.dll", "bin", s(size * MB)) for name, size in
              [("ffmpeg", 3), ("libEGL", 1), ("libGLESv2", 8), ("d3dcompiler_47", 5),
               ("vk_swiftshader", 6), ("vulkan-1", 1)]]
    files += [(f"resources/app.asar.unpacked/node_modules/mod{i}/build/addon{i}.node", "bin",
               s(rng.randint(200, 4000) * 1024)) for i in range(30)]
    files += [(f"locales/{i:02d}-tr.pak", "text", s(rng.randint(300, 900) * 1024)) for i in range(55)]
    files += [(f"sounds/s{i}.mp3", "rand", s(rng.randint(20, 400) * 1024)) for i in range(40)]
    files += [(f"images/i{i}.png", "rand", s(rng.randint(2, 300) * 1024)) for i in range(60)]
    files += [(f"resources/app.asar.unpacked/data/d{i}.json", "text", s(rng.randint(1, 60) * 1024))
              for i in range(40)]
    for rel, kind, size in files:
        write(root, rel, kind, size)
    os.makedirs(os.path.join(root, "Data"), exist_ok=True)
    print(f"{len(files)} files, {sum(f[2] for f in files) / MB:.0f} MB")


main()
