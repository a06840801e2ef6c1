#!/usr/bin/env bash
# A full update with velmor-setup-cli over a real installed tree on a
# temporary drive C, where one installed file stays locked (immutable, so it
# can be neither renamed nor replaced):
#   1. the run fails after the file's five tries and puts every file back;
#   2. the same run killed (SIGKILL) while it retries the locked file leaves
#      its journal; the next run finishes the roll-back first;
#   3. with the file free again, the update goes through and leaves nothing
#      of its transaction behind.
# Needs root (chattr) on a file system with the immutable flag.
set -euo pipefail
CLI=${1:?usage: cli_rollback_test.sh PATH_TO_velmor-setup-cli}
WORK=$(mktemp -d /tmp/velmor-rollback-XXXXXX)
C="$WORK/c"
LOCKED="$C/VelmorPay/locales/icu.dll"
cleanup() {
  chattr -i "$LOCKED" 2>/dev/null || true
  [ -n "${RUN_PID:-}" ] && kill -9 "$RUN_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/bin" "$C"
cat > "$WORK/bin/cmd.exe" <<'SH'
#!/bin/sh
printf '%s\n' "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"
SH
chmod +x "$WORK/bin/cmd.exe"
# The system's tools, run by their full paths in the system folder, which
# the POSIX platform finds in VELMOR_PATH: each records its command line.
for tool in net sc taskkill netsh; do ln -s cmd.exe "$WORK/bin/$tool.exe"; done
export VELMOR_DRIVES="C=$C" VELMOR_PATH="$WORK/bin" VELMOR_TEST_JOURNAL="$WORK/journal"
fail=0
check() { "$@" || { echo "FAIL: ${FAIL_TEXT:-$*}"; fail=1; }; }
differs() { ! cmp -s "$1" "$2"; }

# A tree of one version: an archive, its unpacked folder with many files,
# locales and a program; the installed one also has files of its own.
lay_out() {
  local root=$1 tag=$2 i
  mkdir -p "$root/resources/app.asar.unpacked/build" "$root/resources/app.asar.unpacked/node_modules" \
           "$root/locales"
  head -c 70000 /dev/urandom > "$root/resources/app.asar"
  echo "$tag" > "$root/VelmorPay.exe"
  echo "$tag" > "$root/resources/app.asar.unpacked/build/printer.dll"
  for i in $(seq 1 150); do echo "$tag $i" > "$root/resources/app.asar.unpacked/node_modules/m$i.js"; done
  for i in $(seq 1 40); do echo "$tag $i" > "$root/locales/l$i.pak"; done
  echo "$tag" > "$root/locales/icu.dll"
}
lay_out "$C/src" new
mkdir -p "$C/src/resources/app.asar.unpacked/added" "$C/src/newfolder/deep"
echo new > "$C/src/resources/app.asar.unpacked/added/extra.node"
echo new > "$C/src/newfolder/deep/new.dll"
lay_out "$C/VelmorPay" old
mkdir -p "$C/VelmorPay/Data/zuvevuvi" "$C/VelmorPay/VelmorServis" "$C/VelmorPay/Rapor"
echo db > "$C/VelmorPay/Data/zuvevuvi/urun.ibd"
echo cfg > "$C/VelmorPay/db-config.json"
echo rapor > "$C/VelmorPay/Rapor/gun.txt"
echo mine > "$C/VelmorPay/locales/only-installed.txt"
echo older > "$C/VelmorPay/resources/old_app.asar"
printf '#!/bin/sh\nprintf "%%s\\n" "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"\n' \
  > "$C/VelmorPay/VelmorServis/VelmorServer.exe"
chmod +x "$C/VelmorPay/VelmorServis/VelmorServer.exe"

# Every folder and every file with its checksum, relative to the folder.
snapshot() {
  (cd "$1" && { find . -type d | sort; find . -type f -exec md5sum {} + | sort -k 2; })
}
snapshot "$C/VelmorPay" > "$WORK/before"
chattr +i "$LOCKED"
cp "$CLI" "$WORK/velmor-setup-cli-Update"
cp "$CLI" "$WORK/velmor-setup-cli-DosyaUpdate"
run_full() { "$WORK/velmor-setup-cli-Update" --install-dir 'C:\VelmorPay' --source 'C:\src' --no-shortcut "$@"; }

# --- 1. The locked file ends the run; everything goes back.
: > "$WORK/journal"
run_full > "$WORK/1.out" 2> "$WORK/1.err" || true
FAIL_TEXT="run 1 outcome" check grep -qx 'finished 0 Kritik dosya kopyalanamadı: icu.dll - .*' "$WORK/1.err"
FAIL_TEXT="run 1 roll-back lines" check grep -qx '\[GERİ ALMA\] Güncelleme geri alınıyor...' "$WORK/1.out"
FAIL_TEXT="run 1 roll-back outcome" check grep -qx '  OK - önceki sürüm geri yüklendi' "$WORK/1.out"
FAIL_TEXT="run 1 ends with the failure" check [ "$(tail -n 1 "$WORK/1.out")" = "!!! HATA: $(sed -n 's/^finished 0 //p' "$WORK/1.err")" ]
FAIL_TEXT="run 1 left the tree changed" check diff -u "$WORK/before" <(snapshot "$C/VelmorPay")
FAIL_TEXT="run 1 did not start the sync service again" \
  check [ "$(tail -n 1 "$WORK/journal")" = 'cmd.exe /C "net start VelmorService"' ]

# --- 2. Killed while it retries the locked file.
"$WORK/velmor-setup-cli-Update" --install-dir 'C:\VelmorPay' --source 'C:\src' --no-shortcut \
  > "$WORK/2.out" 2> "$WORK/2.err" &
RUN_PID=$!
for _ in $(seq 1 600); do
  grep -q 'icu.dll kilitli, tekrar deneniyor (1/5)' "$WORK/2.out" && break
  sleep 0.05
done
kill -9 "$RUN_PID"
{ wait "$RUN_PID"; } 2>/dev/null || true
RUN_PID=
FAIL_TEXT="run 2 was not killed half-way" check [ -f "$C/VelmorPay/update.journal" ]
snapshot "$C/VelmorPay" > "$WORK/killed"
FAIL_TEXT="run 2 had changed nothing when killed" check differs "$WORK/before" "$WORK/killed"
chattr -i "$LOCKED"
# The next start: a file update whose source lacks app.asar, so that it
# changes nothing itself; it finishes the roll-back before anything else.
mkdir -p "$C/empty"
"$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\empty' \
  > "$WORK/3.out" 2> "$WORK/3.err" || true
FAIL_TEXT="the restart did not roll back first" \
  check [ "$(sed -n 7p "$WORK/3.out")" = "[GERİ ALMA] Yarım kalmış güncelleme bulundu, geri alınıyor..." ]
FAIL_TEXT="the restart's roll-back outcome" check grep -qx '  OK - önceki sürüm geri yüklendi' "$WORK/3.out"
FAIL_TEXT="the restart's sync service" check grep -qx 'cmd.exe /C "net start VelmorService"' "$WORK/journal"
FAIL_TEXT="the killed run was not undone" check diff -u "$WORK/before" <(snapshot "$C/VelmorPay")

# --- 3. The file is free: the update goes through.
run_full > "$WORK/4.out" 2> "$WORK/4.err"
FAIL_TEXT="run 4 outcome" check [ "$(tail -n 1 "$WORK/4.err")" = "finished 1" ]
FAIL_TEXT="run 4 logged a roll-back" check [ -z "$(grep 'GERİ ALMA' "$WORK/4.out")" ]
for f in VelmorPay.exe resources/app.asar resources/app.asar.unpacked/build/printer.dll locales/icu.dll \
         resources/app.asar.unpacked/added/extra.node newfolder/deep/new.dll locales/l7.pak; do
  FAIL_TEXT="run 4: $f" check cmp -s "$C/src/$f" "$C/VelmorPay/$f"
done
FAIL_TEXT="run 4: the old archive is kept as old_app.asar" \
  check cmp -s <(grep ' ./resources/app.asar$' "$WORK/before" | cut -d' ' -f1) \
               <(md5sum < "$C/VelmorPay/resources/old_app.asar" | cut -d' ' -f1)
for f in db-config.json Rapor/gun.txt Data/zuvevuvi/urun.ibd locales/only-installed.txt; do
  FAIL_TEXT="run 4 touched $f" check [ -f "$C/VelmorPay/$f" ]
done
FAIL_TEXT="run 4 left its journal or backup" \
  check [ ! -e "$C/VelmorPay/update.journal" -a ! -e "$C/VelmorPay/update.backup" ]

[ $fail -eq 0 ] && echo "cli roll-back: all checks passed"
exit $fail
