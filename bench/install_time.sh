#!/bin/bash
# Install time benchmark: how long a run takes, how long the till is down
# and how much of it the installer spends waiting, for the commit before
# the installer waited for conditions instead of fixed pauses (old) and for
# this tree (new), side by side.
#
#   native  velmor-setup-cli on real folders with the stand-ins of
#           tests/standins (Debian's MariaDB behind mariadbd.exe, the
#           native VelmorServer.exe as the sync service): a new
#           installation with every option, then a full update and a file
#           update over it, the application running before each update
#   Wine    the 64-bit installer, packed with the fixture tree of the e2e
#           tests, /VERYSILENT new installation under Wine with Wine's own
#           net, sc and taskkill
#
# Figures per run: wall time; the till's downtime, from the first stop
# command (net stop or taskkill) to the end of the run, when the sync
# service runs again and the application can start; the copy step within
# it; the time before the copy; the time spent waiting, i.e. inside the
# platform's Sleep (every pause and every poll of a wait), natively from a
# preloaded counter of nanosleep (sleep_meter.c), under Wine from a relay
# trace of Sleep called by the installer; working is the rest of the wall
# time. Log lines are timed as they arrive (timed_run.py).
#
#   bench/install_time.sh            (as root: it runs in a network
#                                     namespace of its own, for ports 3307
#                                     and 3001)
#   OLD_REV=REV bench/install_time.sh
#   SKIP_WINE=1 bench/install_time.sh
#
# The old commit (OLD_REV, by default the parent of the commit that added
# src/engine/waits.cpp) is built once into build/bench-old-REV (native
# and win64); this tree into build/bench-time (native) and build/win64. Needs
# mariadb-server, python3, gcc, mingw-w64, wine64 and Xvfb. Run it when the
# machine is quiet: the load average is printed with the table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
here=$root/bench

if [ -z "${BENCH_NETNS:-}" ]; then
  export BENCH_NETNS=1 E2E_NETNS=1
  exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

# --- Builds ------------------------------------------------------------------

first=$(git -C "$root" log --format=%H --diff-filter=A -- src/engine/waits.cpp | tail -n 1)
old_rev=$(git -C "$root" rev-parse --short "${OLD_REV:-$first^}")
old=$root/build/bench-old-$old_rev
if [ ! -x "$old/native/tools/velmor-setup-cli/velmor-setup-cli" ] ||
   [ ! -f "$old/win64/src/wizard/VelmorPaySetup.exe" ]; then
  echo "building the old commit ($old_rev) in $old..."
  rm -rf "$old/src"
  mkdir -p "$old/src"
  git -C "$root" archive "$old_rev" | tar -x -C "$old/src"
  cmake -S "$old/src" -B "$old/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TESTS=OFF >/dev/null
  cmake --build "$old/native" -j2 --target velmor-setup-cli >/dev/null
  if [ -z "${SKIP_WINE:-}" ]; then
    cmake -S "$old/src" -B "$old/win64" -DCMAKE_TOOLCHAIN_FILE="$old/src/cmake/mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS=OFF >/dev/null
    cmake --build "$old/win64" -j2 --target VelmorPaySetup >/dev/null 2>&1
  fi
fi
echo "building this tree in build/bench-time and build/win64..."
cmake -S "$root" -B "$root/build/bench-time" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_TESTS=ON >/dev/null
cmake --build "$root/build/bench-time" -j2 --target velmor-setup-cli velmor-pack VelmorServer \
  step_headers >/dev/null
new=$root/build/bench-time
if [ -z "${SKIP_WINE:-}" ]; then
  (cd "$root" && cmake --preset win64 >/dev/null)
  cmake --build "$root/build/win64" -j2 --target e2e_windows_programs >/dev/null 2>&1
fi

work=$(mktemp -d /tmp/velmor-install-time.XXXXXX)
trap 'rm -rf "$work"' EXIT INT TERM
results=$work/results
mkdir -p "$results"
gcc -O2 -shared -fPIC -o "$work/sleep_meter.so" "$here/sleep_meter.c" -ldl

# --- Native: velmor-setup-cli with the stand-ins ------------------------------

standins=$root/tests/standins

