#!/bin/bash
# A second fixed drive D: (a folder linked into the prefix's dosdevices),
# beside a DVD drive and a network drive, that already holds an
# installation with its database folder Data\zuvevuvi. The ordinary
# installer chooses D by default, notes the installation found, asks before
# it goes on, and runs a file update: the running application is ended and
# only resources\app.asar and its unpacked folder are replaced.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/new_install_checks.sh"
e2e_begin second_drive

# D: a fixed drive; E: a DVD drive and F: a network drive, which the
# installer must not offer (E would otherwise be its first choice).
for letter in d e f; do
  mkdir -p "$WORK/$letter"
  ln -s "$WORK/$letter" "$WINEPREFIX/dosdevices/$letter:"
done
win reg add 'HKLM\Software\Wine\Drives' /v e: /d cdrom /f >/dev/null
win reg add 'HKLM\Software\Wine\Drives' /v f: /d network /f >/dev/null
restart_wine
"$(dirname "$0")/lay_out_tree.sh" "$WORK/old" v310
"$(dirname "$0")/lay_out_tree.sh" "$WORK/new" v320
installed=$WORK/d/VelmorPay
cp -r "$WORK/old" "$installed"
rm -rf "$installed/Data"
mkdir -p "$installed/Data/zuvevuvi"
printf 'installed\r\n' > "$installed/db-config.json"
pack_installer "$WORK/new" VelmorPaySetup.exe

drives=$(driver_read drives)
log "the drives as Wine reports them (3 fixed, 4 network, 5 CD): $(tr '\n' ' ' <<<"$drives")"
for expected in 'C:\ 3' 'D:\ 3' 'E:\ 5' 'F:\ 4'; do
  grep -Fxq "$expected" <<<"$drives" || fail "Wine does not report $expected"
done

# The installed application runs while the installer is used.
(exec "$WINE" 'D:\VelmorPay\VelmorPay.exe') >/dev/null 2>&1 &
start_installer VelmorPaySetup.exe

log "settings page: D chosen, the installation found"
drive <<'EOF'
wait-window 60000
click btnNext
wait cbDrive visible 10000
wait lblUpdateWarn visible 10000
expect-text lblDriveInfo "D:\VelmorPay"
expect-text lblUpdateWarn "Mevcut kurulum algılandı - güncelleme yapılacak, verileriniz korunacaktır."
expect chkDemoData unchecked disabled visible
expect chkDesktopShortcut checked visible
expect chkFirewall checked visible
expect chkRemoteAccess checked visible
expect chkVelmorSync checked visible
expect-text btnNext "Kur!"
expect-text lblSettingsTitle "Kurulum Ayarları"
expect-text lblOptionsCaption "Seçenekler:"
select-item cbDrive "C:"
wait-text lblDriveInfo "C:\VelmorPay" 10000
wait lblUpdateWarn hidden 10000
expect chkDemoData checked enabled
select-item cbDrive "D:"
wait-text lblDriveInfo "D:\VelmorPay" 10000
wait lblUpdateWarn visible 10000
expect chkDemoData unchecked disabled
expect-running VelmorPay.exe 1
click btnNext
answer-box no "GÜNCELLEME ALGILANDI!\r\n\r\nMevcut verileriniz korunacaktır.\r\nDevam etmeden önce YEDEK ALMANIZ onerilir!\r\n\r\nDevam edilsin mi?" 10000
expect cbDrive visible
expect btnNext visible enabled
EOF
expect_colour lblUpdateWarn FF6600
items=$(driver_read items cbDrive | sed -E 's/\([0-9]+ MB bos\)$/(N MB bos)/')
[ "$items" = "$(printf '%s\n' '  C:\VelmorPay  (N MB bos)' '* D:\VelmorPay  (N MB bos)' '  Z:\VelmorPay  (N MB bos)')" ] \
  || fail "drive list: $items"
expect_same "$WORK/old/resources/app.asar" "$installed/resources/app.asar"

log "the file update"
drive <<'EOF'
click btnNext
answer-box yes "GÜNCELLEME ALGILANDI!\r\n\r\nMevcut verileriniz korunacaktır.\r\nDevam etmeden önce YEDEK ALMANIZ onerilir!\r\n\r\nDevam edilsin mi?" 10000
wait-contains memoLog "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI" 300000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text btnNext "Bitir"
expect-text lblFinishTitle "Kurulum Tamamlandı!"
expect-text lblFinishDesc "VelmorPay başarıyla kuruldu!\r\n\r\nKurulum klasörü: D:\VelmorPay\r\nMariaDB servisi: ZuvevuVI (Port 3307)\r\nVeritabanı: zuvevuvi"
expect-running VelmorPay.exe 0
EOF
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Payload çıkartılıyor...
========================================
VelmorPay Kurulum
Hedef: D:\VelmorPay
Mod: DOSYA GÜNCELLEME (sadece app.asar)
========================================

[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)...
  > taskkill /F /IM VelmorPay.exe
  > taskkill /F /IM Baskio.exe
  > taskkill /F /IM electron.exe
  > taskkill /F /IM node.exe
  OK
{H_COPY_FILES}
  [GUNCELLEME] app.asar kopyalaniyor...
  Yeni app.asar kopyalandı
  app.asar doğrulandı (3072 KB)
  [klasor] app.asar.unpacked
  app.asar.unpacked OK
  OK

========================================
DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI
========================================
EOF
# Of the numbered steps the file update runs only the copying one.
if grep -E '^\[[0-9]+/[0-9]+\] ' "$WORK/memo.txt" | grep -vxF "$H_COPY_FILES" >&2; then
  fail "the file update ran another numbered step"
fi
expect_no_line_matching "$WORK/memo.txt" '^  > (net|sc) '

expect_same "$WORK/new/resources/app.asar" "$installed/resources/app.asar"
expect_same "$WORK/new/resources/app.asar.unpacked/build/Release/printer.node" \
            "$installed/resources/app.asar.unpacked/build/Release/printer.node"
for file in version.txt resources/version.txt locales/tr.pak mariadb/version.txt Rapor/version.txt; do
  expect_same "$WORK/old/$file" "$installed/$file"
done
printf 'installed\r\n' | cmp -s - "$installed/db-config.json" || fail "db-config.json was touched"
expect_no_path "$installed/resources/old_app.asar"
expect_no_path "$installed/Data/from-payload.txt"
[ -z "$(ls -A "$installed/Data/zuvevuvi")" ] || fail "the database folder was touched"
grep -q '^exe: \(mariadb\|VelmorServer\)' "$C/velmor-journal.log" && fail "a file update ran database or sync programs"

log "Bitir without starting the application"
drive <<'EOF'
set-check chkRunApp off
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
# The desktop shell creates the program it is asked to open before its call
# returns: once the installer has ended, an application it started runs.
win "$DRIVER_EXE" expect-running VelmorPay.exe 0 >/dev/null 2>&1 \
  || fail "Bitir started VelmorPay.exe although it was unchecked"
[ "$(journal_starts VelmorPay.exe)" = 1 ] || fail "Bitir started VelmorPay.exe although it was unchecked"
