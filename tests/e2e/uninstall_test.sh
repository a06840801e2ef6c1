#!/bin/bash
# The life of an installation in one prefix, as fleet tools and people end
# it: a silent installation of a payload that ships no uninstaller (the
# installer writes its own, and the entry's QuietUninstallString names it);
# that command line run as a fleet tool runs it: services, shortcuts, entry
# and program files gone, the data kept, the uninstaller's own file gone
# shortly after it ended; a new installation over the kept data that finds
# its tables and does not initialise the data folder again; the uninstaller
# through its window with the data deleted too, after which nothing of the
# folder is left; and /UNINSTALL where nothing is installed (1605).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/new_install_checks.sh"
e2e_begin uninstall
# The bare installer as it is now: the uninstaller the installation writes
# is compared with it, and the build may be redone while the test runs.
cp "$SETUP_EXE" "$WORK/bare-installer.exe"
SETUP_EXE=$WORK/bare-installer.exe
started=$SECONDS
phase_started=$SECONDS
phase_done() {
  log "$1 took $((SECONDS - phase_started)) s ($((SECONDS - started)) s in all)"
  phase_started=$SECONDS
}

installed=$C/VelmorPay
desktop=$C/users/Public/Desktop
mkdir -p "$C/logs"
"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v322
rm "$WORK/tree/Uninstall VelmorPay.exe"
pack_installer "$WORK/tree" VelmorPaySetup.exe --version 3.2.2
quiet='"C:\VelmorPay\Uninstall VelmorPay.exe" /VERYSILENT /SUPPRESSMSGBOXES'

