#!/bin/bash
# The Wine half of install_time.sh: in one fresh prefix (tests/e2e/lib.sh),
# a /VERYSILENT new installation with the old installer (OLD_SETUP), then,
# with the services and the folder removed again, with this tree's
# (E2E_WIN_BUILD); both packed with the e2e fixture tree. Each run's log
# lines are timed as they reach its /LOG file, and a relay trace of Sleep
# called by the installer gives the time it spent waiting. Results go to
# RESULTS as wine-new-old.* and wine-new-new.*.
source "$(dirname "$0")/../tests/e2e/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_begin install_time

"$E2E_SOURCE/tests/e2e/lay_out_tree.sh" "$WORK/tree" v320
mkdir -p "$C/dist/old" "$C/dist/new" "$C/logs"
"$E2E_PACK" build --stub "$OLD_SETUP" --dir "$WORK/tree" -o "$C/dist/old/VelmorPaySetup.exe" >/dev/null
"$E2E_PACK" build --stub "$SETUP_EXE" --dir "$WORK/tree" -o "$C/dist/new/VelmorPaySetup.exe" >/dev/null
# The relay trace: Sleep only, and only where the installer calls it.
win reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'kernel32.Sleep;kernelbase.Sleep;kernel32.SleepEx;kernelbase.SleepEx' /f >/dev/null 2>&1
win reg add 'HKCU\Software\Wine\Debug' /v RelayFromInclude /t REG_SZ /d 'VelmorPaySetup.exe' /f \
  >/dev/null 2>&1

# run_installer WHICH: one new installation into C:\VelmorPay.
run_installer() {
  local which=$1
  log "$which installer: new installation"
  (cd "$C/dist/$which" &&
    WINEDEBUG=+timestamp,+pid,+relay python3 "$here/timed_run.py" \
      --out "$RESULTS/wine-new-$which.json" --log "$C/logs/$which.log" \
      "$WINE" "C:\\dist\\$which\\VelmorPaySetup.exe" /VERYSILENT /SUPPRESSMSGBOXES \
      '/DIR=C:\VelmorPay' "/LOG=C:\\logs\\$which.log" 2>"$WORK/$which.trace")
  tr -d '\r' <"$C/logs/$which.log" >"$RESULTS/wine-new-$which.log"
  grep -q 'KURULUM BAŞARIYLA TAMAMLANDI' "$RESULTS/wine-new-$which.log" ||
    fail "the $which installer did not finish: $(tail -n 5 "$RESULTS/wine-new-$which.log")"
  python3 - "$WORK/$which.trace" >"$RESULTS/wine-new-$which.sleep" <<'PY'
import re, sys
# "<seconds>:<pid>:<tid>:Call KERNELBASE.Sleep(...)" and its "Ret"; only the
# outermost call of each thread counts.
line_re = re.compile(r"^(\d+\.\d+):([0-9a-f]+):([0-9a-f]+):(Call|Ret)\s+\w+\.(Sleep|SleepEx)\(")
open_calls, total = {}, 0.0
for line in open(sys.argv[1], errors="replace"):
    m = line_re.match(line)
    if not m:
        continue
    t, thread, kind = float(m.group(1)), m.group(2) + ":" + m.group(3), m.group(4)
    depth, start = open_calls.get(thread, (0, t))
    if kind == "Call":
        open_calls[thread] = (depth + 1, t if depth == 0 else start)
    elif depth > 0:
        if depth == 1:
            total += t - start
        open_calls[thread] = (depth - 1, start)
print("%.3f" % (total * 1000))
PY
  grep -c 'Call .*Sleep' "$WORK/$which.trace" | sed "s/^/[install_time] $which: Sleep calls traced: /"
}

# Removes what a run left, so that the next one starts as the first did.
clean_up_run() {
  local command
  for command in "net stop VelmorService" "net stop ZuvevuVI" "sc delete VelmorService" \
                 "sc delete ZuvevuVI" "taskkill /F /IM VelmorPay.exe"; do
    win cmd /c "$command" >/dev/null 2>&1 || true
  done
  restart_wine
  rm -rf "$C/VelmorPay"
}

run_installer old
clean_up_run
run_installer new
