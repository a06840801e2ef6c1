#!/bin/bash
# Runs that do not end well, one after another in one prefix: an installer
# without a payload, one with a damaged payload, a run cancelled by closing
# the window (first No, then Yes), a window closed during the extraction,
# a run that fails at the database service's step, and an update whose
# payload lacks the application archive. Each ends on its failure screen or
# closes, and installs nothing beyond the point where it stopped.
source "$(dirname "$0")/lib.sh"
e2e_begin failures

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320

# Clicks through to the run on drive C.
start_run() {
  start_installer "$1"
  drive <<'EOF'
wait-window 60000
click btnNext
wait btnNext enabled 10000
expect-text lblDriveInfo "C:\VelmorPay"
click btnNext
wait memoLog visible 10000
EOF
}

# The failure screen: the install page stays, "Kapat" is the only button,
# the step and the title are red.
expect_failure_screen() {
  local step=$1 title=$2
  drive <<EOF
wait btnNext visible 300000
wait btnNext enabled 10000
wait pbProgress hidden 10000
expect-text btnNext "Kapat"
expect btnCancel hidden
expect btnBack hidden
expect tsInstall visible
expect tsFinish hidden
expect-text lblCurrentStep "$step"
expect-text lblInstallTitle "$title"
EOF
  expect_colour lblCurrentStep FF0000
  expect_colour lblInstallTitle FF0000
}

close_with_kapat() {
  drive <<'EOF'
click btnNext
wait-closed 30000
EOF
  wait_installer_exit 60
}

log "no payload"
cp "$SETUP_EXE" "$C/dist/VelmorPaySetup.exe"
start_run VelmorPaySetup.exe
expect_failure_screen "HATA: Kurulum paketi bozuk" "Kurulum Basarisiz!"
memo_text > "$WORK/memo.txt"
printf '%s\n' "Payload çıkartılıyor..." "Kurulum dosyasi imzasiz (Authenticode imzasi yok)" \
  "!!! HATA: Kurulum paketi bozuk veya eksik." \
  "Lutfen kurulum dosyasini yeniden indirin." | cmp -s - "$WORK/memo.txt" \
  || { cat "$WORK/memo.txt" >&2; fail "the log of a missing payload differs"; }
close_with_kapat
expect_no_path "$C/VelmorPay"

log "damaged payload"
pack_installer "$WORK/tree" VelmorPaySetup.exe
damage_zip_end_record VelmorPaySetup.exe
start_run VelmorPaySetup.exe
expect_failure_screen "HATA: Dosyalar çıkartılamadı" "Kurulum Başarısız!"
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Payload çıkartılıyor...
Kurulum dosyasi imzasiz (Authenticode imzasi yok)
~ ^!!! PAYLOAD HATASI: ZIP arsiv acma basarisiz: .+
EOF
[ "$(wc -l < "$WORK/memo.txt")" = 3 ] || fail "the damaged payload's log goes on: $(cat "$WORK/memo.txt")"
close_with_kapat
expect_no_path "$C/VelmorPay"

# A till where a supervisor keeps a node.exe and a VelmorServer.exe
# running (it starts each again the moment it ends), and where one more
# copy of each runs that the installer cannot end (a protected process,
# staged under Wine as a suspended one that Wine's taskkill does not find).
# The step that stops the processes then waits its whole bounds for them to
# go: 1 s after stopping the sync service, 3 s after the taskkill runs, 2 s
# after the last one; long enough to answer the question below twice before
# the check that follows that step. The supervisor and its programs are
# ended after the runs cancelled that way.
mkdir -p "$C/planted"
for name in node.exe VelmorServer.exe; do
  cp "$E2E_WIN_BUILD/tests/e2e/e2e-app-standin.exe" "$C/planted/$name"