# The log files of the default place (%TEMP%): the one a run made
# (NEW_LOG) is the one not there before it.
temp_logs() { ls "$C"/users/*/Temp/VelmorPaySetup_*.log 2>/dev/null || true; }
note_temp_logs() { temp_logs > "$WORK/logs-before"; }
find_new_log() {
  NEW_LOG=$(temp_logs | grep -vxFf "$WORK/logs-before" || true)
  [ -n "$NEW_LOG" ] && [ "$(wc -l <<<"$NEW_LOG")" = 1 ] || fail "not one new log file in %TEMP%: $NEW_LOG"
}

# The service is not registered (and so not running).
expect_no_service() {
  if win reg query "HKLM\\System\\CurrentControlSet\\Services\\$1" >/dev/null 2>&1; then
    fail "the service $1 is still registered"
  fi
  if win sc query "$1" >/dev/null 2>&1; then fail "sc query still finds $1"; fi
}

# Waits up to SECONDS until no process of the image name runs.
wait_not_running() {
  local i
  for i in $(seq "$2"); do
    win "$DRIVER_EXE" expect-running "$1" 0 >/dev/null 2>&1 && return 0
    sleep 1
  done
  fail "$1 still runs after $2 s"
}

log "silent installation of a payload without an uninstaller"
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\logs\install.log"
expect-exit 0 900000
EOF
expect_lines_in_order "$C/logs/install.log" <<'EOF'
Hedef: C:\VelmorPay
Mod: YENİ KURULUM
{H_UNINSTALL_ENTRY}
  Uninstaller EXE OK: C:\VelmorPay\Uninstall VelmorPay.exe
KURULUM BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
# The installer's own program without the payload: the bare installer.
expect_same "$SETUP_EXE" "$installed/Uninstall VelmorPay.exe"
[ "$(entry_value DisplayVersion)" = 3.2.2 ] || fail "DisplayVersion is $(entry_value DisplayVersion), not the payload's 3.2.2"
[ "$(entry_value QuietUninstallString)" = "$quiet" ] \
  || fail "QuietUninstallString is $(entry_value QuietUninstallString)"
expect_service ZuvevuVI "\"C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --defaults-file=\"C:\\VelmorPay\\mariadb\\my.ini\" ZuvevuVI"
expect_service VelmorService "\"C:\\VelmorPay\\VelmorServis\\VelmorServer.exe\" /service"
expect_file "$desktop/VelmorPay.lnk"
expect_file "$desktop/Baskio.lnk"
[ "$(journal_starts mariadb-install-db.exe)" = 1 ] || fail "the data folder was not initialised once"
# The database server makes the database's folder when the installer
# creates the database; its stand-in does not, so the test puts a table in.
mkdir -p "$installed/Data/zuvevuvi"
printf 'satislar tablosu\r\n' > "$installed/Data/zuvevuvi/satislar.ibd"
cp "$installed/Data/zuvevuvi/satislar.ibd" "$WORK/table"
phase_done "installation"

log "the entry's QuietUninstallString, run as a fleet tool runs it"
command_line=$(entry_value QuietUninstallString)
note_temp_logs
drive <<<"start-process $(driver_word "$command_line")
expect-exit 0 600000"
find_new_log
uninstall_log=$NEW_LOG
# Wine's netsh keeps no firewall rules: the log shows both asked away.
expect_lines_in_order "$uninstall_log" <<'EOF'
~ ^VelmorPay Kurulum Günlüğü \| .* \| Dosya: Uninstall VelmorPay\.exe \| .* \| Anahtarlar: /VERYSILENT /SUPPRESSMSGBOXES$
Hedef: C:\VelmorPay
Mod: KALDIRMA
[KALDIRMA] Uygulama ve servisler durduruluyor...
  OK
[KALDIRMA] Servisler kaldırılıyor...
  VelmorService durduruldu ve kaldırıldı
  ZuvevuVI durduruldu ve kaldırıldı
  OK
[KALDIRMA] Güvenlik duvarı kuralları siliniyor...
  > netsh advfirewall firewall delete rule name="ZuvevuVI"
  > netsh advfirewall firewall delete rule name="VelmorSync"
  OK
[KALDIRMA] Kısayollar siliniyor...
  Desktop yolu: C:\users\Public\Desktop
  VelmorPay.lnk silindi
  Baskio.lnk silindi
  OK
[KALDIRMA] Dosyalar siliniyor...
  Veriler korundu: C:\VelmorPay\Data
  Kaldırma programı kapanınca silinecek: C:\VelmorPay\Uninstall VelmorPay.exe
  OK
[KALDIRMA] Program Ekle/Kaldır kaydı siliniyor...
  OK
EOF
tail -n 3 "$uninstall_log" | tr -d '\r' | cmp -s - <(printf '%s\n' "KALDIRMA BAŞARIYLA TAMAMLANDI" \
  "========================================" "Çıkış kodu: 0") \
  || { tail -n 5 "$uninstall_log" >&2; fail "the uninstall log does not end with its closing banner and exit code 0"; }
expect_no_line_matching "$uninstall_log" '^!!! |^  ! '
expect_no_service VelmorService
expect_no_service ZuvevuVI
# A stopped service's program may take a moment to end after it said so.
wait_not_running mariadbd.exe 10
wait_not_running VelmorServer.exe 10
expect_no_path "$desktop/VelmorPay.lnk"
expect_no_path "$desktop/Baskio.lnk"
expect_no_entry
wait_gone "$installed/Uninstall VelmorPay.exe" 60
[ "$(ls -A "$installed")" = Data ] || fail "more than Data is left in C:\\VelmorPay: $(ls -A "$installed" | tr '\n' ' ')"
expect_same "$WORK/table" "$installed/Data/zuvevuvi/satislar.ibd"
[ -d "$installed/Data/mysql" ] || fail "the server's system tables were not kept"
wait_not_running "Uninstall VelmorPay.exe" 60
phase_done "quiet uninstallation"

log "a new installation over the kept data"
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\logs\again.log"
expect-exit 0 900000
EOF
expect_lines_in_order "$C/logs/again.log" <<'EOF'
Hedef: C:\VelmorPay
Mod: YENİ KURULUM
========================================

Önceki kurulumun veritabanı korunuyor: C:\VelmorPay\Data
{H_STOP_PROCESSES}
{H_INIT_DATABASE}
  Data\mysql mevcut - atlaniyor
{H_INSTALL_DB_SERVICE}
{H_UNINSTALL_ENTRY}
  Uninstaller EXE OK: C:\VelmorPay\Uninstall VelmorPay.exe
KURULUM BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
expect_no_line_matching "$C/logs/again.log" '^!!! '
[ "$(journal_starts mariadb-install-db.exe)" = 1 ] || fail "the kept data folder was initialised again"
expect_same "$WORK/table" "$installed/Data/zuvevuvi/satislar.ibd"
[ "$(entry_value QuietUninstallString)" = "$quiet" ] || fail "the entry is not back"
[ "$(entry_value DisplayVersion)" = 3.2.2 ] || fail "the entry's DisplayVersion is not 3.2.2"
expect_same "$SETUP_EXE" "$installed/Uninstall VelmorPay.exe"
expect_service ZuvevuVI "\"C:\\VelmorPay\\mariadb\\bin\\mariadbd.exe\" --defaults-file=\"C:\\VelmorPay\\mariadb\\my.ini\" ZuvevuVI"
# The copy that deleted the earlier uninstaller is gone with the other
# temporary folders.
left=$(find "$C"/users/*/Temp -maxdepth 1 -type d -name 'VelmorPaySetup_*')
[ -z "$left" ] || fail "temporary folders left: $left"
phase_done "new installation over the kept data"

