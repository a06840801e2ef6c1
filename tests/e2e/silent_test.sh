#!/bin/bash
# The installer as fleet tools start it, one run after another in one
# prefix: bad switches (87), the help, a /VERYSILENT new installation into
# a folder of its own with options cleared (no window ever, exit 0, the log
# file complete) while a second installer is refused (1618), the update
# edition silent over that installation, /SILENT with its small progress
# window, and a damaged payload (1603 and the reason in the log).
#
# The UI driver starts each installer itself: it reads the whole 32-bit exit
# code (Wine's own exit status keeps only 8 bits) and watches every window
# the installer's process shows.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/new_install_checks.sh"
e2e_begin silent

"$(dirname "$0")/lay_out_tree.sh" "$WORK/v320" v320
"$(dirname "$0")/lay_out_tree.sh" "$WORK/v321" v321
pack_installer "$WORK/v320" VelmorPaySetup.exe
logs=$C/logs
mkdir -p "$logs"

# The lines of a log file without CR.
log_lines() { tr -d '\r' < "$1"; }

# The header line of a log file: date, file name, version, switches.
expect_header() {
  local file=$1 want=$2
  head -n 1 "$file" | tr -d '\r' | grep -Eq "^VelmorPay Kurulum Günlüğü \| Tarih: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \| $want\$" \
    || fail "the header of $file is not \"... | $want\": $(head -n 1 "$file")"
}

log "bad switches"
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /FOO /LOG=C:\logs\bad.log"
expect-exit 87 60000
start-process "C:\dist\VelmorPaySetup.exe /NODEMO=1 /LOG=C:\logs\bad-box.log"
answer-box ok "Komut satırı anahtarları hatalı!\r\n\r\nBu anahtar değer almaz: /NODEMO=1\r\n\r\nKullanılabilir anahtarlar için /? ile çalıştırın." 30000
expect-exit 87 30000 windows
EOF
expect_header "$logs/bad.log" 'Dosya: VelmorPaySetup\.exe \| Sürüm: 3\.2\.0 \| Anahtarlar: /VERYSILENT /FOO /LOG=C:\\logs\\bad\.log'
log_lines "$logs/bad.log" | tail -n +2 | cmp -s - <(printf '%s\n' \
  "!!! HATA: Komut satırı anahtarları hatalı! Bilinmeyen anahtar: /FOO Kullanılabilir anahtarlar için /? ile çalıştırın." \
  "Çıkış kodu: 87") || { cat "$logs/bad.log" >&2; fail "the log of bad switches differs"; }
expect_no_path "$C/Kasa"

log "help"
help=$(cd "$C/dist" && "$WINE" 'C:\dist\VelmorPaySetup.exe' '/?' /VERYSILENT /LOG='C:\logs\help.log' | tr -d '\r') \
  || fail "the help did not end with exit code 0"
grep -Fxq '/DIR="X:\VelmorPay"  Kurulum klasörü (sabit disk)' <<<"$help" || fail "the help was not printed: $help"
grep -q '^1605 kaldırılacak kurulum yok, 1618 başka bir VelmorPay kurulumu çalışıyor,$' <<<"$help" || fail "the help lacks the exit codes: $help"

log "silent new installation, and a second installer meanwhile"
switches='/VERYSILENT /SUPPRESSMSGBOXES /DIR="C:\Kasa\VelmorPay" /NODEMO /NOSYNC /LOG=C:\logs\install.log'
printf 'start-process "C:\\dist\\VelmorPaySetup.exe %s"\nexpect-exit 0 900000\n' "${switches//\"/\\\"}" |
  "$WINE" "$DRIVER_EXE" - >"$WORK/first.out" 2>"$WORK/first.err" &
first=$!
for i in $(seq 600); do
  [ -s "$logs/install.log" ] && break
  sleep 0.1
done
[ -s "$logs/install.log" ] || fail "the silent installer wrote no log within 60 s: $(cat "$WORK/first.err")"
# The log is opened before the guard is taken: wait until the run is under
# way, then start the second installer.
for i in $(seq 600); do
  grep -q '^Payload çıkartılıyor' "$logs/install.log" && break
  sleep 0.1
done
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /LOG=C:\logs\second.log"
expect-exit 1618 60000
EOF
log_lines "$logs/second.log" | tail -n +2 | cmp -s - <(printf '%s\n' \
  "!!! HATA: Başka bir VelmorPay kurulumu veya güncellemesi şu anda çalışıyor. Lütfen o bitince yeniden deneyin." \
  "Çıkış kodu: 1618") || { cat "$logs/second.log" >&2; fail "the log of the second installer differs"; }
if ! wait "$first"; then
  cat "$WORK/first.out" "$WORK/first.err" >&2
  fail "the silent installation did not end with exit code 0 and no window"
