#!/bin/bash
# The main job: the installer with a demo payload, run under Wine.
#   run_wizard_demo.sh WIN_BUILD NATIVE_BUILD
# On a desktop (DISPLAY set and not CI) the wizard opens for the user in a
# Wine prefix kept in the build folder. Without a display it runs on a
# virtual screen, a UI driver clicks through a new installation with all
# options, the installation log is printed, and a screenshot of every page
# is left in NATIVE_BUILD/demo-screenshots.
set -euo pipefail
WIN_BUILD=$(cd "${1:?usage: run_wizard_demo.sh WIN_BUILD NATIVE_BUILD}" && pwd)
NATIVE_BUILD=$(cd "${2:?usage: run_wizard_demo.sh WIN_BUILD NATIVE_BUILD}" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
SHOTS=$NATIVE_BUILD/demo-screenshots

export E2E_WIN_BUILD=$WIN_BUILD E2E_SOURCE=$ROOT E2E_PACK=$NATIVE_BUILD/tools/velmor-pack/velmor-pack
export E2E_ARTIFACTS=$NATIVE_BUILD/demo-artifacts
export VELMOR_STEP_HEADERS=$NATIVE_BUILD/step_headers.env

# On a desktop: the wizard, for a person to click through.
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && [ -z "${VELMOR_DEMO_HEADLESS:-}" ]; then
  export WINEPREFIX=$NATIVE_BUILD/demo-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  tree=$NATIVE_BUILD/demo-tree
  rm -rf "$tree"
  "$ROOT/tests/e2e/lay_out_tree.sh" "$tree" demo
  mkdir -p "$NATIVE_BUILD/demo-dist"
  "$E2E_PACK" build --stub "$WIN_BUILD/src/wizard/VelmorPaySetup.exe" --dir "$tree" \
    -o "$NATIVE_BUILD/demo-dist/VelmorPaySetup.exe"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  exec /usr/lib/wine/wine64 "$NATIVE_BUILD/demo-dist/VelmorPaySetup.exe"
fi

# Without a display: a virtual screen and the UI driver.
source "$ROOT/tests/e2e/lib.sh"
e2e_begin demo
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
shot() { import -display "$DISPLAY" -window root "$SHOTS/$1.png" 2>/dev/null || true; }

"$ROOT/tests/e2e/lay_out_tree.sh" "$WORK/tree" demo
pack_installer "$WORK/tree" VelmorPaySetup.exe
start_installer VelmorPaySetup.exe

drive <<'EOF'
wait-window 60000
wait btnNext enabled 10000
EOF
shot 1-welcome
drive <<'EOF'
click btnNext
wait cbDrive visible 10000
wait btnNext enabled 10000
EOF
shot 2-settings
drive <<EOF
click btnNext
wait-contains memoLog $(driver_word "$H_INSTALL_DB_SERVICE") 600000
EOF
shot 3-install
drive <<'EOF'
wait-contains memoLog "BAŞARIYLA TAMAMLANDI" 600000
wait btnNext enabled 30000
EOF
shot 4-finish

echo "----- Kurulum günlüğü -----"
memo_text
echo "---------------------------"
driver_read text lblFinishDesc
echo

drive <<'EOF'
click btnNext
wait-closed 30000
EOF
wait_installer_exit 60
echo "Ekran görüntüleri: $SHOTS"