log "the uninstaller's window, the data deleted too"
(cd "$C" && exec "$WINE" 'C:\VelmorPay\Uninstall VelmorPay.exe') >"$WORK/installer.out" 2>&1 &
INSTALLER_PID=$!
drive <<'EOF'
wait-window 60000
wait btnNext enabled 30000
expect-text frmSetup "VelmorPay Kaldırma"
expect-text lblWelcomeTitle "VelmorPay Kaldırılsın mı?"
expect chkRemoveData visible enabled unchecked
expect-text chkRemoveData "Veritabanını ve tüm satış verilerini de sil"
expect-text btnNext "Kaldır"
click chkRemoveData
wait chkRemoveData checked 5000
click btnNext
answer-box yes "VelmorPay C:\VelmorPay klasöründen kaldırılsın mı?\r\n\r\nVeritabanı ve tüm satış verileri de SİLİNECEK!" 10000
wait-contains memoLog "KALDIRMA BAŞARIYLA TAMAMLANDI" 300000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text btnNext "Bitir"
expect-text lblInstallTitle "Kaldırma Tamamlandı!"
expect-text lblFinishTitle "VelmorPay Kaldırıldı!"
expect-text lblFinishDesc "VelmorPay bilgisayarınızdan kaldırıldı.\r\n\r\nKlasör: C:\VelmorPay\r\n\r\nVeritabanı ve tüm veriler silindi."
expect chkRunApp hidden
EOF
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF'
Hedef: C:\VelmorPay
Mod: KALDIRMA (veriler de silinecek)
[KALDIRMA] Servisler kaldırılıyor...
  VelmorService durduruldu ve kaldırıldı
  ZuvevuVI durduruldu ve kaldırıldı
[KALDIRMA] Dosyalar siliniyor...
  Kaldırma programı kapanınca silinecek: C:\VelmorPay\Uninstall VelmorPay.exe
  OK
KALDIRMA BAŞARIYLA TAMAMLANDI
EOF
expect_no_line_matching "$WORK/memo.txt" '^!!! |^  ! |Veriler korundu'
drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
wait "$INSTALLER_PID" || fail "the uninstaller ended with exit code $?"
wait_gone "$installed" 60
expect_no_entry
expect_no_service ZuvevuVI
wait_not_running "Uninstall VelmorPay.exe" 60
phase_done "uninstallation through the window"

log "/UNINSTALL where nothing is installed"
note_temp_logs
drive <<'EOF'
start-process "C:\dist\VelmorPaySetup.exe /UNINSTALL /VERYSILENT"
expect-exit 1605 60000
EOF
find_new_log
nothing_log=$NEW_LOG
tr -d '\r' < "$nothing_log" | tail -n +2 | cmp -s - <(printf '%s\n' \
  "!!! HATA: Kaldırılacak VelmorPay kurulumu bulunamadı. Program Ekle/Kaldır kaydı yok; VelmorPay daha önce kaldırılmış olabilir." \
  "Çıkış kodu: 1605") || { cat "$nothing_log" >&2; fail "the log of the uninstallation without an installation differs"; }
expect_no_path "$installed"
phase_done "/UNINSTALL without an installation"
