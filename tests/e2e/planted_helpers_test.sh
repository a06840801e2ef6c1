#!/bin/bash
# Libraries and a 7za.exe planted beside the installer (a Downloads folder,
# a USB stick) never run inside it. RstrtMgr.dll, WINTRUST.dll and
# UxTheme.dll are no known system libraries: were they imports of the
# installer, Windows would load a copy beside it before the installer's
# first line runs, even for /?. They are loaded from the system folder
# when used: the help, and a 7z-payload run that checks the signature,
# leave them untouched. The 7z payload's 7za.exe lies where a user can
# change it: the run refuses it and ends with its message and 1603.
# (Wine keeps no access lists: that only administrators may change a
# folder is shown on the fake platform; here, that the refusal holds.)
source "$(dirname "$0")/lib.sh"
e2e_begin planted_helpers

program=$E2E_WIN_BUILD/tests/e2e/e2e-planted-program.exe
library=$E2E_WIN_BUILD/tests/e2e/e2e-planted-library.dll
[ -f "$program" ] && [ -f "$library" ] || fail "build the target e2e_windows_programs"
command -v 7z >/dev/null || fail "7z (Debian's p7zip-full) is missing"
logs=$C/logs
mkdir -p "$logs"

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320
(cd "$WORK/tree" && 7z a "$WORK/payload.7z" . >/dev/null) || fail "7z could not pack the tree"
"$E2E_PACK" build --stub "$SETUP_EXE" --archive "$WORK/payload.7z" -o "$C/dist/VelmorPaySetup.exe" \
  >/dev/null || fail "velmor-pack could not build the 7z installer"

planted_libraries=(RstrtMgr.dll WINTRUST.dll UxTheme.dll)
for name in "${planted_libraries[@]}"; do cp "$library" "$C/dist/$name"; done
cp "$program" "$C/dist/7za.exe"

# The planted files leave "<name>.ran" when run or loaded; the loader may
# give a library the name the import spells (RstrtMgr.DLL).
expect_nothing_planted_ran() {
  local ran
  ran=$(cd "$C/dist" && ls | grep -i '\.ran$' || true)
  [ -z "$ran" ] || fail "planted files ran $1: $ran"
}

log "help"
help=$(cd "$C/dist" && "$WINE" 'C:\dist\VelmorPaySetup.exe' '/?' /VERYSILENT | tr -d '\r') \
  || fail "the help did not end with exit code 0"
grep -Fxq '/DIR="X:\VelmorPay"  Kurulum klasörü (sabit disk)' <<<"$help" || fail "the help was not printed: $help"
expect_nothing_planted_ran "for the help"

log "7z payload with a planted 7za.exe"
drive <<'EOF2'
start-process "C:\dist\VelmorPaySetup.exe /VERYSILENT /SUPPRESSMSGBOXES /DIR=C:\Kasa\VelmorPay /LOG=C:\logs\7z.log"
expect-exit 1603 300000
EOF2
expect_lines_in_order "$logs/7z.log" <<'EOF2'
Payload çıkartılıyor...
~ ^!!! PAYLOAD HATASI: 7za\.exe yönetici olmayan kullanıcıların değiştirebileceği bir yerde, güvenlik nedeniyle çalıştırılmadı: C:\\.* \(7z paketi yalnızca yöneticilerin değiştirebildiği bir klasördeki 7za\.exe ile açılır\)$
Çıkış kodu: 1603
EOF2
log "$(grep -a 'PAYLOAD HATASI' "$logs/7z.log" | tr -d '\r')"
expect_nothing_planted_ran "in the 7z run"
expect_no_path "$C/Kasa"
