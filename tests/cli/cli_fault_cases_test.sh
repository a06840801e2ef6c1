#!/usr/bin/env bash
# Faults a till meets, with velmor-setup-cli on real folders; after each, the
# previous installation is whole and the last line and the exit code say
# what happened:
#   1. the journal becomes immutable (as a program holding it) while a
#      failed file update rolls back (a file of the unpacked folder, copied
#      after the new app.asar is in place, cannot be read): no run says the
#      previous version is back while it cannot mark its progress, and once
#      the journal is free the tree is as it was (a repeated undo of
#      "A app.asar" deleted the restored archive);
#   2. a full disk (a small tmpfs as drive C): a new installation's copy,
#      an update whose journal finds no room, and a file update whose new
#      app.asar fills the disk end at once, with the drive and the room
#      needed, leaving no part of a file and no journal;
#   3. a committed update's backup holding an undeletable (immutable) file:
#      the next update moves it aside instead of being refused, and a later
#      one deletes it.
# Needs root (chattr, mount); runs in a mount namespace of its own.
set -euo pipefail
CLI=${1:?usage: cli_fault_cases_test.sh PATH_TO_velmor-setup-cli}
if [ -z "${VELMOR_OWN_MOUNTS:-}" ]; then
  exec env VELMOR_OWN_MOUNTS=1 unshare -m --propagation private "$0" "$@"
