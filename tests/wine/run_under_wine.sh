#!/bin/bash
# Runs a Windows console program under Wine in a fresh, temporary prefix and
# returns the program's exit code.
#
#   run_under_wine.sh [--32] PROGRAM.exe [ARGS...]
#
# The prefix is a 64-bit one, made with wineboot by the 64-bit loader
# first; it needs no display and is removed at the end together with its
# wineserver, also when the program fails or this script is interrupted.
# A 64-bit program runs through the 64-bit loader (WINE or VELMOR_WINE may
# name another); with --32 a 32-bit program runs in that prefix through the
# 32-bit loader, natively or under emulation (wine32_ready.sh says which).
set -u

bits=64
if [ "${1:-}" = --32 ]; then
  bits=32
  shift
fi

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
if [ "$bits" = 32 ]; then
  "$(dirname "$0")/wine32_ready.sh" || exit 2
fi

if ! "$wine_bin" wineboot.exe --init >"$prefix.boot.log" 2>&1; then
  echo "$0: wineboot failed:" >&2
  cat "$prefix.boot.log" >&2
  rm -f "$prefix.boot.log"
  exit 2
fi
rm -f "$prefix.boot.log"
"$wineserver_bin" -w >/dev/null 2>&1

if [ "$bits" = 32 ]; then
  "$wine32" "$program" "$@"
else
  "$wine_bin" "$program" "$@"
fi
status=$?
exit $status
