#!/bin/bash
# An older update over a newer installation, under Wine with the real
# installer: the full update and the file update of 3.2.2 over an
# installation whose uninstall entry names 3.10.0 end with their message
# and 1603 and change nothing; /ALLOWDOWNGRADE lets the file update run and
# the entry then names 3.2.2. Then the database password from a file: one
# that others may read is refused, one for its owner alone is read and
# never shown. (Wine keeps no access lists of its own and reads a file's
# mode bits as one: the checks themselves are tested on the fake platform;
# here that the calls work.)
source "$(dirname "$0")/lib.sh"
e2e_begin downgrade_refused
mkdir -p "$C/logs"

for tag in v3100 v322; do "$(dirname "$0")/lay_out_tree.sh" "$WORK/$tag" "$tag"; done
installed=$C/VelmorPay
cp -r "$WORK/v3100" "$installed"
rm -rf "$installed/Data"
mkdir -p "$installed/Data/zuvevuvi"
win reg add "$ENTRY_KEY" /v DisplayVersion /t REG_SZ /d 3.10.0 /reg:32 /f >/dev/null 2>&1 ||
  fail "cannot write the uninstall entry"
win reg add "$ENTRY_KEY" /v InstallLocation /t REG_SZ /d 'C:\VelmorPay' /reg:32 /f >/dev/null 2>&1 ||
  fail "cannot write the uninstall entry"
pack_installer "$WORK/v322" VelmorPayUpdate-3.2.2.exe --version 3.2.2
pack_installer "$WORK/v322" VelmorPayDosyaUpdate-3.2.2.exe --version 3.2.2
refusal='!!! HATA: Kurulu sürüm (3.10.0) bu paketin sürümünden (3.2.2) daha yeni; eski sürüme dönülmedi, hiçbir şey değiştirilmedi. Bilerek eski sürüme dönmek için kurulumu /ALLOWDOWNGRADE anahtarıyla çalıştırın.'

for exe in VelmorPayUpdate-3.2.2.exe VelmorPayDosyaUpdate-3.2.2.exe; do
  log "$exe over 3.10.0"
  drive <<EOF
start-process "C:\\dist\\$exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\\logs\\$exe.log"
expect-exit 1603 300000
EOF
  expect_lines_in_order "$C/logs/$exe.log" <<EOF
$refusal
Çıkış kodu: 1603
EOF
  expect_no_line_matching "$C/logs/$exe.log" 'BAŞARIYLA TAMAMLANDI|taskkill|net stop'
  expect_same "$WORK/v3100/resources/app.asar" "$installed/resources/app.asar"
  expect_same "$WORK/v3100/VelmorPay.exe" "$installed/VelmorPay.exe"
  expect_no_path "$installed/resources/old_app.asar"
  expect_no_path "$installed/update.journal"
  expect_no_path "$installed/update.backup"
  [ "$(entry_value DisplayVersion)" = 3.10.0 ] || fail "DisplayVersion is $(entry_value DisplayVersion)"
done

log "the password file"
mkdir -p "$C/Kurulum"
printf 'Zincir.2026\r\n' > "$C/Kurulum/sifre.txt"
chmod 0644 "$C/Kurulum/sifre.txt"
drive <<'EOF'
start-process "C:\dist\VelmorPayDosyaUpdate-3.2.2.exe /VERYSILENT /SUPPRESSMSGBOXES /ALLOWDOWNGRADE /DBPASSWORDFILE=C:\Kurulum\sifre.txt /LOG=C:\logs\password-refused.log"
expect-exit 1603 300000
EOF
expect_lines_in_order "$C/logs/password-refused.log" <<'EOF'
!!! HATA: Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da değiştirebiliyor, güvenlik nedeniyle kullanılmadı: C:\Kurulum\sifre.txt (dosyaya yalnızca Administrators ve SYSTEM erişebilmeli)
Çıkış kodu: 1603
EOF
expect_same "$WORK/v3100/resources/app.asar" "$installed/resources/app.asar"
chmod 0600 "$C/Kurulum/sifre.txt"

log "the file update with /ALLOWDOWNGRADE and the password file"
drive <<'EOF'
start-process "C:\dist\VelmorPayDosyaUpdate-3.2.2.exe /VERYSILENT /SUPPRESSMSGBOXES /ALLOWDOWNGRADE /DBPASSWORDFILE=C:\Kurulum\sifre.txt /LOG=C:\logs\allowed.log"
expect-exit 0 300000
EOF
expect_lines_in_order "$C/logs/allowed.log" <<'EOF'
Veritabanı şifresi dosyadan alındı: C:\Kurulum\sifre.txt
  ! UYARI: /ALLOWDOWNGRADE verildi, sürüm denetimi atlandı: kurulu 3.10.0, paket 3.2.2
[DOSYA GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.2
DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
expect_no_line_matching "$C/logs/allowed.log" 'Zincir'
expect_same "$WORK/v322/resources/app.asar" "$installed/resources/app.asar"
[ "$(entry_value DisplayVersion)" = 3.2.2 ] || fail "DisplayVersion is $(entry_value DisplayVersion), not 3.2.2"
log "done"
