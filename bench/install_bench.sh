#!/bin/sh
# Install benchmark: what a new installation costs, end to end, natively.
# A payload tree of the real shape (make_payload_tree.py) is packed into an
# installer; then three roads install it into a fresh folder and are timed
# phase by phase with measure.py (wall time, processor time, peak memory,
# bytes written to storage by the whole process tree):
#
#   old   the extractor of the commit before the payload was read in place
#         (built from that commit: it copies payload.zip out of the
#         installer, unpacks it, deletes it), then the engine's copy step
#   new   this tree's extractor (the payload read inside the installer),
#         then the engine's copy step
#   peer  bsdtar -x of the installer, then cp -r
#
# The engine runs through velmor-setup-cli (a new installation with every
# option) on real folders, with a cmd.exe stand-in that only records its
# command lines. The payload has no mariadb folder (like the real build), so
# the run stops at the database's initialisation (no initialisation tool)
# after copying the tree and writing the folders, my.ini and db-config.json.
# Then the packers on the same tree: Info-ZIP's zip -6 -r, velmor-pack build
# of the old commit (libzip, one core) and of this tree (every core).
#
#   bench/install_bench.sh [SCALE]   (SCALE 1.0: ~800 MB unpacked)
#   TREE=DIR bench/install_bench.sh  (a tree made before, left in place)
#
# The old commit (OLD_REV, by default the parent of the commit that made the
# extractor read in place) is built once into build/bench-old-REV; this tree
# into build/bench. Needs python3, zip, libarchive-tools, about 4 x the tree's
# size free below /tmp (removed at the end). Run it when the machine is
# quiet: the load average is printed with the tables.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-1.0}
here=$root/bench

