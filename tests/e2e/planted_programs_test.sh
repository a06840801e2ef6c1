#!/bin/bash
# Programs and libraries planted where Windows would look first must never
# run: a cmd.exe and libraries beside the installer (a Downloads folder,
# where anybody's files may lie), and a net.exe in the installation folder,
# which other users may be able to write to. The run's own commands still
# work: the installation ends successfully with both services running, and
# "Bitir" starts the application.
source "$(dirname "$0")/lib.sh"
e2e_begin planted_programs

program=$E2E_WIN_BUILD/tests/e2e/e2e-planted-program.exe
library=$E2E_WIN_BUILD/tests/e2e/e2e-planted-library.dll
[ -f "$program" ] && [ -f "$library" ] || fail "build the target e2e_windows_programs"

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320
pack_installer "$WORK/tree" VelmorPaySetup.exe

# Beside the installer: its command interpreter, libraries that Windows
# (or a control, the shell or COM) may ask for by their bare names, and
# those the installer itself loads from the system folder (the signature
# check's, the restart manager's).
cp "$program" "$C/dist/cmd.exe"
planted_libraries=(version.dll uxtheme.dll dwmapi.dll cryptbase.dll propsys.dll profapi.dll
                   wtsapi32.dll userenv.dll netapi32.dll rstrtmgr.dll wintrust.dll)
for name in "${planted_libraries[@]}"; do cp "$library" "$C/dist/$name"; done

# In the installation folder, the current folder of the commands of steps
# 1, 7 and 12: net.exe. The installer runs the system folder's net.exe by
# its full path, so the planted one never runs.
mkdir -p "$C/VelmorPay"
cp "$program" "$C/VelmorPay/net.exe"

start_installer VelmorPaySetup.exe
log "the run"
drive <<'EOF2'
wait-window 60000
click btnNext
wait cbDrive visible 10000
wait btnNext enabled 10000
click btnNext
wait-contains memoLog "Payload çıkartılıyor..." 60000
wait-contains memoLog "KURULUM BAŞARIYLA TAMAMLANDI" 600000
wait btnNext visible 30000
wait btnNext enabled 10000
expect-text btnNext "Bitir"
EOF2
memo_text > "$WORK/memo.txt"
expect_lines_in_order "$WORK/memo.txt" <<'EOF2'
{H_INSTALL_DB_SERVICE}
  > net start ZuvevuVI
  > sc query ZuvevuVI
  OK - ZuvevuVI çalışıyor
{H_SYNC_SERVICE}
  > net start VelmorService
  > sc query VelmorService
  OK - VelmorSync çalışıyor, Port 3001
KURULUM BAŞARIYLA TAMAMLANDI
EOF2
expect_no_line_matching "$WORK/memo.txt" '^  ! UYARI'

log "Bitir"
drive <<'EOF2'
click btnNext
wait-closed 30000
EOF2
wait_installer_exit 60
wait_journal_starts VelmorPay.exe 1

# Nothing planted ran or was loaded.
expect_no_path "$C/dist/cmd.exe.ran"
# (The loader may name a library as the import spells it: RstrtMgr.DLL.)
ran=$(cd "$C/dist" && ls | grep -i '\.ran$' || true)
[ -z "$ran" ] || fail "planted files ran: $ran"
expect_no_path "$C/VelmorPay/net.exe.ran"
