#!/bin/bash
# The installer that ships, the 32-bit VelmorPaySetup.exe, started as a
# shop's 64-bit Windows starts it: in a 64-bit prefix, through Wine's 32-bit
# loader (natively, or under qemu's user emulation where the kernel refuses
# 32-bit programs; then each Windows process takes about a minute to
# start). Packed with a small payload: the window comes up, the welcome and
# settings pages are read back, "Kur!" extracts the payload inside the
# installer's own process (the extracted tree is compared with the packed
# one), then the close request cancels the run and the window closes, taking
# the extracted folder with it. Screenshots of each page are kept in
# $E2E_ARTIFACTS/installer32. The UI driver is the 64-bit one: Wine shows
# it the 32-bit window like any other. Where the kernel runs 32-bit
# programs natively, a silent installation of a payload without an
# uninstaller follows, then the silent removal by the entry's
# QuietUninstallString (the 32-bit uninstaller the installer wrote). Under
# emulation only the pages and the close run (see below), with one line
# saying what was left out.
source "$(dirname "$0")/lib.sh"
wine32=$("$E2E_SOURCE/tests/wine/wine32_ready.sh") || exit 1
echo "$wine32"
SETUP_EXE=$E2E_WIN32_BUILD/src/wizard/VelmorPaySetup.exe
SETUP_WINE=$WINE32
[ -f "$SETUP_EXE" ] || { echo "missing: $SETUP_EXE (build the win32 preset)" >&2; exit 1; }
file -b "$SETUP_EXE" | grep -q '^PE32 executable (GUI) Intel 80386' \
  || { echo "not a 32-bit GUI program: $SETUP_EXE: $(file -b "$SETUP_EXE")" >&2; exit 1; }
e2e_begin installer32
# The bare installer as it is now: the uninstaller the installation writes
# is compared with it, and the build may be redone while the test runs.
cp "$SETUP_EXE" "$WORK/bare-installer.exe"
SETUP_EXE=$WORK/bare-installer.exe
started=$SECONDS
took() { log "$1 after $((SECONDS - started)) s"; }

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320
pack_installer "$WORK/tree" VelmorPaySetup.exe
start_installer VelmorPaySetup.exe

drive <<'EOF_DRIVE'
wait-window 900000
wait btnNext enabled 120000
expect-text frmSetup "VelmorPay Kurulum"
expect-text lblWelcomeTitle "VelmorPay Satis Sistemine\r\nHos Geldiniz!"
expect-text lblWelcomeWarn "ÖNEMLİ: Devam etmeden önce açık VelmorPay uygulamalarını kapatınız. Yedek Almayı Unutmayınız.!"
expect-text lblVersion "v3.2.0"
expect-text btnNext "İleri >"
expect btnBack hidden
EOF_DRIVE
took "welcome page"
screenshot 1-welcome

drive <<'EOF_DRIVE'
click btnNext
wait cbDrive visible 120000
wait btnNext enabled 120000
expect-text lblSettingsTitle "Kurulum Ayarları"
expect-text lblDriveInfo "C:\VelmorPay"
expect-text btnNext "Kur!"
expect chkDemoData checked enabled visible
expect chkDesktopShortcut checked visible
expect chkFirewall checked visible
expect chkRemoteAccess checked visible
expect chkVelmorSync checked visible
EOF_DRIVE
items=$(driver_read items cbDrive)
grep -Eq '^\* C:\\VelmorPay  \([0-9]+ MB bos\)$' <<<"$items" || fail "drive C is not listed and chosen: $items"
took "settings page"
screenshot 2-settings

# Under emulation qemu crashes 32-bit Wine programs that run several
# threads at once, at random: the extraction (its thread and the reader's)
# and the engine's run beside the window are left out there, and the
# window is closed from the settings page, where no run is under way.
if [[ $wine32 != *natively* ]]; then
  log "32-bit installer under emulation: extraction, run and silent installation and removal left out (qemu's user emulation crashes 32-bit Wine programs with several threads at random); pages and close only"
  drive <<'EOF_DRIVE'
close
wait-closed 900000
EOF_DRIVE
  wait_installer_exit 600
  took "closed"
  exit 0
fi

drive <<'EOF_DRIVE'
click btnNext
wait-contains memoLog "Payload OK: " 900000
EOF_DRIVE
took "payload extracted"
screenshot 3-install
temp_dir=$(memo_text | sed -n 's/^Payload OK: //p')
[[ $temp_dir =~ ^C:\\users\\[^\\]+\\Temp\\VelmorPaySetup_[0-9]{14}_[0-9a-f]{16}$ ]] || fail "odd extraction folder: $temp_dir"
temp_host=$C/$(printf '%s' "${temp_dir#C:\\}" | tr '\\' '/')
diff -r "$WORK/tree" "$temp_host" >&2 || fail "the extracted tree differs from the packed one"

# The engine has begun its first step; the close request cancels the run
# after it and closes the window.
drive <<'EOF_DRIVE'
close
answer-box yes "Kurulum devam ediyor! İptal edilsin mi?" 120000
wait-closed 900000
EOF_DRIVE
wait_installer_exit 600
expect_no_path "$temp_host"
took "closed"

mkdir -p "$C/logs"
cp -r "$WORK/tree" "$WORK/tree-bare"
rm "$WORK/tree-bare/Uninstall VelmorPay.exe"
pack_installer "$WORK/tree-bare" VelmorPaySetup.exe --version 3.2.2
drive <<'EOF_DRIVE'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /LOG=C:\logs\install.log"
expect-exit 0 900000
EOF_DRIVE
expect_lines_in_order "$C/logs/install.log" <<'EOF'
Hedef: C:\VelmorPay
Mod: YENİ KURULUM
  Uninstaller EXE OK: C:\VelmorPay\Uninstall VelmorPay.exe
KURULUM BAŞARIYLA TAMAMLANDI
Çıkış kodu: 0
EOF
expect_no_line_matching "$C/logs/install.log" '^!!! '
# The uninstaller is the 32-bit installer itself, without the payload.
expect_same "$SETUP_EXE" "$C/VelmorPay/Uninstall VelmorPay.exe"
[ "$(entry_value DisplayVersion)" = 3.2.2 ] || fail "DisplayVersion is $(entry_value DisplayVersion), not 3.2.2"
quiet=$(entry_value QuietUninstallString)
[ "$quiet" = '"C:\VelmorPay\Uninstall VelmorPay.exe" /VERYSILENT /SUPPRESSMSGBOXES' ] \
  || fail "QuietUninstallString is $quiet"
took "silent installation"

drive <<<"start-process $(driver_word "$quiet")
expect-exit 0 600000"
expect_no_entry
for service in VelmorService ZuvevuVI; do
  if win reg query "HKLM\\System\\CurrentControlSet\\Services\\$service" >/dev/null 2>&1; then
    fail "the service $service is still registered"
  fi
done
expect_no_path "$C/users/Public/Desktop/VelmorPay.lnk"
wait_gone "$C/VelmorPay/Uninstall VelmorPay.exe" 60
[ "$(ls -A "$C/VelmorPay")" = Data ] || fail "more than Data is left in C:\\VelmorPay: $(ls -A "$C/VelmorPay" | tr '\n' ' ')"
took "silent removal"
