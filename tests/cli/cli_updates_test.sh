#!/usr/bin/env bash
# Runs a file update and a full update with velmor-setup-cli against a
# temporary drive C, with a cmd.exe that only records what it is asked, and
# compares the whole log with the expected lines.
set -euo pipefail
CLI=${1:?usage: cli_updates_test.sh PATH_TO_velmor-setup-cli}
# The step headers of the engine's runs (H_COPY_FILES etc.), from the build.
source "${VELMOR_STEP_HEADERS:?VELMOR_STEP_HEADERS names step_headers.env of the build}"
WORK=$(mktemp -d /tmp/velmor-cli-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
C="$WORK/c"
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
# The service manager's view (the state folder of the stand-ins): the sync
# service is registered and runs, as this shell, so the full update's check
# after its restart finds it running.
mkdir -p "$WORK/state/services"
: > "$WORK/state/services/VelmorService.service"
echo "$$ $(sed 's/.*) //' "/proc/$$/stat" | cut -d' ' -f20)" > "$WORK/state/services/VelmorService.pid"
export VELMOR_STATE="$WORK/state"
fail=0

# Compares a log with the expected text; prints the difference.
expect_log() {
  local name=$1 actual=$2 expected=$3
  if ! diff -u <(printf '%s\n' "$expected") "$actual"; then
    echo "FAIL: $name log differs"
    fail=1
  fi
}

# The source tree: a new archive with its unpacked folder, a new program, and
# protected names that a full update must leave alone.
mkdir -p "$C/src/resources/app.asar.unpacked/build" "$C/src/Data" "$C/src/VelmorServis"
head -c 5000 /dev/zero > "$C/src/resources/app.asar"
echo node > "$C/src/resources/app.asar.unpacked/build/addon.node"
echo new > "$C/src/VelmorPay.exe"
echo new > "$C/src/Data/x"
echo new > "$C/src/db-config.json"
echo new > "$C/src/notes.txt"
echo new > "$C/src/VelmorServis/VelmorServer.exe"

# The installed tree.
mkdir -p "$C/VelmorPay/resources" "$C/VelmorPay/Data/zuvevuvi" "$C/VelmorPay/VelmorServis"
echo old > "$C/VelmorPay/resources/app.asar"
echo old > "$C/VelmorPay/VelmorPay.exe"
echo old > "$C/VelmorPay/db-config.json"
printf '#!/bin/sh\nprintf "%%s\\n" "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"\n' \
  > "$C/VelmorPay/VelmorServis/VelmorServer.exe"
chmod +x "$C/VelmorPay/VelmorServis/VelmorServer.exe"
RULE="========================================"

# --- File update: the runner named like the file-update edition.
cp "$CLI" "$WORK/velmor-setup-cli-DosyaUpdate"
# A failed run shows in the comparison of its log and in its outcome line,
# not as a silent end of this script.
"$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\src' \
  > "$WORK/file.out" 2> "$WORK/file.err" || echo "file update: exit code $?"
expect_log "file update" "$WORK/file.out" "$RULE
VelmorPay Kurulum
Hedef: C:\\VelmorPay
Mod: DOSYA GÜNCELLEME (sadece app.asar)
$RULE

[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)...
  > taskkill /F /IM VelmorPay.exe
  > taskkill /F /IM Baskio.exe
  > taskkill /F /IM electron.exe
  > taskkill /F /IM node.exe
  OK
$H_COPY_FILES
  Kaynak: C:\\src
  [GUNCELLEME] app.asar kopyalaniyor...
  Yeni app.asar kopyalandı
  app.asar doğrulandı (4 KB)
  [klasor] app.asar.unpacked
  app.asar.unpacked OK
  OK

$RULE
DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI
$RULE"
[ "$(tail -n 1 "$WORK/file.err")" = "finished 1" ] || { echo "FAIL: file update outcome"; cat "$WORK/file.err"; fail=1; }
[ "$(cat "$C/VelmorPay/VelmorPay.exe")" = old ] || { echo "FAIL: file update touched VelmorPay.exe"; fail=1; }
cmp -s "$C/src/resources/app.asar" "$C/VelmorPay/resources/app.asar" || { echo "FAIL: app.asar"; fail=1; }

# --- Full update: the runner named like the update edition, sync option off.
cp "$CLI" "$WORK/velmor-setup-cli-Update"
: > "$WORK/journal"
"$WORK/velmor-setup-cli-Update" --install-dir 'C:\VelmorPay' --source 'C:\src' --no-sync --no-shortcut \
  > "$WORK/full.out" 2> "$WORK/full.err" || echo "full update: exit code $?"
expect_log "full update" "$WORK/full.out" "$RULE
VelmorPay Kurulum
Hedef: C:\\VelmorPay
Mod: TAM GÜNCELLEME
$RULE

[TAM GÜNCELLEME] Tüm işlemler durduruluyor...
  > net stop VelmorService
  > taskkill /F /IM VelmorServer.exe
  > taskkill /F /IM VelmorPay.exe
  > taskkill /F /IM Baskio.exe
  > taskkill /F /IM electron.exe
  > taskkill /F /IM node.exe
  > taskkill /F /IM VelmorServer.exe
  OK
$H_COPY_FILES
  Kaynak: C:\\src
  [TAM GÜNCELLEME] Tüm dosyalar kopyalanıyor...
  Korunan: Data, mariadb, Rapor, VelmorServis, db-config.json
  [klasor] resources
  OK
[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...
  > sc delete VelmorService
  > VelmorServer.exe /install
  > net start VelmorService
  OK

$RULE
TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI
$RULE"
grep -q '^progress 70 VelmorSync yeniden başlatılıyor...$' "$WORK/full.err" || { echo "FAIL: progress 70"; fail=1; }
[ "$(tail -n 1 "$WORK/full.err")" = "finished 1" ] || { echo "FAIL: full update outcome"; cat "$WORK/full.err"; fail=1; }
[ "$(cat "$C/VelmorPay/VelmorPay.exe")" = new ] || { echo "FAIL: VelmorPay.exe not replaced"; fail=1; }
[ "$(cat "$C/VelmorPay/db-config.json")" = old ] || { echo "FAIL: db-config.json replaced"; fail=1; }
[ "$(cat "$C/VelmorPay/notes.txt")" = new ] || { echo "FAIL: notes.txt not copied"; fail=1; }
[ ! -e "$C/VelmorPay/Data/x" ] || { echo "FAIL: Data copied"; fail=1; }
grep -qx '"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe" /install' "$WORK/journal" \
  || { echo "FAIL: /install not run"; cat "$WORK/journal"; fail=1; }
grep -qx 'net start VelmorService' "$WORK/journal" || { echo "FAIL: net start"; fail=1; }

# --- Bad arguments: usage and exit code 2.
set +e
"$CLI" --install-dir 'C:\VelmorPay' > /dev/null 2>&1
[ $? -eq 2 ] || { echo "FAIL: usage exit code"; fail=1; }
set -e
[ $fail -eq 0 ] && echo "cli updates: all checks passed"
exit $fail
