# Sourced (sh or bash) by the test scripts that run Windows programs under
# Wine. Finds the loader and its wineserver ($wine, $wineserver: the 64-bit
# loader first, since these machines cannot run Wine's 32-bit one;
# VELMOR_WINE names another), makes a fresh prefix inside a new temporary
# folder ($wine_work, with the prefix in $prefix), exports the settings of a
# quiet prefix that never asks for Mono or Gecko, and, when the script ends
# in any way, stops the prefix's wineserver and removes the folder.
#   . wine_prefix.sh
#   "$wine" wineboot -i; "$wineserver" -w; "$wine" program.exe ...

wine=${VELMOR_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 "$(command -v wine64 2>/dev/null)" "$(command -v wine 2>/dev/null)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then wine=$candidate; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "Wine is not installed" >&2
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
