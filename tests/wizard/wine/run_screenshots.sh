#!/bin/sh
# Runs the 64-bit installer under Wine on a virtual screen, walks through its
# pages with wizard_driver.exe and keeps a screenshot of each page:
#   1 welcome, 2 settings, 3 install page after a run without payload (the
#   failure screen), then, as the file-update edition with a small ZIP
#   payload, 4 welcome, 5 settings, 6 finish page.
# Makes its own Wine prefix and X display and stops both in every case.
#   run_screenshots.sh VelmorPaySetup.exe wizard_driver.exe OUTPUT_DIR
set -u

exe=$1
driver=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VELMOR_SCREENSHOT_INNER:-}" ]; then
  # Start again inside a fresh X server of its own.
  mkdir -p "$out"
  export VELMOR_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$here/run_screenshots.sh" "$exe" "$driver" "$out"
fi

. "$here/../../wine/wine_prefix.sh"
work=$wine_work

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

drive() { "$wine" "$driver" "$@"; }

shot() {
  sleep 1
  import -window root "$out/$1.png" || fail "no screenshot $1"
  echo "screenshot $out/$1.png"
}

"$wine" wineboot -i >/dev/null 2>&1
# There is no window manager: Wine draws the title bar and border itself.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$wineserver" -w

# The ordinary installer without a payload.
cp "$exe" "$work/VelmorPaySetup.exe"
"$wine" "$work/VelmorPaySetup.exe" &
drive wait 60 || fail "the window did not appear"
[ "$(drive text btnNext | tr -d '\r')" = "İleri >" ] || fail "welcome page: btnNext is not 'İleri >'"
[ "$(drive text frmSetup | tr -d '\r')" = "VelmorPay Kurulum" ] || fail "wrong window caption"
shot 01-welcome
drive click btnNext
drive wait-text btnNext "Kur!" 10 || fail "the settings page did not come"
shot 02-settings
drive click btnNext
drive wait-text btnNext "Kapat" 60 || fail "the run without payload did not end on 'Kapat'"
[ "$(drive text lblInstallTitle | tr -d '\r')" = "Kurulum Basarisiz!" ] || fail "wrong failure title"
shot 03-install-failed
drive click btnNext
drive wait-gone 20 || fail "'Kapat' did not close the window"
"$wineserver" -w

# The file-update edition with a payload that holds a new app.asar.
update="$work/VelmorPayDosyaUpdate-3.2.1.exe"
python3 - "$exe" "$update" <<'PY' || fail "cannot build the update edition"
import io, struct, sys, zipfile
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("resources/app.asar", b"asar" * 4096)
    z.writestr("VelmorPay.exe", b"MZ")
payload = buf.getvalue()
with open(sys.argv[1], "rb") as f:
    image = f.read()
with open(sys.argv[2], "wb") as f:
    f.write(image + payload + struct.pack("<q", len(payload)) + b"VMPAYZIP")
PY
"$wine" "$update" &
drive wait 60 || fail "the update window did not appear"
[ "$(drive text frmSetup | tr -d '\r')" = "VelmorPay Güncelleme" ] || fail "wrong update caption"
shot 04-update-welcome
drive click btnNext
drive wait-text btnNext "Güncelle!" 10 || fail "the update settings page did not come"
shot 05-update-settings
drive click btnNext
drive answer yes 20 >/dev/null || fail "no update question"
drive wait-text btnNext "Bitir" 120 || fail "the update did not reach the finish page"
shot 06-finish
drive click btnNext
drive wait-gone 20 || fail "'Bitir' did not close the window"
echo "PASS: six pages shown and saved in $out"
