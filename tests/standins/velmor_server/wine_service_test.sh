#!/bin/bash
# The Windows build of VelmorServer.exe under Wine, in a fresh prefix:
# "/install" registers VelmorService, "net start" runs it and it accepts
# connections on 127.0.0.1:3001, "sc query" sees it running, "net stop" ends
# it and closes the port, "sc delete" removes it. Needs no display; stops
# the prefix's wineserver and removes the prefix in every case.
#   wine_service_test.sh VelmorServer.exe
set -u

program=$1
. "$(dirname "$0")/../../wine/wine_prefix.sh"
unset DISPLAY WAYLAND_DISPLAY VELMOR_STATE

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

port_open() {
  (exec 3<>/dev/tcp/127.0.0.1/3001) 2>/dev/null
}

port_open && fail "port 3001 is in use"

# The prefix is made first and left to settle: services started while
# wineboot still runs race with its own. A busy machine can take longer to
# start a program than the service manager's default wait, so that wait is
# made a minute; the manager reads it when it next starts, and only as a
# string (REG_SZ): Wine passes over a REG_DWORD there.
"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_SZ \
  /d 60000 /f >/dev/null || fail "cannot set the service start time-out"
"$wineserver" -w
"$wineserver" -p

folder="$prefix/drive_c/VelmorPay/VelmorServis"
mkdir -p "$folder"
cp "$program" "$folder/VelmorServer.exe"
cd "$folder" || fail "no program folder"

"$wine" 'C:\VelmorPay\VelmorServis\VelmorServer.exe' /install || fail "/install"
image=$("$wine" reg query 'HKLM\System\CurrentControlSet\Services\VelmorService' /v ImagePath | tr -d '\r')
echo "$image" | grep -Fq '"C:\VelmorPay\VelmorServis\VelmorServer.exe" /service' \
  || fail "service command line: $image"
"$wine" reg query 'HKLM\System\CurrentControlSet\Services\VelmorService' /v Start | grep -q '0x2' \
  || fail "the service does not start automatically"

"$wine" net start VelmorService || fail "net start"
"$wine" sc query VelmorService | grep -q 'RUNNING' || fail "sc query does not see it running"
port_open || fail "nothing accepts on 127.0.0.1:3001"

"$wine" net stop VelmorService || fail "net stop"
for _ in 1 2 3 4 5 6 7 8 9 10; do port_open || break; sleep 0.5; done
port_open && fail "port 3001 still open after the stop"

"$wine" sc delete VelmorService || fail "sc delete"
grep -Fq '"C:\VelmorPay\VelmorServis\VelmorServer.exe" /install | C:\VelmorPay\VelmorServis' \
  "$folder/VelmorServer.log" || fail "journal: $(cat "$folder/VelmorServer.log")"
grep -Fq '"C:\VelmorPay\VelmorServis\VelmorServer.exe" /service | ' "$folder/VelmorServer.log" \
  || fail "the service's start is not in the journal"
echo "PASS: VelmorService installed, started, serving, stopped and deleted"
