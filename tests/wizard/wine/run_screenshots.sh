#!/bin/sh
# Runs the 64-bit installer under Wine on a virtual screen, walks through its
# pages with the end-to-end UI driver (e2e-ui-driver.exe, tests/e2e/driver)
# and keeps a screenshot of each page:
#   1 welcome, 2 settings, 3 install page after a run without payload (the
#   failure screen), then, as the file-update edition with a small payload
#   packed by velmor-pack, 4 welcome, 5 settings, 6 finish page.
# Makes its own Wine prefix and X display and stops both in every case.
#   run_screenshots.sh VelmorPaySetup.exe e2e-ui-driver.exe velmor-pack OUTPUT_DIR
set -u

exe=$1
driver=$2
pack=$3
out=$4
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${VELMOR_SCREENSHOT_INNER:-}" ]; then
  # Start again inside a fresh X server of its own.
  mkdir -p "$out"
  export VELMOR_SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$here/run_screenshots.sh" "$exe" "$driver" "$pack" "$out"
fi

. "$here/../../wine/wine_prefix.sh"
work=$wine_work

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the driver's script from standard input; its first failed step
# fails the test with the driver's own message.
drive() { "$wine" "$driver" - || fail "$1"; }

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
drive "the welcome page" <<'SCRIPT'
wait-window 60000
expect-text btnNext "İleri >"
expect-text frmSetup "VelmorPay Kurulum"
SCRIPT
shot 01-welcome
drive "the settings page" <<'SCRIPT'
click btnNext
wait-text btnNext "Kur!" 10000
SCRIPT
shot 02-settings
drive "the run without payload" <<'SCRIPT'
click btnNext
wait-text btnNext "Kapat" 60000
expect-text lblInstallTitle "Kurulum Basarisiz!"
SCRIPT
shot 03-install-failed
drive "'Kapat'" <<'SCRIPT'
click btnNext
wait-closed 20000
SCRIPT
"$wineserver" -w

# The file-update edition with a payload that holds a new app.asar, over
# an installation (an update edition updates only what is installed).
mkdir -p "$prefix/drive_c/VelmorPay/resources" "$prefix/drive_c/VelmorPay/Data/zuvevuvi"
printf 'old' > "$prefix/drive_c/VelmorPay/resources/app.asar"
mkdir -p "$work/tree/resources"
head -c 16384 /dev/urandom > "$work/tree/resources/app.asar"
printf 'MZ' > "$work/tree/VelmorPay.exe"
update="$work/VelmorPayDosyaUpdate-3.2.1.exe"
"$pack" build --stub "$exe" --dir "$work/tree" -o "$update" >/dev/null || fail "cannot build the update edition"
"$wine" "$update" &
drive "the update's welcome page" <<'SCRIPT'
wait-window 60000
expect-text frmSetup "VelmorPay Güncelleme"
SCRIPT
shot 04-update-welcome
drive "the update's settings page" <<'SCRIPT'
click btnNext
wait-text btnNext "Güncelle!" 10000
SCRIPT
shot 05-update-settings
drive "the update" <<'SCRIPT'
click btnNext
answer-box yes "GÜNCELLEME YAPILACAK\r\n\r\nSadece uygulama dosyaları güncellenecek.\r\nVeritabanınız ve ayarlarınz korunacaktır.\r\n\r\nDevam edilsin mi?" 20000
wait-text btnNext "Bitir" 120000
SCRIPT
shot 06-finish
drive "'Bitir'" <<'SCRIPT'
click btnNext
wait-closed 20000
SCRIPT
echo "PASS: six pages shown and saved in $out"