fi
log "$(cat "$WORK/first.out")"
expect_header "$logs/install.log" "Dosya: VelmorPaySetup\\.exe \\| Sürüm: 3\\.2\\.0 \\| Anahtarlar: ${switches//\\/\\\\}"
expect_lines_in_order "$logs/install.log" <<'EOF'
Payload çıkartılıyor...
~ ^Payload OK: C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}$
Hedef: C:\Kasa\VelmorPay
Mod: YENİ KURULUM
{H_STOP_PROCESSES}
{H_COPY_FILES}
{H_INIT_DATABASE}
  > mariadb-install-db.exe --datadir="C:\Kasa\VelmorPay\Data" --password=***
{H_INSTALL_DB_SERVICE}
{H_CREATE_DATABASE}
{H_REMOTE_ACCESS}
{H_SHORTCUTS}
{H_UNINSTALL_ENTRY}
KURULUM BAŞARIYLA TAMAMLANDI
========================================
Çıkış kodu: 0
EOF
expect_no_line_matching "$logs/install.log" "^($(ere_literal "$H_DEMO_DATA")|$(ere_literal "$H_SYNC_SERVICE"))|^!!! |$PASSWORD"
expect_file "$C/Kasa/VelmorPay/VelmorPay.exe"
expect_file "$C/Kasa/VelmorPay/mariadb/my.ini"
expect_no_path "$C/VelmorPay"
temp_dir=$(log_lines "$logs/install.log" | sed -n 's/^Payload OK: C:\\//p' | tr '\\' /)
expect_no_path "$C/$temp_dir"
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VelmorPay'
win reg query "$entry" /v InstallLocation /reg:32 | tr -d '\r' | grep -Eq 'InstallLocation +REG_SZ +C:\\Kasa\\VelmorPay$' \
  || fail "the uninstall entry does not name C:\\Kasa\\VelmorPay"
# What the fleet tools' detection rules read: DisplayVersion in the 32-bit view.
expect_display_version() {
  win reg query "$entry" /v DisplayVersion /reg:32 | tr -d '\r' | grep -Eq "^ +DisplayVersion +REG_SZ +${1//./\\.}\$" \
    || fail "the uninstall entry's DisplayVersion in the 32-bit view is not $1"
}
expect_display_version 3.2.0
[ "$(journal_starts VelmorPay.exe)" = 0 ] || fail "a silent run started VelmorPay.exe"
grep -q '^exe: VelmorServer.exe' "$C/velmor-journal.log" 2>/dev/null && fail "/NOSYNC did not keep the sync service away"

log "silent full update over it, the log in its default place"
pack_installer "$WORK/v321" VelmorPayUpdate-3.2.1.exe
temp_host=$C/$(dirname "$temp_dir")
ls "$temp_host"/VelmorPaySetup_*.log >"$WORK/logs-before" 2>/dev/null || true
drive <<'EOF'
start-process "C:\dist\VelmorPayUpdate-3.2.1.exe /VERYSILENT /SUPPRESSMSGBOXES /DIR=C:\Kasa\VelmorPay"
expect-exit 0 600000
EOF
update_log=$(ls "$temp_host"/VelmorPaySetup_*.log | grep -vxFf "$WORK/logs-before" || true)
[ "$(wc -l <<<"$update_log")" = 1 ] && [ -f "$update_log" ] || fail "no single new log in the temporary folder: $update_log"
[[ $(basename "$update_log") =~ ^VelmorPaySetup_[0-9]{14}\.log$ ]] || fail "odd log name: $update_log"
expect_header "$update_log" 'Dosya: VelmorPayUpdate-3\.2\.1\.exe \| Sürüm: 3\.2\.1 \| Anahtarlar: /VERYSILENT /SUPPRESSMSGBOXES /DIR=C:\\Kasa\\VelmorPay'
expect_lines_in_order "$update_log" <<'EOF'
  Soru otomatik olarak "Evet" yanıtlandı: TAM GÜNCELLEME YAPILACAK Tüm uygulama dosyaları güncellenecek. Veritabanınız ve ayarlarınz korunacaktır. Devam edilsin mi?
Payload çıkartılıyor...
Hedef: C:\Kasa\VelmorPay
Mod: TAM GÜNCELLEME
[TAM GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.1
  OK
TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
update_temp=$(log_lines "$update_log" | sed -n 's/^Payload OK: C:\\//p' | tr '\\' /)
[ -n "$update_temp" ] || fail "no extracted folder in $update_log"
expect_no_path "$C/$update_temp"
for file in version.txt resources/app.asar; do expect_same "$WORK/v321/$file" "$C/Kasa/VelmorPay/$file"; done
[ "$(journal_starts VelmorPay.exe)" = 0 ] || fail "a silent update started VelmorPay.exe"
expect_display_version 3.2.1

log "/SILENT: only the small progress window"
"$(dirname "$0")/lay_out_tree.sh" "$WORK/v322" v322
pack_installer "$WORK/v322" VelmorPayDosyaUpdate-3.2.2.exe
drive <<'EOF'
start-process "C:\dist\VelmorPayDosyaUpdate-3.2.2.exe /SILENT /SUPPRESSMSGBOXES /DIR=C:\Kasa\VelmorPay /LOG=C:\logs\file-update.log"
wait-window 60000
expect-text frmSetup "VelmorPay Güncelleme"
expect lblSilentStep visible
expect pbSilent visible
expect memoLog hidden
expect btnNext hidden
expect-exit 0 300000 windows
EOF
expect_lines_in_order "$logs/file-update.log" <<'EOF'
Mod: DOSYA GÜNCELLEME (sadece app.asar)
[DOSYA GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.2
DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
expect_same "$WORK/v322/resources/app.asar" "$C/Kasa/VelmorPay/resources/app.asar"
expect_display_version 3.2.2

log "damaged payload"
pack_installer "$WORK/v320" VelmorPaySetup.exe
damage_zip_end_record VelmorPaySetup.exe
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /DIR=C:\Kasa2\VelmorPay /LOG=C:\logs\damaged.log"
expect-exit 1603 120000
EOF
expect_lines_in_order "$logs/damaged.log" <<'EOF'
Payload çıkartılıyor...
~ ^!!! PAYLOAD HATASI: ZIP arsiv acma basarisiz: .+
Çıkış kodu: 1603
EOF
expect_no_path "$C/Kasa2"
