#!/bin/sh
# Runs the shell and registry test program in a fresh Wine prefix, then asks
# reg.exe in the same prefix for the uninstall entry: present with its values
# in the 32-bit view, absent from the 64-bit view. Needs no display; stops
# the prefix's wineserver and removes the prefix in every case.
#   run_test.sh shell_registry_tests.exe
set -u

program=$1
. "$(dirname "$0")/../wine_prefix.sh"
unset DISPLAY WAYLAND_DISPLAY

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The prefix is made first and left to settle.
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

"$wine" "$program" || fail "the test program failed"

key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VelmorPay'
out=$("$wine" reg query "$key" /reg:32 2>&1 | tr -d '\r') || fail "reg query /reg:32: $out"
echo "$out"
for expected in \
  'DisplayName +REG_SZ +VelmorPay$' \
  'DisplayVersion +REG_SZ +3\.2\.0$' \
  'Publisher +REG_SZ +VelmorPay$' \
  'InstallLocation +REG_SZ +C:\\VelmorPay$' \
  'UninstallString +REG_SZ +"C:\\VelmorPay\\Uninstall VelmorPay\.exe"$' \
  'NoModify +REG_DWORD +0x1$' \
  'NoRepair +REG_DWORD +0x1$' \
  'DisplayIcon +REG_SZ +C:\\VelmorPay\\VelmorPay\.exe,0$'; do
  echo "$out" | grep -Eq "^ +$expected" || fail "reg.exe does not show: $expected"
done

if "$wine" reg query "$key" /reg:64 >/dev/null 2>&1; then
  fail "the key is in the 64-bit view too"
fi
echo "PASS: the uninstall entry is in the 32-bit view only"
