#!/bin/bash
# Runs a Windows console program under Wine in a fresh, temporary prefix and
# returns the program's exit code.
#
#   run_under_wine.sh PROGRAM.exe [ARGS...]
#
# The prefix is made with wineboot first, needs no display, and is removed
# at the end together with its wineserver, also when the program fails or
# this script is interrupted. The 64-bit loader is preferred: this machine
# cannot run Wine's 32-bit one. WINE may name the loader to use.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
program=$1
shift
if [ ! -f "$program" ]; then
  echo "$0: no such program: $program" >&2
  exit 2
fi

VELMOR_WINE=${VELMOR_WINE:-${WINE:-}}
. "$(dirname "$0")/wine_prefix.sh"
wine_bin=$wine
wineserver_bin=$wineserver
unset DISPLAY WAYLAND_DISPLAY

if ! "$wine_bin" wineboot.exe --init >"$prefix.boot.log" 2>&1; then
  echo "$0: wineboot failed:" >&2
  cat "$prefix.boot.log" >&2
  rm -f "$prefix.boot.log"
  exit 2
fi
rm -f "$prefix.boot.log"
"$wineserver_bin" -w >/dev/null 2>&1

"$wine_bin" "$program" "$@"
status=$?
exit $status
