#!/bin/bash
# The update edition over an installation on C: with its sync service
# running: the same installer copied as VelmorPayUpdate-3.2.1.exe (full
# update), then as VelmorPayDosyaUpdate-3.2.1.exe (file update).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/new_install_checks.sh"
e2e_begin update_edition

for tag in v310 v321 v322; do "$(dirname "$0")/lay_out_tree.sh" "$WORK/$tag" "$tag"; done
installed=$C/VelmorPay
cp -r "$WORK/v310" "$installed"
rm -rf "$installed/Data"
mkdir -p "$installed/Data/zuvevuvi"
printf 'installed\r\n' > "$installed/db-config.json"
win 'C:\VelmorPay\VelmorServis\VelmorServer.exe' /install || fail "the sync service could not be registered"
win net start VelmorService >/dev/null 2>&1 || fail "the sync service could not be started"
server_log=$installed/VelmorServis/VelmorServer.log
count_server_calls() { grep -c "VelmorServer.exe\" $1 |" "$server_log" || true; }
[ "$(count_server_calls /service)" = 1 ] || fail "the sync service does not run before the update"

log "full update"
pack_installer "$WORK/v321" VelmorPayUpdate-3.2.1.exe
start_installer VelmorPayUpdate-3.2.1.exe
drive <<'EOF'
wait-window 60000
expect-text frmSetup "VelmorPay Güncelleme"
expect-text lblAppName "VelmorPay Güncelleme"
expect-text lblAppDesc "Uygulama güncelleyici"
expect-text lblWelcomeTitle "VelmorPay Güncellemesine Hoşgeldiniz!"
expect-text lblWelcomeDesc "Bu sihirbaz VelmorPay uygulamanızı TAM güncelleyecektir.\r\nTüm uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır."
expect-text lblVersion "v3.2.1"
click btnNext
wait cbDrive visible 10000
wait lblUpdateWarn visible 10000
expect-text lblUpdateWarn "Tam güncelleme modu - tüm uygulama dosyaları güncellenecek."
expect-text lblSettingsTitle "Güncelleme Ayarları"
expect-text lblOptionsCaption "Güncelleme Seçenekleri"
expect chkDesktopShortcut visible checked
expect chkDemoData hidden unchecked
expect chkFirewall hidden
expect chkRemoteAccess hidden
expect chkVelmorSync hidden
expect-text btnNext "Güncelle!"
click btnNext
answer-box yes "TAM GÜNCELLEME YAPILACAK\r\n\r\nTüm uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?" 10000
wait-contains memoLog "TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI" 300000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text btnNext "Bitir"
expect-text lblFinishTitle "Tam Güncelleme Başarılı!"
expect-text lblFinishDesc "VelmorPay tam olarak güncellendi!\r\n\r\nKurulum klasörü: C:\VelmorPay\r\nVersiyon: 3.2.1"
EOF
memo_text > "$WORK/memo-full.txt"
expect_lines_in_order "$WORK/memo-full.txt" <<'EOF'
Payload çıkartılıyor...
========================================
VelmorPay Kurulum
Hedef: C:\VelmorPay
Mod: TAM GÜNCELLEME
========================================

[TAM GÜNCELLEME] Tüm işlemler durduruluyor...
  > net stop VelmorService
  > taskkill /F /IM VelmorServer.exe
  > taskkill /F /IM VelmorPay.exe
  > taskkill /F /IM Baskio.exe
  > taskkill /F /IM electron.exe
  > taskkill /F /IM node.exe
  > taskkill /F /IM VelmorServer.exe
  OK
{H_COPY_FILES}
  [TAM GÜNCELLEME] Tüm dosyalar kopyalanıyor...
  Korunan: Data, mariadb, Rapor, VelmorServis, db-config.json
  OK
[TAM GÜNCELLEME] VelmorSync yeniden başlatılıyor...
  > sc delete VelmorService
  > VelmorServer.exe /install
  > net start VelmorService
  OK
{H_SHORTCUTS}
  Desktop yolu: C:\users\Public\Desktop
  VelmorPay.lnk OK
  Baskio.lnk OK
  OK

========================================
TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI
========================================
EOF
for folder in locales resources scripts; do
  grep -Fxq "  [klasor] $folder" "$WORK/memo-full.txt" || fail "the full update did not copy $folder"
done
expect_no_line_matching "$WORK/memo-full.txt" '^  \[klasor\] (Data|mariadb|Rapor|VelmorServis)$|^!!! HATA'