done
cp "$E2E_WIN_BUILD/tests/e2e/e2e-watchdog-standin.exe" "$C/planted/supervisor.exe"
(cd "$C/planted" && exec "$WINE" 'C:\planted\supervisor.exe' \
   'C:\planted\node.exe' 'C:\planted\VelmorServer.exe' >/dev/null 2>&1) &
for name in node.exe VelmorServer.exe; do
  wait_journal_starts "$name" 1
done

log "signed installer changed after signing"
pack_installer "$WORK/tree" packed.exe
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=VelmorPay Test Signer" \
  -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>/dev/null || fail "openssl could not make a certificate"
rm -f "$C/dist/VelmorPaySetup.exe"
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n VelmorPay \
  -in "$C/dist/packed.exe" -out "$C/dist/VelmorPaySetup.exe" >/dev/null || fail "osslsigncode failed"
# As signed, the installer goes on: the test certificate is sound but not
# trusted here.
start_run VelmorPaySetup.exe
seen=$(drive <<'EOF'
wait-contains memoLog "Payload OK: " 300000
text memoLog
close
answer-box yes "Kurulum devam ediyor! İptal edilsin mi?" 120000
wait-closed 120000
EOF
)
wait_installer_exit 60
tr -d '\r' <<<"$seen" |
  grep -Eq '^Kurulum dosyasinin imzasi (dogrulandi|bu bilgisayarda dogrulanamadi \(0x[0-9A-F]{8}\), devam ediliyor)$' ||
  fail "the signed installer's log does not say what its signature is: $seen"
# One byte of the payload, inside what the signature covers, changes.
size=$(stat -c %s "$C/dist/VelmorPaySetup.exe")
printf 'X' | dd of="$C/dist/VelmorPaySetup.exe" bs=1 seek=$((size / 2)) conv=notrunc status=none
start_run VelmorPaySetup.exe
expect_failure_screen "HATA: Dosyalar çıkartılamadı" "Kurulum Başarısız!"
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Payload çıkartılıyor...
~ ^!!! PAYLOAD HATASI: Kurulum dosyasinin imzasi bozuk, dosya imzalandiktan sonra degistirilmis \(0x[0-9A-F]{8}\)\. Lutfen kurulum dosyasini yeniden indirin\.$
EOF
close_with_kapat
expect_no_path "$C/VelmorPay"

log "closing the window during the run"
pack_installer "$WORK/tree" VelmorPaySetup.exe
start_run VelmorPaySetup.exe
seen=$(drive <<EOF
wait-contains memoLog $(driver_word "$H_STOP_PROCESSES") 120000
text memoLog
close
answer-box no "Kurulum devam ediyor! İptal edilsin mi?" 10000
expect frmSetup visible
expect-text lblCurrentStep "İşlemler durduruluyor..."
close
answer-box yes "Kurulum devam ediyor! İptal edilsin mi?" 10000
wait-text lblCurrentStep "İptal ediliyor, lütfen bekleyin..." 5000
expect btnCancel disabled
wait-closed 120000
EOF
)
wait_installer_exit 60
# The check after the stopping step ended the run: the copying step never
# copied a file.
expect_no_path "$C/VelmorPay"
temp_dir=$(tr -d '\r' <<<"$seen" | sed -n 's/^Payload OK: C:\\//p' | tr '\\' /)
[ -n "$temp_dir" ] || fail "no extracted folder in the log: $seen"
expect_no_path "$C/$temp_dir"

# The stopping step ended both programs at every run and the supervisor
# started them again.
[ "$(journal_starts VelmorServer.exe)" -gt 2 ] ||
  fail "the supervisor did not start VelmorServer.exe again: $(journal_starts VelmorServer.exe) starts"
win taskkill /F /IM supervisor.exe >/dev/null 2>&1 || true
win taskkill /F /IM node.exe >/dev/null 2>&1 || true
win taskkill /F /IM VelmorServer.exe >/dev/null 2>&1 || true

