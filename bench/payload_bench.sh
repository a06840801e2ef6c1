#!/bin/sh
# Payload benchmark: our ExtractToTemp (copy-out of the payload plus
# unpacking, through `velmor-pack extract`) against unzip, bsdtar and 7z on
# the same archive, shaped like the real payload (~240 entries, ~800 MB
# unpacked, one large resources/app.asar). Every tool runs RUNS times,
# interleaved; the table shows the median wall time, the peak memory
# (largest maximum resident set over the runs, from /usr/bin/time -v), the
# median processor time (user + system; unlike the wall time it does not
# depend on how many cores are free) and the ratio of our wall time to each
# tool's.
#
#   bench/payload_bench.sh [VELMOR_PACK]      (RUNS=5 by default)
#
# Without VELMOR_PACK it builds velmor-pack optimised in build/bench.
# Needs: python3, zip tools (unzip, libarchive-tools, p7zip-full), time.
# Uses about 3 GB below /tmp and removes it at the end.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
pack=${1:-}
if [ -z "$pack" ]; then
  cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TESTS=OFF >/dev/null
  cmake --build "$root/build/bench" -j2 --target velmor-pack >/dev/null
  pack=$root/build/bench/tools/velmor-pack/velmor-pack
fi
work=$(mktemp -d /tmp/velmor-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM

echo "making the payload tree..."
python3 "$root/bench/make_payload_tree.py" "$work/tree"
head -c 3076096 /dev/urandom >"$work/stub.exe"
"$pack" build --stub "$work/stub.exe" --dir "$work/tree" -o "$work/VelmorPaySetup.exe" --writer libzip
rm -rf "$work/tree"
size=$(stat -c %s "$work/VelmorPaySetup.exe")
tail -c "$((size - 3076096))" "$work/VelmorPaySetup.exe" | head -c "$((size - 3076096 - 16))" >"$work/payload.zip"
"$pack" verify "$work/VelmorPaySetup.exe"
mkdir -p "$work/temp"

# run NAME COMMAND...: one timed run into a fresh, empty output folder.
run() {
  name=$1
  shift
  rm -rf "$work/out" "$work/temp"/*
  mkdir -p "$work/out"
  sync
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  user=$(sed -n 's/.*User time (seconds): //p' "$work/time.txt")
  sys=$(sed -n 's/.*System time (seconds): //p' "$work/time.txt")
  echo "$name $wall $rss $user $sys" >>"$work/results.txt"
}

export VELMOR_TEMP="Z:$(echo "$work/temp" | tr / '\\')"
for i in $(seq "$runs"); do
  echo "round $i of $runs..."
  run ours "$pack" extract "$work/VelmorPaySetup.exe"
  run unzip unzip -q "$work/payload.zip" -d "$work/out"
  run bsdtar bsdtar -xf "$work/payload.zip" -C "$work/out"
  run 7z 7z x "$work/payload.zip" "-o$work/out" -y
done

echo
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), payload $(stat -c %s "$work/payload.zip") bytes"
python3 - "$work/results.txt" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, wall, rss, user, system = line.split()
    parts = [float(p) for p in wall.split(":")]
    seconds = parts[-1] + 60 * parts[-2] + (3600 * parts[-3] if len(parts) > 2 else 0)
    runs.setdefault(name, []).append((seconds, int(rss), float(user) + float(system)))
ours = statistics.median(r[0] for r in runs["ours"])
label = {"ours": "ours (velmor-pack extract)", "unzip": "unzip -q", "bsdtar": "bsdtar -x", "7z": "7z x"}
print(f"{'tool':27} {'median s':>8}  {'runs (s)':<30} {'peak MB':>7} {'cpu s':>6} {'ours/tool':>9}")
for name in ["ours", "unzip", "bsdtar", "7z"]:
    walls = [r[0] for r in runs[name]]
    med = statistics.median(walls)
    peak = max(r[1] for r in runs[name]) / 1024
    cpu = statistics.median(r[2] for r in runs[name])
    listed = " ".join(f"{w:.2f}" for w in walls)
    print(f"{label[name]:27} {med:8.2f}  {listed:<30} {peak:7.1f} {cpu:6.2f} {ours / med:9.2f}")
PY