for file in version.txt locales/tr.pak resources/version.txt resources/app.asar \
            resources/app.asar.unpacked/build/Release/printer.node; do
  expect_same "$WORK/v321/$file" "$installed/$file"
done
for file in mariadb/version.txt VelmorServis/version.txt Rapor/version.txt; do
  expect_same "$WORK/v310/$file" "$installed/$file"
done
expect_same "$WORK/v310/resources/app.asar" "$installed/resources/old_app.asar"
expect_same "$WORK/v310/resources/app.asar.unpacked/build/Release/printer.node" \
            "$installed/resources/old_app.asar.unpacked/build/Release/printer.node"
printf 'installed\r\n' | cmp -s - "$installed/db-config.json" || fail "the full update replaced db-config.json"
expect_no_path "$installed/Data/from-payload.txt"
[ "$(count_server_calls /install)" = 2 ] && [ "$(count_server_calls /service)" = 2 ] \
  || fail "the sync service was not registered and started again: $(cat "$server_log")"
expect_service VelmorService "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service"
expect_file "$C/users/Public/Desktop/VelmorPay.lnk"
expect_file "$C/users/Public/Desktop/Baskio.lnk"
if win reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VelmorPay' /reg:32 >/dev/null 2>&1; then
  fail "an update wrote the uninstall entry"
fi
grep -q '^exe: mariadb' "$C/velmor-journal.log" 2>/dev/null && fail "the full update ran database programs"

drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
wait_journal_starts VelmorPay.exe 1

log "file update"
pack_installer "$WORK/v322" VelmorPayDosyaUpdate-3.2.1.exe
start_installer VelmorPayDosyaUpdate-3.2.1.exe
drive <<'EOF'
wait-window 60000
expect-text frmSetup "VelmorPay Güncelleme"
expect-text lblWelcomeDesc "Bu sihirbaz VelmorPay uygulamanızı güncelleyecektir.\r\nSadece uygulama dosyaları güncellenecek,\r\nveritabanınz ve ayarlarınz korunacaktır."
expect-text lblVersion "v3.2.1"
click btnNext
wait cbDrive visible 10000
wait lblUpdateWarn visible 10000
expect-text lblUpdateWarn "Güncelleme modu - sadece uygulama dosyaları güncellenecek."
expect chkDesktopShortcut hidden
expect chkDemoData hidden
expect-text btnNext "Güncelle!"
click btnNext
answer-box yes "GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?" 10000
wait-contains memoLog "DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI" 300000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text lblFinishTitle "Güncelleme Başarılı!"
expect-text lblFinishDesc "VelmorPay başarıyla güncellendi!\r\n\r\nKurulum klasörü: C:\VelmorPay\r\nVersiyon: 3.2.1"
EOF
memo_text > "$WORK/memo-file.txt"
expect_lines_in_order "$WORK/memo-file.txt" <<'EOF'
Mod: DOSYA GÜNCELLEME (sadece app.asar)
[DOSYA GÜNCELLEME] Sadece VelmorPay kapatılıyor (servisler dokunulmuyor)...
{H_COPY_FILES}
  [GUNCELLEME] app.asar kopyalaniyor...
  Yeni app.asar kopyalandı
  app.asar doğrulandı (3072 KB)
  [klasor] app.asar.unpacked
  app.asar.unpacked OK
  OK
DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI
EOF
expect_no_line_matching "$WORK/memo-file.txt" \
  "^  > (net|sc) |VelmorServer.exe /install|^$(ere_literal "$H_SHORTCUTS")"
expect_same "$WORK/v322/resources/app.asar" "$installed/resources/app.asar"
expect_same "$WORK/v321/resources/app.asar" "$installed/resources/old_app.asar"
expect_same "$WORK/v321/resources/app.asar.unpacked/build/Release/printer.node" \
            "$installed/resources/old_app.asar.unpacked/build/Release/printer.node"
expect_same "$WORK/v322/resources/app.asar.unpacked/build/Release/printer.node" \
            "$installed/resources/app.asar.unpacked/build/Release/printer.node"
for file in version.txt locales/tr.pak resources/version.txt; do
  expect_same "$WORK/v321/$file" "$installed/$file"
done
[ "$(count_server_calls /install)" = 2 ] || fail "the file update touched the sync service"
expect_service VelmorService "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service"

drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
wait_journal_starts VelmorPay.exe 2
