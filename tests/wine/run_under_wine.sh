#!/bin/bash
# Runs a Windows console program under Wine in a fresh, temporary prefix and
# returns the program's exit code.
#
#   run_under_wine.sh [--32] [--display] PROGRAM.exe [ARGS...]
#
# The prefix is a 64-bit one, made with wineboot by the 64-bit loader
# first; it needs no display and is removed at the end together with its
# wineserver, also when the program fails or this script is interrupted.
# With --display the program gets a virtual screen of its own (Xvfb) for
# its windows.
# A 64-bit program runs through the 64-bit loader (WINE or VELMOR_WINE may
# name another); with --32 a 32-bit program runs in that prefix through the
# 32-bit loader, natively or under emulation (wine32_ready.sh says which).
set -u

bits=64
display=no
while [ $# -gt 0 ]; do
  case $1 in
    --32) bits=32 ;;
    --display) display=yes ;;
    *) break ;;
  esac
  shift
done

if [ $# -lt 1 ]; then
  echo "usage: $0 [--32] [--display] PROGRAM.exe [ARGS...]" >&2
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
if [ "$display" = yes ]; then
  # A display of the program's own (see xvfb.sh); it ends with the script.
  . "$(dirname "$0")/xvfb.sh"
  trap 'velmor_wine_cleanup; [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null' EXIT
  xvfb_start "$wine_work" || exit 2
fi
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