# build SOURCE BUILD_DIR [TARGET...]: velmor-pack, velmor-setup-cli and the
# TARGETs, optimised; the tests are configured only for further targets.
build() {
  src=$1 dir=$2
  shift 2
  tests=OFF
  [ $# -eq 0 ] || tests=ON
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TESTS=$tests >/dev/null
  cmake --build "$dir" -j2 --target velmor-pack velmor-setup-cli "$@" >/dev/null
}

old_rev=${OLD_REV:-$(git -C "$root" log -1 --format=%H -S'UnpackZipFile(platform_' -- src/payload/uPayload.cpp)^}
old_rev=$(git -C "$root" rev-parse --short "$old_rev")
old=$root/build/bench-old-$old_rev
if [ ! -x "$old/build/tools/velmor-setup-cli/velmor-setup-cli" ]; then
  echo "building the old road ($old_rev) in $old..."
  mkdir -p "$old/src"
  git -C "$root" archive "$old_rev" | tar -x -C "$old/src"
  build "$old/src" "$old/build"
fi
echo "building this tree in build/bench..."
build "$root" "$root/build/bench" step_headers
new=$root/build/bench
# The step headers of this tree's engine (H_COPY_FILES etc.).
. "$new/step_headers.env"

work=$(mktemp -d /tmp/velmor-install-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/c/Temp" "$work/c/Users/Public/Desktop" "$work/d" "$work/bin" "$work/registry" "$work/state"
printf '#!/bin/sh\nprintf "%%s\\n" "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"\n' >"$work/bin/cmd.exe"
chmod +x "$work/bin/cmd.exe"
export VELMOR_DRIVES="C=$work/c;D=$work/d" VELMOR_PATH="$work/bin" VELMOR_TEMP='C:\Temp' \
  VELMOR_REGISTRY="$work/registry" VELMOR_STATE="$work/state" \
  VELMOR_COMMON_DESKTOP='C:\Users\Public\Desktop' VELMOR_TEST_JOURNAL="$work/journal"

tree=${TREE:-}
if [ -z "$tree" ]; then
  echo "making the payload tree (scale $scale)..."
  tree=$work/tree
  python3 "$here/make_payload_tree.py" "$tree" "$scale"
else
  scale="given ($tree)"
fi
unpacked=$(find "$tree" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
head -c 3076096 /dev/urandom >"$work/stub.exe"

# measure LABEL COMMAND...: one measured run, appended to results.txt.
measure() {
  label=$1
  shift
  sync
  python3 "$here/measure.py" --out "$work/line.txt" "$@" >/dev/null
  echo "$label $(cat "$work/line.txt")" | tee -a "$work/results.txt"
  rm -f "$work/line.txt"
}

echo "packers..."
measure "pack zip-6-r" sh -c "cd '$tree' && zip -6 -qr '$work/zip.zip' ."
zip_size=$(stat -c %s "$work/zip.zip")
rm -f "$work/zip.zip"
measure "pack old" "$old/build/tools/velmor-pack/velmor-pack" build --stub "$work/stub.exe" \
  --dir "$tree" -o "$work/old.exe"
old_size=$(($(stat -c %s "$work/old.exe") - 3076096 - 16))
rm -f "$work/old.exe"
measure "pack new" "$new/tools/velmor-pack/velmor-pack" build --stub "$work/stub.exe" \
  --dir "$tree" -o "$work/VelmorPaySetup.exe"
new_size=$(($(stat -c %s "$work/VelmorPaySetup.exe") - 3076096 - 16))
rm -rf "$work/tree"  # only when made here
installer=$work/VelmorPaySetup.exe

# road NAME BUILD: the extractor of BUILD, then the engine of BUILD.
road() {
  rm -rf "$work/c/Temp"/* "$work/d/VelmorPay" "$work/journal"
  measure "$1 extract" sh -c "'$2/tools/velmor-pack/velmor-pack' extract '$installer' >'$work/source'"
  source=$(tail -n 1 "$work/source")
  measure "$1 copy" sh -c "'$2/tools/velmor-setup-cli/velmor-setup-cli' --install-dir 'D:\\VelmorPay' \
    --source '$source' >'$work/$1.log' 2>&1"
  grep -qxF "$H_COPY_FILES" "$work/$1.log" || { cat "$work/$1.log"; exit 1; }
}

echo "roads..."
road old "$old/build"
road new "$new"
rm -rf "$work/c/Temp"/* "$work/d/VelmorPay"
mkdir -p "$work/c/Temp/peer"
measure "peer extract" bsdtar -xf "$installer" -C "$work/c/Temp/peer"
measure "peer copy" cp -r "$work/c/Temp/peer" "$work/d/VelmorPay"
rm -rf "$work/c/Temp"/* "$work/d/VelmorPay"

echo
echo "The engine's run ended (new road):"
grep -v '^ *$' "$work/new.log" | tail -n 3
echo
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), scale $scale:" \
  "$unpacked bytes unpacked, payload $new_size bytes; old road = $old_rev"
python3 - "$work/results.txt" "$unpacked" "$zip_size" "$old_size" "$new_size" <<'PY'
import sys
results, unpacked = sys.argv[1], int(sys.argv[2])
packed = dict(zip(["zip-6-r", "old", "new"], map(int, sys.argv[3:6])))
rows = {}
for line in open(results):
    road, phase, *pairs = line.split()
    rows[(road, phase)] = {k: float(v) for k, v in (p.split("=") for p in pairs)}

print("\nInstallation roads (extraction of the installer, then the copy into the installation folder)")
head = f"{'road':6} {'phase':8} {'wall s':>7} {'cpu s':>7} {'peak MB':>8} {'written MB':>11} {'x unpacked':>10} {'cancelled MB':>12}"
print(head)
for road in ["old", "new", "peer"]:
    total = {"wall": 0, "cpu": 0, "write_bytes": 0, "cancelled": 0, "peak_kb": 0}
    for phase in ["extract", "copy"]:
        r = rows[(road, phase)]
        for k in ("wall", "cpu", "write_bytes", "cancelled"):
            total[k] += r[k]
        total["peak_kb"] = max(total["peak_kb"], r["peak_kb"])
        status = "" if r["exit"] == 0 else f"  (exit {int(r['exit'])})"
        print(f"{road:6} {phase:8} {r['wall']:7.2f} {r['cpu']:7.2f} {r['peak_kb'] / 1024:8.1f} "
              f"{r['write_bytes'] / 1e6:11.1f} {r['write_bytes'] / unpacked:10.3f} {r['cancelled'] / 1e6:12.1f}{status}")
    print(f"{road:6} {'total':8} {total['wall']:7.2f} {total['cpu']:7.2f} {total['peak_kb'] / 1024:8.1f} "
          f"{total['write_bytes'] / 1e6:11.1f} {total['write_bytes'] / unpacked:10.3f} {total['cancelled'] / 1e6:12.1f}")

print("\nPackers on the same tree")
zip_wall = rows[("pack", "zip-6-r")]["wall"]
print(f"{'packer':24} {'wall s':>7} {'cpu s':>7} {'peak MB':>8} {'payload MB':>10} {'ratio':>7} {'vs zip size':>11} {'vs zip time':>11}")
label = {"zip-6-r": "zip -6 -r", "old": "velmor-pack old (libzip)", "new": "velmor-pack new"}
for name in ["zip-6-r", "old", "new"]:
    r = rows[("pack", name)]
    print(f"{label[name]:24} {r['wall']:7.2f} {r['cpu']:7.2f} {r['peak_kb'] / 1024:8.1f} {packed[name] / 1e6:10.1f} "
          f"{packed[name] / unpacked:7.4f} {packed[name] / packed['zip-6-r']:11.4f} {r['wall'] / zip_wall:11.2f}")
PY