log "closing the window during the extraction"
# Thousands of small files keep the extraction busy for some seconds.
"$(dirname "$0")/lay_out_tree.sh" "$WORK/many" v320 3 12000
pack_installer "$WORK/many" VelmorPaySetup.exe
start_run VelmorPaySetup.exe
drive <<'EOF'
wait-contains memoLog "Payload çıkartılıyor..." 60000
stopwatch extraction-start
close
answer-box yes "Kurulum devam ediyor! İptal edilsin mi?" 10000
wait-closed 300000
stopwatch closed-after
EOF
wait_installer_exit 60
expect_no_path "$C/VelmorPay"
# The run ended at the extraction: the answer, no engine run, exit code
# 1602. (Whether the window still shows "İptal ediliyor..." when looked at
# depends on how far the extraction had come by then: the wizard's own
# tests check that text.)
run_log=$(ls -t "$C"/users/*/Temp/VelmorPaySetup_*.log | head -n 1)
expect_lines_in_order "$run_log" <<'EOF'
Payload çıkartılıyor...
  Soru: Kurulum devam ediyor! İptal edilsin mi? -> Evet
Çıkış kodu: 1602
EOF
expect_no_line_matching "$run_log" "^(Payload OK|$(ere_literal "$H_STOP_PROCESSES"))"

log "a run that fails at the database service's step"
rm "$WORK/tree/mariadb/bin/mariadbd.exe"
pack_installer "$WORK/tree" VelmorPaySetup.exe
start_run VelmorPaySetup.exe
expect_failure_screen 'HATA: mariadbd.exe bulunamadı: C:\VelmorPay\mariadb\bin\mariadbd.exe' "Kurulum Basarısız!"
memo_text > "$WORK/memo.txt"
tail -n 3 "$WORK/memo.txt" | cmp -s - <(printf '%s\n' "$H_INSTALL_DB_SERVICE" "" \
  '!!! HATA: mariadbd.exe bulunamadı: C:\VelmorPay\mariadb\bin\mariadbd.exe') \
  || { tail -n 5 "$WORK/memo.txt" >&2; fail "the log does not end with the database service's failure"; }
expect_file "$C/VelmorPay/mariadb/my.ini"
if win reg query 'HKLM\System\CurrentControlSet\Services\ZuvevuVI' >/dev/null 2>&1; then
  fail "the database service was registered"
fi
# "Kapat" starts the installed application too.
close_with_kapat
wait_journal_starts VelmorPay.exe 1

log "an update whose payload lacks resources\\app.asar"
# An update goes over a finished installation only (the new installation
# cut short above is made anew, never updated): one takes its place.
win taskkill /F /IM VelmorPay.exe >/dev/null 2>&1 || true
rm -rf "$C/VelmorPay"
"$(dirname "$0")/lay_out_tree.sh" "$C/VelmorPay" v320
rm -rf "$C/VelmorPay/Data"
mkdir -p "$C/VelmorPay/Data/zuvevuvi"
printf 'installed\r\n' > "$C/VelmorPay/db-config.json"
rm "$WORK/tree/resources/app.asar"
pack_installer "$WORK/tree" VelmorPayDosyaUpdate-3.2.1.exe
start_installer VelmorPayDosyaUpdate-3.2.1.exe
drive <<'EOF'
wait-window 60000
click btnNext
wait btnNext enabled 10000
click btnNext
answer-box yes "GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?" 10000
wait memoLog visible 10000
EOF
expect_failure_screen "HATA: Güncelleme dosyaları eksik" "Güncelleme Başarısız!"
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Payload çıkartılıyor...
~ ^!!! HATA: C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}\\resources\\app\.asar bulunamadı$
EOF
# The installed archive is either back in place or kept beside it; it is
# not lost.
[ -f "$C/VelmorPay/resources/app.asar" ] || [ -f "$C/VelmorPay/resources/old_app.asar" ] \
  || fail "the installed app.asar is gone"
close_with_kapat
wait_journal_starts VelmorPay.exe 2
