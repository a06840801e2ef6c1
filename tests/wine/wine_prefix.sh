# Sourced (sh or bash) by the test scripts that run Windows programs under
# Wine. Finds the 64-bit loader and its wineserver ($wine, $wineserver;
# VELMOR_WINE names another loader), makes a fresh prefix inside a new
# temporary folder ($wine_work, with the prefix in $prefix), exports the
# settings of a quiet prefix that never asks for Mono or Gecko, and, when the
# script ends in any way, stops the prefix's wineserver and removes the
# folder. The prefix is always a 64-bit one; 32-bit programs run in it
# through the 32-bit loader $wine32 (see wine32_ready.sh).
#   . wine_prefix.sh
#   "$wine" wineboot -i; "$wineserver" -w; "$wine" program.exe ...
#
# The loader is named directly, never through Debian's "wine" launcher:
# with wine32 installed that launcher prefers the 32-bit loader, which
# cannot start 64-bit programs ("could not load kernel32.dll").

wine=${VELMOR_WINE:-/usr/lib/wine/wine64}
wine32=/usr/lib/wine/wine
if [ ! -x "$wine" ]; then
  echo "Wine's 64-bit loader is not installed: $wine" >&2
  exit 2
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

wine_work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-wine-XXXXXX")
prefix=$wine_work/prefix
export WINEPREFIX="$prefix" WINESERVER="$wineserver" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

velmor_wine_cleanup() {
  "$wineserver" -k >/dev/null 2>&1
  "$wineserver" -w >/dev/null 2>&1
  rm -rf "$wine_work"
}
trap velmor_wine_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
