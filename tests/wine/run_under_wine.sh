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

# The loader and the wineserver that belongs to it.
find_wine() {
  if [ -n "${WINE:-}" ]; then
    echo "$WINE"
  elif [ -x /usr/lib/wine/wine64 ]; then
    echo /usr/lib/wine/wine64
  elif command -v wine64 >/dev/null; then
    command -v wine64
  else
    command -v wine
  fi
}
find_wineserver() {
  local dir
  dir=$(dirname "$1")
  for candidate in "$dir/wineserver64" "$dir/wineserver" /usr/lib/wine/wineserver64; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
  command -v wineserver
}

wine_bin=$(find_wine)
if [ -z "$wine_bin" ]; then
  echo "$0: Wine is not installed" >&2
  exit 2
fi
wineserver_bin=$(find_wineserver "$wine_bin")

prefix=$(mktemp -d "${TMPDIR:-/tmp}/velmor-wine-XXXXXX")
export WINEPREFIX=$prefix
export WINESERVER=$wineserver_bin
export WINEDEBUG=-all
# No Mono or Gecko installers, and no window for them to ask in.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  "$wineserver_bin" -k >/dev/null 2>&1
  "$wineserver_bin" -w >/dev/null 2>&1
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
