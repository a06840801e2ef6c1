#!/bin/bash
# The update edition over an installation on C: with a damaged payload, twice
# in a row (as the full-update and as the file-update edition), then a good
# full update. After each run the installed application is whole (its
# app.asar is the one expected), "Kapat"/"Bitir" start it, and nothing of the
# installer is left in the temporary folder.
source "$(dirname "$0")/lib.sh"
e2e_begin update_retry

for tag in v310 v321; do "$(dirname "$0")/lay_out_tree.sh" "$WORK/$tag" "$tag"; done
installed=$C/VelmorPay
cp -r "$WORK/v310" "$installed"
rm -rf "$installed/Data"
mkdir -p "$installed/Data/zuvevuvi"
printf 'installed\r\n' > "$installed/db-config.json"

# No folder or archive of the installer's in any temporary folder of the
# prefix. Each run's log file stays there on purpose, for the support desk.
expect_clean_temp() {
  local left
  left=$(find "$C/users" -name 'VelmorPaySetup_*' ! -name 'VelmorPaySetup_*.log' 2>/dev/null || true)
  [ -z "$left" ] || fail "left in the temporary folder after $1: $left"
}

# The installation holds the application of TREE (and the previous archive
# as old_app.asar when OLD is given), and no trace of an update under way.
expect_application() {
  local tree=$1 old=${2:-}
  expect_same "$WORK/$tree/resources/app.asar" "$installed/resources/app.asar"
  expect_same "$WORK/$tree/resources/app.asar.unpacked/build/Release/printer.node" \
              "$installed/resources/app.asar.unpacked/build/Release/printer.node"
  expect_same "$WORK/$tree/VelmorPay.exe" "$installed/VelmorPay.exe"
  expect_same "$WORK/$tree/version.txt" "$installed/version.txt"
  if [ -n "$old" ]; then
    expect_same "$WORK/$old/resources/app.asar" "$installed/resources/old_app.asar"
  else
    expect_no_path "$installed/resources/old_app.asar"
  fi
  expect_no_path "$installed/update.journal"
  expect_no_path "$installed/update.backup"
  expect_no_path "$installed/resources/app.asar.new"
  printf 'installed\r\n' | cmp -s - "$installed/db-config.json" || fail "db-config.json was replaced"
}

# Through the question to the run on drive C.
start_update() {
  local exe=$1 question=$2
  start_installer "$exe"
  drive <<EOF
wait-window 60000
click btnNext
wait btnNext enabled 10000
expect-text lblDriveInfo "C:\VelmorPay"
click btnNext
answer-box yes "$question" 10000
wait memoLog visible 10000
EOF
}
full_question="TAM GÜNCELLEME YAPILACAK\r\n\r\nTüm uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?"
file_question="GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?"

# Packs the v321 tree with the ZIP's end record damaged.
pack_damaged() {
  pack_installer "$WORK/v321" "$1"
  damage_zip_end_record "$1"
}

starts=0
for round in "VelmorPayUpdate-3.2.1.exe:$full_question" "VelmorPayDosyaUpdate-3.2.1.exe:$file_question"; do
  exe=${round%%:*}
  log "damaged payload: $exe"
  pack_damaged "$exe"
  start_update "$exe" "${round#*:}"
  drive <<'EOF'
wait btnNext visible 300000
wait btnNext enabled 10000
expect-text btnNext "Kapat"
expect-text lblCurrentStep "HATA: Dosyalar çıkartılamadı"
expect-text lblInstallTitle "Kurulum Başarısız!"
EOF
  memo_text > "$WORK/memo.txt"
  expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Payload çıkartılıyor...
~ ^!!! PAYLOAD HATASI: ZIP arsiv acma basarisiz: .+
EOF
  # Nothing was moved before the run: the application is whole.
  expect_application v310
  drive <<'EOF'
click btnNext
wait-closed 30000
EOF
  wait_installer_exit 60
  starts=$((starts + 1))
  wait_journal_starts VelmorPay.exe "$starts"
  expect_clean_temp "the damaged payload of $exe"
done

log "good full update"
pack_installer "$WORK/v321" VelmorPayUpdate-3.2.1.exe
start_update VelmorPayUpdate-3.2.1.exe "$full_question"
drive <<'EOF'
wait-contains memoLog "TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI" 300000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text btnNext "Bitir"
expect-text lblFinishTitle "Tam Güncelleme Başarılı!"
EOF
memo_text > "$WORK/memo.txt"
expect_no_line_matching "$WORK/memo.txt" 'GERİ ALMA|^!!! '
expect_application v321 v310
extracted=$(sed -n 's/^Payload OK: C:\\//p' "$WORK/memo.txt" | tr '\\' /)
[ -n "$extracted" ] && [ -d "$C/$extracted" ] || fail "no extracted folder while the window is open: $extracted"
drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
wait_journal_starts VelmorPay.exe $((starts + 1))
expect_no_path "$C/$extracted"
expect_clean_temp "the good update"
log "passed"