fi
WORK=$(mktemp -d /tmp/velmor-faults-XXXXXX)
cleanup() {
  [ -n "${RUN_PID:-}" ] && kill -9 "$RUN_PID" 2>/dev/null || true
  chattr -R -i "$WORK" 2>/dev/null || true
  umount "$WORK/small" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir -p "$WORK/bin" "$WORK/c" "$WORK/d" "$WORK/small"
cat > "$WORK/bin/cmd.exe" <<'SH'
#!/bin/sh
printf '%s\n' "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"
SH
chmod +x "$WORK/bin/cmd.exe"
export VELMOR_PATH="$WORK/bin" VELMOR_TEST_JOURNAL="$WORK/journal"
: > "$WORK/journal"
fail=0
check() { "$@" || { echo "FAIL: ${FAIL_TEXT:-$*}"; fail=1; }; }
for edition in Update DosyaUpdate; do cp "$CLI" "$WORK/velmor-setup-cli-$edition"; done
cp "$CLI" "$WORK/velmor-setup-cli"
snapshot() {
  (cd "$1" && { find . -type d | sort; find . -type f -exec md5sum {} + | sort -k 2; })
}
last_line_is_failure() {  # OUT ERR: the log's last line is the run's failure
  [ "$(tail -n 1 "$1")" = "!!! HATA: $(sed -n 's/^finished 0 //p' "$2")" ]
}
no_tries() { ! grep -q 'tekrar deneniyor' "$1"; }
claims_no_restore() { ! grep -q 'önceki sürüm geri yüklendi' "$1"; }

# A tree of one version: an archive, its unpacked folder, locales, a program.
lay_out() {
  local root=$1 tag=$2 asar_kb=$3 i
  mkdir -p "$root/resources/app.asar.unpacked/build" "$root/locales"
  head -c $((asar_kb * 1024)) /dev/urandom > "$root/resources/app.asar"
  echo "$tag" > "$root/VelmorPay.exe"
  echo "$tag" > "$root/resources/app.asar.unpacked/build/printer.dll"
  for i in $(seq 1 20); do echo "$tag $i" > "$root/locales/l$i.pak"; done
  echo "$tag" > "$root/locales/icu.dll"
}
installed_extras() {
  local root=$1
  mkdir -p "$root/Data/zuvevuvi" "$root/VelmorServis"
  echo db > "$root/Data/zuvevuvi/urun.ibd"
  echo cfg > "$root/db-config.json"
  echo older > "$root/resources/old_app.asar"
  printf '#!/bin/sh\nprintf "%%s\\n" "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"\n' \
    > "$root/VelmorServis/VelmorServer.exe"
  chmod +x "$root/VelmorServis/VelmorServer.exe"
}

# --- 1. The journal held during the roll-back.
C="$WORK/c"
lay_out "$C/src" new 300
lay_out "$C/VelmorPay" old 200
installed_extras "$C/VelmorPay"
ln -s "$WORK/nowhere" "$C/src/resources/app.asar.unpacked/broken.dll"
mkdir -p "$C/empty"
snapshot "$C/VelmorPay" > "$WORK/before"
export VELMOR_DRIVES="C=$C"
"$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\src' \
  > "$WORK/1.out" 2> "$WORK/1.err" &
RUN_PID=$!
for _ in $(seq 1 600); do
  grep -q 'broken.dll kilitli, tekrar deneniyor (1/5)' "$WORK/1.out" && break
  sleep 0.05
done
chattr +i "$C/VelmorPay/update.journal"
rc=0; wait "$RUN_PID" || rc=$?
RUN_PID=
FAIL_TEXT="held journal, run 1: exit code $rc" check [ "$rc" = 1 ]
FAIL_TEXT="held journal, run 1 claims the previous version is back" \
  check claims_no_restore "$WORK/1.out"
FAIL_TEXT="held journal, run 1: advice" \
  check grep -qx '  ! update.journal yazılamıyor: bu dosyayı açık tutan programlar kapatılıp diskte yer açıldıktan sonra kurulum yeniden çalıştırılmalı' "$WORK/1.out"
FAIL_TEXT="held journal, run 1: last line" check last_line_is_failure "$WORK/1.out" "$WORK/1.err"
snapshot "$C/VelmorPay" > "$WORK/held"
# Twice more while it stays held: nothing changes, nothing claimed.
for run in 2 3; do
  rc=0
  "$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\empty' \
    > "$WORK/$run.out" 2> "$WORK/$run.err" || rc=$?
  FAIL_TEXT="held journal, run $run: exit code $rc" check [ "$rc" = 1 ]
  FAIL_TEXT="held journal, run $run claims the previous version is back" \
    check claims_no_restore "$WORK/$run.out"
  FAIL_TEXT="held journal, run $run: last line" check last_line_is_failure "$WORK/$run.out" "$WORK/$run.err"
  FAIL_TEXT="held journal, run $run changed the tree" check diff -u "$WORK/held" <(snapshot "$C/VelmorPay")
done
chattr -i "$C/VelmorPay/update.journal"
"$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\empty' \
  > "$WORK/4.out" 2> "$WORK/4.err" || true
FAIL_TEXT="freed journal: roll-back outcome" check grep -qx '  OK - önceki sürüm geri yüklendi' "$WORK/4.out"
FAIL_TEXT="freed journal: the previous version is not whole" \
  check diff -u "$WORK/before" <(snapshot "$C/VelmorPay")

# --- 2. A full disk: drive C is a tmpfs of 2 MB, the payload on drive D.
S="$WORK/small"
mount -t tmpfs -o size=2m tmpfs "$S"
D="$WORK/d"
lay_out "$D/src" new 3000
export VELMOR_DRIVES="C=$S;D=$D"
# 2a. A new installation whose app.asar does not fit.
rc=0
"$WORK/velmor-setup-cli" --install-dir 'C:\VelmorPay' --source 'D:\src' --no-shortcut \
  > "$WORK/5.out" 2> "$WORK/5.err" || rc=$?
FAIL_TEXT="new installation on a full disk: exit code $rc" check [ "$rc" = 1 ]
FAIL_TEXT="new installation on a full disk: message" \
  check grep -qx 'finished 0 Diskte yer kalmadı: C: sürücüsünde 3 MB boş yer gerekiyor (boş: [0-9]* MB) - C:\\VelmorPay\\resources\\app.asar' "$WORK/5.err"
FAIL_TEXT="new installation on a full disk: last line" check last_line_is_failure "$WORK/5.out" "$WORK/5.err"
FAIL_TEXT="new installation on a full disk: tried again" check no_tries "$WORK/5.out"
FAIL_TEXT="new installation on a full disk left a partly written app.asar" \
  check [ ! -e "$S/VelmorPay/resources/app.asar" ]
rm -rf "$S/VelmorPay"
# 2b. An installation on the small drive, then the disk filled to the last
# block: the update finds no room for its journal.
lay_out "$S/VelmorPay" old 100
installed_extras "$S/VelmorPay"
lay_out "$D/small-src" new 600
snapshot "$S/VelmorPay" > "$WORK/small-before"
head -c 4M /dev/zero > "$S/filler" 2>/dev/null || true
for edition in Update DosyaUpdate; do
  rc=0
  "$WORK/velmor-setup-cli-$edition" --install-dir 'C:\VelmorPay' --source 'D:\small-src' --no-shortcut \
    > "$WORK/6.out" 2> "$WORK/6.err" || rc=$?
  FAIL_TEXT="$edition on a full disk: exit code $rc" check [ "$rc" = 1 ]
  FAIL_TEXT="$edition on a full disk: message" \
    check grep -qx 'finished 0 Güncelleme kaydı yazılamadı: Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer gerekiyor (boş: 0 MB) - C:\\VelmorPay\\update.journal' "$WORK/6.err"
  FAIL_TEXT="$edition on a full disk: last line" check last_line_is_failure "$WORK/6.out" "$WORK/6.err"
  FAIL_TEXT="$edition on a full disk left a journal" check [ ! -e "$S/VelmorPay/update.journal" ]
  FAIL_TEXT="$edition on a full disk changed the tree" \
    check diff -u "$WORK/small-before" <(snapshot "$S/VelmorPay")
done
# 2c. Room for the journal but not for the new app.asar: the file update
# ends at once and rolls back.
rm -f "$S/filler"
free_kb=$(df -k --output=avail "$S" | tail -n 1)
head -c $(((free_kb - 200) * 1024)) /dev/zero > "$S/filler"
rc=0
"$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'D:\small-src' \
  > "$WORK/7.out" 2> "$WORK/7.err" || rc=$?
FAIL_TEXT="app.asar on a full disk: exit code $rc" check [ "$rc" = 1 ]
FAIL_TEXT="app.asar on a full disk: message" \
  check grep -qx 'finished 0 Diskte yer kalmadı: C: sürücüsünde 1 MB boş yer gerekiyor (boş: 0 MB) - C:\\VelmorPay\\resources\\app.asar' "$WORK/7.err"
FAIL_TEXT="app.asar on a full disk: tried again" check no_tries "$WORK/7.out"
FAIL_TEXT="app.asar on a full disk: roll-back" check grep -qx '  OK - önceki sürüm geri yüklendi' "$WORK/7.out"
FAIL_TEXT="app.asar on a full disk: last line" check last_line_is_failure "$WORK/7.out" "$WORK/7.err"
FAIL_TEXT="app.asar on a full disk changed the tree" \
  check diff -u "$WORK/small-before" <(snapshot "$S/VelmorPay")
umount "$S"

# --- 3. A committed update's backup with a file that cannot be deleted.
C="$WORK/c3"
lay_out "$C/src" new 50
lay_out "$C/VelmorPay" old 50
installed_extras "$C/VelmorPay"
mkdir -p "$C/VelmorPay/update.backup"
echo ancient > "$C/VelmorPay/update.backup/VelmorPay.exe"
chattr +i "$C/VelmorPay/update.backup/VelmorPay.exe"
export VELMOR_DRIVES="C=$C"
rc=0
"$WORK/velmor-setup-cli-Update" --install-dir 'C:\VelmorPay' --source 'C:\src' --no-shortcut \
  > "$WORK/8.out" 2> "$WORK/8.err" || rc=$?
FAIL_TEXT="update over a leftover backup: exit code $rc ($(tail -n 1 "$WORK/8.err"))" check [ "$rc" = 0 ]
FAIL_TEXT="update over a leftover backup: outcome" check [ "$(tail -n 1 "$WORK/8.err")" = "finished 1" ]
FAIL_TEXT="update over a leftover backup: not updated" check cmp -s "$C/src/VelmorPay.exe" "$C/VelmorPay/VelmorPay.exe"
aside=$(cd "$C/VelmorPay" && ls -d update.backup-* 2>/dev/null || true)
FAIL_TEXT="the leftover was not moved aside: '$aside'" check [ "$(cat "$C/VelmorPay/$aside/VelmorPay.exe" 2>/dev/null)" = ancient ]
FAIL_TEXT="the leftover is not named in the log" \
  check grep -qx "  ! UYARI: Önceki sürümün dosyası silinemedi (kullanımda): C:\\\\VelmorPay\\\\$aside\\\\VelmorPay.exe - bir sonraki güncellemede yeniden silinecek" "$WORK/8.out"
FAIL_TEXT="update over a leftover backup left its own backup" check [ ! -e "$C/VelmorPay/update.backup" ]
[ -n "$aside" ] && chattr -i "$C/VelmorPay/$aside/VelmorPay.exe"
rc=0
"$WORK/velmor-setup-cli-Update" --install-dir 'C:\VelmorPay' --source 'C:\src' --no-shortcut \
  > "$WORK/9.out" 2> "$WORK/9.err" || rc=$?
FAIL_TEXT="the next update: exit code $rc" check [ "$rc" = 0 ]
FAIL_TEXT="the next update did not sweep the leftover" \
  check [ -z "$(cd "$C/VelmorPay" && ls -d update.backup* 2>/dev/null)" ]

[ $fail -eq 0 ] && echo "cli fault cases: all checks passed"
exit $fail
