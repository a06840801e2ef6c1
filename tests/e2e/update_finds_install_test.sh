#!/bin/bash
# The update edition run silently without /DIR= on a machine with a second
# fixed drive D:, which comes before C: in the installer's choice of a
# default drive: with nothing installed it refuses (1603) and makes
# nothing; over an installation on C: it updates that one (the folder the
# uninstall entry names) and makes no D:\VelmorPay.
source "$(dirname "$0")/lib.sh"
e2e_begin update_finds_install
started=$SECONDS

mkdir -p "$WORK/d" "$C/logs"
ln -s "$WORK/d" "$WINEPREFIX/dosdevices/d:"
restart_wine
drives=$(driver_read drives)
grep -Fxq 'D:\ 3' <<<"$drives" || fail "Wine does not report D: as a fixed drive"
for tag in v322 v323; do "$(dirname "$0")/lay_out_tree.sh" "$WORK/$tag" "$tag"; done
pack_installer "$WORK/v322" VelmorPaySetup.exe --version 3.2.2
pack_installer "$WORK/v323" VelmorPayUpdate-3.2.3.exe

log "the update edition where nothing is installed"
drive <<'EOF'
start-process "C:\dist\VelmorPayUpdate-3.2.3.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\logs\update-refused.log"
expect-exit 1603 300000
EOF
expect_lines_in_order "$C/logs/update-refused.log" <<'EOF'
!!! HATA: Bu klasörde kurulu VelmorPay bulunamadı, güncelleme yapılmadı: D:\VelmorPay Güncelleme kurulu bir VelmorPay gerektirir; önce VelmorPaySetup.exe ile kurun.
Çıkış kodu: 1603
EOF
expect_no_line_matching "$C/logs/update-refused.log" 'BAŞARIYLA TAMAMLANDI'
expect_no_path "$WORK/d/VelmorPay"
expect_no_path "$C/VelmorPay"
expect_no_entry
expect_no_path "$C/velmor-journal.log"
left=$(find "$C"/users/*/Temp -maxdepth 1 -type d -name 'VelmorPaySetup_*')
[ -z "$left" ] || fail "temporary folders left: $left"
log "refused after $((SECONDS - started)) s"

log "installation on C:"
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /DIR=C:\VelmorPay /LOG=C:\logs\install.log"
expect-exit 0 900000
EOF
[ "$(entry_value InstallLocation)" = 'C:\VelmorPay' ] || fail "the entry names $(entry_value InstallLocation)"
expect_no_path "$WORK/d/VelmorPay"
log "installed after $((SECONDS - started)) s"

log "the update edition without /DIR="
drive <<'EOF'
start-process "C:\dist\VelmorPayUpdate-3.2.3.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\logs\update.log"
expect-exit 0 900000
EOF
expect_lines_in_order "$C/logs/update.log" <<'EOF'
Hedef: C:\VelmorPay
Mod: TAM GÜNCELLEME
[TAM GÜNCELLEME] Program Ekle/Kaldır sürümü: 3.2.3
TAM GÜNCELLEME BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
expect_same "$WORK/v323/resources/app.asar" "$C/VelmorPay/resources/app.asar"
expect_same "$WORK/v322/resources/app.asar" "$C/VelmorPay/resources/old_app.asar"
[ "$(entry_value DisplayVersion)" = 3.2.3 ] || fail "DisplayVersion is $(entry_value DisplayVersion), not 3.2.3"
expect_no_path "$WORK/d/VelmorPay"
log "updated after $((SECONDS - started)) s"