# lay_out SRC TAG: an application tree with the MariaDB stand-ins, a sync
# service and an application that runs until it is killed.
lay_out() {
  local src=$1 tag=$2 tool name i
  mkdir -p "$src/mariadb/bin" "$src/scripts" "$src/VelmorServis" "$src/locales" \
    "$src/resources/app.asar.unpacked/node_modules"
  for tool in mariadb-install-db.exe mariadbd.exe mariadb.exe; do cp "$standins/$tool" "$src/mariadb/bin/"; done
  cp "$root/tests/fixtures/init-database.sql" "$src/scripts/"
  cp "$new/tests/standins/velmor_server/VelmorServer.exe" "$src/VelmorServis/"
  for name in VelmorPay.exe Baskio.exe "Uninstall VelmorPay.exe"; do
    printf '#!/usr/bin/python3\n# %s\nimport time\ntime.sleep(3600)\n' "$tag" >"$src/$name"
    chmod +x "$src/$name"
  done
  head -c 40000000 /dev/urandom >"$src/resources/app.asar"
  for i in $(seq 300); do printf 'module.exports = %d; // %s\n' "$i" "$tag" \
    >"$src/resources/app.asar.unpacked/node_modules/m$i.js"; done
  head -c 8000000 /dev/urandom >"$src/ffmpeg.dll"
  printf 'locale %s\n' "$tag" >"$src/locales/tr.pak"
}

# start_app: the installed application runs, known to taskkill.
start_app() {
  python3 - "$standins" "$W/d/VelmorPay/VelmorPay.exe" <<'PY'
import os, subprocess, sys
sys.path.insert(0, sys.argv[1])
import velmor_standin as vs
p = subprocess.Popen([sys.argv[2]], start_new_session=True, stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
vs.remember_process(p.pid, "VelmorPay.exe")
PY
}

# stand_in_cmd "COMMAND": runs a command through the cmd.exe stand-in.
stand_in_cmd() { VELMOR_CMDLINE="cmd.exe /C \"$1\"" "$standins/cmd.exe" >/dev/null 2>&1 || true; }

# timed LABEL PROGRAM ARGS...: one run of an installer, timed, its sleeps counted.
timed() {
  local label=$1
  shift
  sync  # the previous run's writes reach the disk before this run's flushes
  LD_PRELOAD=$work/sleep_meter.so SLEEP_METER_OUT=$results/$label.sleep \
    python3 "$here/timed_run.py" --out "$results/$label.json" --stdout "$results/$label.log" "$@" \
    2>"$results/$label.err"
  grep -q 'BAŞARIYLA TAMAMLANDI' "$results/$label.log" || { cat "$results/$label.log"; exit 1; }
}

# native_road NAME CLI: a new installation, a full update, a file update.
native_road() {
  local name=$1 cli=$2
  W=$work/native-$name
  mkdir -p "$W/c/Temp" "$W/c/Users/Public/Desktop" "$W/d" "$W/registry" "$W/state" "$W/bin"
  lay_out "$W/c/src" v1
  lay_out "$W/c/src2" v2
  export VELMOR_DRIVES="C=$W/c;D=$W/d" VELMOR_PATH=$standins VELMOR_STANDINS=$standins \
    VELMOR_STATE=$W/state VELMOR_TEMP='C:\Temp' VELMOR_REGISTRY=$W/registry \
    VELMOR_COMMON_DESKTOP='C:\Users\Public\Desktop'
  cp "$cli" "$W/bin/velmor-setup-cli"
  cp "$cli" "$W/bin/velmor-setup-cli-Update"
  cp "$cli" "$W/bin/velmor-setup-cli-DosyaUpdate"
  echo "native $name: new installation..."
  timed "native-new-$name" "$W/bin/velmor-setup-cli" --install-dir 'D:\VelmorPay' --source 'C:\src'
  start_app
  echo "native $name: full update..."
  timed "native-full-$name" "$W/bin/velmor-setup-cli-Update" --install-dir 'D:\VelmorPay' --source 'C:\src2'
  start_app
  echo "native $name: file update..."
  timed "native-file-$name" "$W/bin/velmor-setup-cli-DosyaUpdate" --install-dir 'D:\VelmorPay' --source 'C:\src2'
  (cd "$W/d/VelmorPay" && stand_in_cmd "taskkill /F /IM VelmorPay.exe" &&
    stand_in_cmd "net stop VelmorService" && stand_in_cmd "net stop ZuvevuVI")
  rm -rf "$W"
}

native_road old "$old/native/tools/velmor-setup-cli/velmor-setup-cli"
native_road new "$new/tools/velmor-setup-cli/velmor-setup-cli"

# --- Wine: the real installer, /VERYSILENT ------------------------------------

if [ -z "${SKIP_WINE:-}" ]; then
  E2E_WIN_BUILD=$root/build/win64 E2E_PACK=$new/tools/velmor-pack/velmor-pack \
    VELMOR_STEP_HEADERS=$new/step_headers.env \
    OLD_SETUP=$old/win64/src/wizard/VelmorPaySetup.exe RESULTS=$results \
    bash "$here/install_time_wine.sh"
fi

# --- The table ---------------------------------------------------------------

echo
echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); old = $old_rev, new = this tree"
python3 "$here/install_time_table.py" "$results" "$new/step_headers.env"
