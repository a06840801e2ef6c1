#!/bin/bash
# A new installation with all options on drive C:, clicked through like a
# person would, then checked from the Linux side: the finish page, the log
# on screen, my.ini and db-config.json, the programs the installer started
# (the stand-ins' journal), the services, the uninstall entry, the
# shortcuts, and what "Bitir" does.
source "$(dirname "$0")/lib.sh"
e2e_begin new_install

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320
pack_installer "$WORK/tree" VelmorPaySetup.exe
start_installer VelmorPaySetup.exe

log "welcome and settings pages"
drive <<'EOF'
wait-window 60000
expect-text frmSetup "VelmorPay Kurulum"
expect-text lblAppName "VelmorPay"
expect lblAppName visible
expect-text lblWelcomeTitle "VelmorPay Satis Sistemine\r\nHos Geldiniz!"
expect lblWelcomeTitle visible
expect lblWelcomeDesc visible
expect-text lblWelcomeWarn "ÖNEMLİ: Devam etmeden önce açık VelmorPay uygulamalarını kapatınız. Yedek Almayı Unutmayınız.!"
expect lblWelcomeWarn visible
expect-text lblVersion "v3.2.0"
expect btnBack hidden
expect-text btnNext "İleri >"
expect btnNext visible enabled
expect-text btnCancel "İptal"
expect pbProgress hidden
click btnNext
wait cbDrive visible 10000
wait btnBack visible 10000
wait btnNext enabled 10000
expect-text lblSettingsTitle "Kurulum Ayarları"
expect-text lblDriveInfo "C:\VelmorPay"
expect lblUpdateWarn hidden
expect-text btnNext "Kur!"
expect btnNext visible enabled
expect btnBack visible enabled
expect chkDemoData checked enabled visible
expect chkDesktopShortcut checked visible
expect chkFirewall checked visible
expect chkRemoteAccess checked visible
expect chkVelmorSync checked visible
click btnBack
wait tsWelcome visible 10000
wait btnBack hidden 10000
click btnNext
wait cbDrive visible 10000
wait btnBack visible 10000
EOF
items=$(driver_read items cbDrive)
drive <<'EOF'
click btnBack
wait lblWelcomeWarn visible 10000
EOF
expect_colour lblWelcomeWarn FF0000
drive <<'EOF'
click btnNext
wait btnBack visible 10000
EOF
grep -Eq '^\* C:\\VelmorPay  \([0-9]+ MB bos\)$' <<<"$items" || fail "drive C is not listed and chosen: $items"

log "the run"
drive <<'EOF'
click btnNext
expect-no-box 2000
wait memoLog visible 10000
wait btnCancel disabled 10000
expect btnCancel visible
wait btnNext hidden 10000
wait btnBack hidden 10000
wait-contains memoLog "Payload çıkartılıyor..." 60000
wait-contains memoLog "  8sn bekleniyor..." 300000
wait-contains memoLog "  Eski servis durduruluyor..." 300000
wait-contains memoLog "KURULUM BAŞARIYLA TAMAMLANDI" 600000
wait btnNext visible 30000
wait btnCancel hidden 10000
wait pbProgress hidden 10000
wait btnNext enabled 10000
expect btnBack hidden
expect-text btnNext "Bitir"
expect-text lblFinishTitle "Kurulum Tamamlandı!"
expect lblFinishTitle visible
expect-text lblFinishDesc "VelmorPay başarıyla kuruldu!\r\n\r\nKurulum klasörü: C:\VelmorPay\r\nMariaDB servisi: ZuvevuVI (Port 3307)\r\nVeritabanı: zuvevuvi"
expect lblFinishDesc visible
expect-text chkRunApp "VelmorPay uygulamasını başlat"
expect chkRunApp checked visible enabled
EOF
screenshot finish-page
expect_colour lblFinishTitle 008000
memo_text > "$WORK/memo.txt"
source "$(dirname "$0")/new_install_checks.sh"
check_new_install_log "$WORK/memo.txt" C
check_new_install_files C "$WORK/tree"
check_new_install_journal C
check_services_and_entry C

log "Bitir"
temp_dir=$(sed -n 's/^Payload OK: //p' "$WORK/memo.txt")
[[ $temp_dir =~ ^C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}$ ]] || fail "odd extraction folder: $temp_dir"
temp_host=$C/$(printf '%s' "${temp_dir#C:\\}" | tr '\\' '/')
[ -d "$temp_host" ] || fail "the extracted folder is not there during the run: $temp_dir"
drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
expect_no_path "$temp_host"
wait_journal_starts VelmorPay.exe 1
journal_calls | tail -1 | grep -Eq '^"?C:\\VelmorPay\\VelmorPay\.exe"? *\| C:\\VelmorPay$' \
  || fail "Bitir did not start C:\\VelmorPay\\VelmorPay.exe in its folder: $(journal_calls | tail -1)"
