# Shared by the end-to-end test scripts (sourced, bash).
#
# e2e_begin NAME makes a fresh Wine prefix and home in a temporary folder,
# starts Xvfb on a free display and boots the prefix; whatever happens, the
# EXIT trap stops Wine (its wineserver and every process in the prefix) and
# Xvfb and removes the folder. A failure (fail) first saves a screenshot, the
# wizard's log and the journals to $E2E_ARTIFACTS/NAME.
#
# Inputs, from the environment (ctest sets them; by hand they default to the
# usual build folders):
#   E2E_WIN_BUILD  the 64-bit Windows build folder (VelmorPaySetup.exe,
#                  VelmorServer.exe, the stand-ins and the UI driver)
#   E2E_WIN32_BUILD  the 32-bit Windows build folder (the installer that
#                  ships), for the tests of the 32-bit installer
#   E2E_PACK       the native velmor-pack
#   E2E_SOURCE     the source tree
#   E2E_ARTIFACTS  where failures leave their evidence
#   VELMOR_STEP_HEADERS  the step headers of the engine's runs, which the
#                  native build writes (step_headers.env): H_COPY_FILES etc.
set -euo pipefail

# Each test runs in a network namespace of its own where root may make one:
# the sync service's port 3001 on its loopback is then its own, whatever
# else on the machine uses that port.
if [ -z "${E2E_NETNS:-}" ] && [ "$(id -u)" = 0 ] && command -v ip >/dev/null &&
   unshare -n true 2>/dev/null; then
  export E2E_NETNS=1
  exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

E2E_SOURCE=${E2E_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_WIN_BUILD=${E2E_WIN_BUILD:-$E2E_SOURCE/build/win64}
E2E_PACK=${E2E_PACK:-$E2E_SOURCE/build/native/tools/velmor-pack/velmor-pack}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-${TMPDIR:-/tmp}/velmor-e2e-artifacts}
export E2E_SOURCE E2E_WIN_BUILD E2E_PACK

# A test expects a step's header by its name ("$H_INSTALL_DB_SERVICE"),
# never by its text and number.
VELMOR_STEP_HEADERS=${VELMOR_STEP_HEADERS:-$E2E_SOURCE/build/native/step_headers.env}
[ -f "$VELMOR_STEP_HEADERS" ] ||
  { echo "missing: $VELMOR_STEP_HEADERS (build the native target step_headers)" >&2; exit 1; }
source "$VELMOR_STEP_HEADERS"

# Programs are started through the loader of their own width, never
# through Debian's "wine" launcher, which prefers the 32-bit loader when
# wine32 is installed. The prefix is always a 64-bit one, made by the 64-bit
# loader; a test of the 32-bit installer sets SETUP_EXE and SETUP_WINE.
WINE=${WINE:-/usr/lib/wine/wine64}
WINE32=/usr/lib/wine/wine
WINESERVER=${WINESERVER:-$(dirname "$WINE")/wineserver}
E2E_WIN32_BUILD=${E2E_WIN32_BUILD:-$E2E_SOURCE/build/win32}
SETUP_EXE=$E2E_WIN_BUILD/src/wizard/VelmorPaySetup.exe
SETUP_WINE=$WINE
DRIVER_EXE=$E2E_WIN_BUILD/tests/e2e/e2e-ui-driver.exe
PASSWORD=hguqjz639

source "$E2E_SOURCE/tests/wine/xvfb.sh"

E2E_NAME=
WORK=
C=
INSTALLER_PID=

# --- Set-up and clean-up ---------------------------------------------------

e2e_begin() {
  E2E_NAME=$1
  local need
  for need in "$WINE" "$SETUP_EXE" "$DRIVER_EXE" "$E2E_PACK" \
              "$E2E_WIN_BUILD/tests/standins/velmor_server/VelmorServer.exe"; do
    [ -e "$need" ] || { echo "missing: $need (build the target e2e_windows_programs)" >&2; exit 1; }
  done
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmor-e2e-$E2E_NAME-XXXXXX")
  trap e2e_cleanup EXIT
  # A command that stops the test without a word of its own (set -e) or a
  # signal says where the test was and saves the evidence.
  set -E
  # (Only where set -e is on: a failure it ignores, as in a command
  # substitution, does not stop the test.)
  trap 'e2e_failed_command $? "${BASH_SOURCE[0]##*/}:$LINENO" "$BASH_COMMAND"' ERR
  trap 'e2e_stopped "stopped by SIGINT"; exit 130' INT
  trap 'e2e_stopped "stopped by SIGTERM"; exit 143' TERM
  trap 'e2e_stopped "stopped by SIGHUP"; exit 129' HUP
  export WINEPREFIX=$WORK/prefix HOME=$WORK/home WINEDEBUG=-all WINESERVER
  export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 LANG=C.UTF-8
  unset WAYLAND_DISPLAY
  C=$WINEPREFIX/drive_c
  mkdir -p "$HOME"
  start_xvfb
  "$WINE" wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
  # Wine's service manager gives a service's program 10 s to start and
  # connect to it (Windows gives 30 s); past that "net start" fails with
  # "Service request timeout" and the service stays stopped. On a busy
  # two-core machine a Windows program now and then takes longer than 10 s
  # to start, so the wait is made a minute. Wine reads the value only as a
  # string (REG_SZ), and when its manager starts next, after the boot.
  "$WINE" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout \
    /t REG_SZ /d 60000 /f >/dev/null 2>&1 || fail "cannot set the service start time-out"
  # The boot's own wineserver ends first: a persistent one started while it
  # runs leaves two service managers, and services cannot be started.
  "$WINESERVER" -w
  # One wineserver for the rest of the test: each Wine program starts faster.
  "$WINESERVER" -p
  start_desktop_keeper
  mkdir -p "$C/dist"
  log "prefix ready: $WINEPREFIX"
}

# Xvfb on a display of the test's own (see xvfb.sh).
start_xvfb() {
  xvfb_start "$WORK" || exit 1
}

# The EXIT trap: stops Wine and Xvfb, removes the work folder, says PASS or
# FAIL and keeps the exit code.
e2e_cleanup() {
  local code=$?
  set +e
  trap - ERR
  if [ -n "$WORK" ]; then
    "$WINESERVER" -k >/dev/null 2>&1
    "$WINESERVER" -w >/dev/null 2>&1
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  [ -n "$WORK" ] && rm -rf "$WORK"
  if [ "$code" -eq 0 ]; then
    echo "PASS: $E2E_NAME"
  else
    echo "FAIL: $E2E_NAME (evidence in $E2E_ARTIFACTS/$E2E_NAME)"
  fi
  exit "$code"
}

e2e_failed_command() {
  [[ $- == *e* ]] || return 0
  e2e_stopped "command failed ($1) at $2: $3"
}

# Says why the test stops, and saves the evidence once. A fail() in a
# command substitution or a pipeline ends only its subshell; the test then
# stops at the command around it, which says where, and the mark in $WORK
# keeps the evidence the subshell saved.
e2e_stopped() {
  echo "FAIL: $1" >&2
  e2e_mark_stopped || return 0
  save_evidence
}

# Marks the test as stopped; false when it was already.
e2e_mark_stopped() {
  [ -n "$WORK" ] || return 0
  [ ! -e "$WORK/stopped" ] || return 1
  : >"$WORK/stopped"
}

# A new wineserver for the prefix: settings read at its start (such as the
# drive types) take effect.
restart_wine() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w
  "$WINESERVER" -p
  start_desktop_keeper
}

# Wine closes the desktop a second after the last program with a window
# has ended, and a program started in that second loses its windows with
# it. A hidden window of the driver's holds the desktop open until the
# prefix's programs are ended, as Windows keeps it for the whole session.
start_desktop_keeper() {
  "$WINE" "$DRIVER_EXE" keep-desktop >/dev/null 2>>"$WORK/desktop-keeper.err" &
}

log() { echo "[$E2E_NAME] $*"; }

# Saves what a person would look at, then ends the test.
fail() {
  echo "FAIL: $*" >&2
  if e2e_mark_stopped; then save_evidence; fi
  exit 1
}

# A screenshot, the log on screen and the journal, into $E2E_ARTIFACTS/NAME.
save_evidence() {
  local out=$E2E_ARTIFACTS/$E2E_NAME
  mkdir -p "$out"
  import -display "${DISPLAY:-}" -window root "$out/screen.png" 2>/dev/null || true
  "$WINE" "$DRIVER_EXE" text memoLog > "$out/memo.txt" 2>"$out/memo.err" || true
  [ -s "$out/memo.err" ] || rm -f "$out/memo.err"
  cp "$C/velmor-journal.log" "$out/journal.log" 2>/dev/null || true
  cp "$WORK/installer.out" "$out/installer.out" 2>/dev/null || true
  [ ! -s "$WORK/desktop-keeper.err" ] || cp "$WORK/desktop-keeper.err" "$out/"
  cp "$C"/users/*/Temp/VelmorPaySetup_*.log "$out/" 2>/dev/null || true
  cp "$C"/logs/*.log "$out/" 2>/dev/null || true
  save_backtraces "$out/backtraces.txt"
  echo "evidence saved in $out" >&2
}

# Where each thread of each Windows program in the prefix stands, the
# installer's own frames named after the nearest function symbol before
# them (the exe is not stripped).
save_backtraces() {
  local file=$1 nm=x86_64-w64-mingw32-nm
  timeout 60 "$WINE" winedbg --command "bt all" 2>&1 | tr -d '\r' > "$file" || true
  file -b "$SETUP_EXE" | grep -q 'PE32+' || nm=i686-w64-mingw32-nm
  command -v "$nm" >/dev/null || return 0
  "$nm" -C --defined-only -n "$SETUP_EXE" | python3 -c '
import re, sys
symbols = []
for line in sys.stdin:
    f = line.rstrip("\n").split(" ", 2)
    if len(f) == 3 and f[1] in "tT" and not f[2].startswith("."): symbols.append((int(f[0], 16), f[2]))
# The code begins right after the headers: the image base is the lowest
# function address rounded down to 64 KiB.
base = min(a for a, _ in symbols) & ~0xFFFF
offsets = sorted(set(re.findall(r"in velmorpaysetup \(\+0x([0-9a-f]+)\)", open(sys.argv[1]).read())))
for off in offsets:
    at = base + int(off, 16)
    name = max((s for s in symbols if s[0] <= at), default=(0, "?"))[1]
    print(f"+0x{off} {name}")
' "$file" > "$file.names" || true
}

# A screenshot of the whole screen as $E2E_ARTIFACTS/NAME/LABEL.png.
screenshot() {
  mkdir -p "$E2E_ARTIFACTS/$E2E_NAME"
  import -display "$DISPLAY" -window root "$E2E_ARTIFACTS/$E2E_NAME/$1.png" 2>/dev/null || true
}

# --- Programs ----------------------------------------------------------------

# Runs a program under the test's Wine.
win() { "$WINE" "$@"; }

# Packs TREE into the installer C:\dist\NAME; further arguments go to
# velmor-pack (such as --version X.Y.Z).
pack_installer() {
  local tree=$1 name=$2
  "$E2E_PACK" build --stub "$SETUP_EXE" --dir "$tree" -o "$C/dist/$name" "${@:3}" >/dev/null \
    || fail "velmor-pack could not build $name"
}

# TEXT as one quoted word of a driver script.
# Damages the payload of an installer in dist: the ZIP's end record (the
# last "PK\5\6" of the file; velmor-pack may pad the archive's comment
# after it) loses its signature.
damage_zip_end_record() {
  local file=$C/dist/$1 offset
  offset=$(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().rfind(b"PK\x05\x06"))' "$file")
  [ "$offset" -ge 0 ] || fail "no ZIP end record in $file"
  printf 'XXXX' | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

driver_word() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# Starts C:\dist\NAME as a person would, in the background.
start_installer() {
  (cd "$C/dist" && exec "$SETUP_WINE" "C:\\dist\\$1") >"$WORK/installer.out" 2>&1 &
  INSTALLER_PID=$!
}

# Runs the UI driver with the arguments (for "-" its script is standard
# input) and prints what it printed. Any exit code but 0 fails the test
# with the code, the driver's message and what it printed: a failure of
# Wine's own shows there too, such as a program that Wine could not load
# (its start.exe says so on standard output and ends with 1).
run_driver() {
  local out err code=0
  err=$(mktemp "$WORK/driver-XXXXXX.err")
  out=$("$WINE" "$DRIVER_EXE" "$@" 2>"$err") || code=$?
  if [ "$code" -ne 0 ]; then
    cat "$err" >&2
    [ -z "$out" ] || printf 'the UI driver printed:\n%s\n' "$out" >&2
    fail "the UI driver ($*) ended with exit code $code"
  fi
  rm -f "$err"
  [ -z "$out" ] || printf '%s\n' "$out"
}

# Runs the driver script on standard input; a failed step fails the test.
drive() { run_driver -; }

# What one verb of the driver reads (such as "items cbDrive"), lines
# without CR.
driver_read() { run_driver "$@" | tr -d '\r'; }

# The wizard's log as it is on screen, lines without CR.
memo_text() { driver_read text memoLog; }

# Waits for the installer's process to end (the window closed).
wait_installer_exit() {
  local i
  for i in $(seq "$(( $1 * 10 ))"); do
    kill -0 "$INSTALLER_PID" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the installer is still running after $1 s"
}

# --- Checks ------------------------------------------------------------------

# The file holds exactly the lines of standard input, each ended by CR LF.
expect_crlf_lines() {
  local file=$1
  [ -f "$file" ] || fail "missing file: $file"
  if ! cmp -s "$file" <(awk '{ printf "%s\r\n", $0 }'); then
    od -c "$file" | head -20 >&2
    fail "wrong bytes in $file"
  fi
}

expect_file() { [ -f "$1" ] || fail "missing file: $1"; }
expect_no_path() { [ ! -e "$1" ] || fail "should not exist: $1"; }
expect_same() { cmp -s "$1" "$2" || fail "$2 differs from $1"; }

# Standard input with each line "{H_NAME}" replaced by the step header
# H_NAME; an unknown name fails.
with_step_headers() {
  local line name
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line =~ ^\{(H_[A-Z_]+)\}$ ]]; then
      name=${BASH_REMATCH[1]}
      [ -n "${!name+set}" ] || { echo "no step header $name in $VELMOR_STEP_HEADERS" >&2; return 1; }
      line=${!name}
    fi
    printf '%s\n' "$line"
  done
}

# TEXT as an extended regular expression that matches just that text.
ere_literal() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }

# Every line of standard input is found in FILE as a whole line, in this
# order (other lines may come between). A line "~ ERE" matches a pattern, a
# line "{H_NAME}" is that step header. A CR at the end of a line of FILE is
# not compared.
expect_lines_in_order() {
  local file=$1
  with_step_headers | awk -v expected_file=/dev/stdin '
    BEGIN { n = 0; while ((getline line < expected_file) > 0) want[++n] = line; i = 1 }
    { sub(/\r$/, "") }
    i <= n {
      w = want[i]
      if ((substr(w, 1, 2) == "~ " && $0 ~ substr(w, 3)) || $0 == w) i++
    }
    END { if (i <= n) { print "not found in order: " want[i] > "/dev/stderr"; exit 1 } }
  ' "$file" || fail "lines missing from $file"
}

expect_no_line_matching() {
  if grep -qE "$2" "$1"; then
    grep -nE "$2" "$1" | head -5 >&2
    fail "$1 has a line matching $2"
  fi
}

# A value of the uninstall entry (the 32-bit view, where the installer
# writes it), without its name and type; fails when it is missing.
ENTRY_KEY='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\VelmorPay'
entry_value() {
  local out
  out=$(win reg query "$ENTRY_KEY" /v "$1" /reg:32 2>/dev/null | tr -d '\r') \
    || fail "the uninstall entry has no value $1"
  sed -nE "s/^    $1    REG_[A-Z_]+    //p" <<<"$out"
}

# The uninstall entry is gone from both views.
expect_no_entry() {
  local view
  for view in 32 64; do
    if win reg query "$ENTRY_KEY" /reg:$view >/dev/null 2>&1; then
      fail "the uninstall entry is still there (/reg:$view)"
    fi
  done
}

# Waits up to SECONDS for PATH to disappear.
wait_gone() {
  local path=$1 i
  for i in $(seq "$(( $2 * 5 ))"); do
    [ -e "$path" ] || return 0
    sleep 0.2
  done
  fail "still there after $2 s: $path"
}

# The command lines of the stand-ins' journal, in order.
journal_cmdlines() { sed -n 's/^cmdline: //p' "$C/velmor-journal.log"; }

# How often the program of that file name has been started so far.
journal_starts() { grep -c "^exe: $1\$" "$C/velmor-journal.log" 2>/dev/null || true; }

# Waits up to 20 s until the program has been started N times in all.
wait_journal_starts() {
  local i
  for i in $(seq 100); do
    [ "$(journal_starts "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  fail "$1 was started $(journal_starts "$1") times, not $2"
}

# Some pixels (at least 15) of the control NAME on screen have about the
# colour RRGGBB (each channel within 48): the colour a person sees.
expect_colour() {
  local name=$1 colour=$2 rect x y w h count
  rect=$(driver_read rect "$name")
  read -r x y w h <<<"$rect"
  count=$(import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 txt:- 2>/dev/null |
    awk -v want="$colour" '
      function hex(t, i) { return (index("0123456789ABCDEF", substr(t, i, 1)) - 1) * 16 + index("0123456789ABCDEF", substr(t, i + 1, 1)) - 1 }
      function near(t, i) { d = hex(t, i) - hex(want, i); return d <= 48 && d >= -48 }
      { for (f = 1; f <= NF; f++) if ($f ~ /^#[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]$/) {
          t = substr($f, 2); if (near(t, 1) && near(t, 3) && near(t, 5)) n++ } }
      END { print n + 0 }')
  [ "$count" -ge 15 ] || { screenshot "colour-$name"; fail "$name shows no #$colour ($count pixels)"; }
}

# "cmdline | cwd" of each journaled call, in order.
journal_calls() {
  awk '/^cmdline: / { line = substr($0, 10) } /^cwd: / { print line " | " substr($0, 6) }' \
    "$C/velmor-journal.log"
}

# The lines of the file that mariadb.exe read for SOURCE PATH.
journal_source() {
  awk -v path="$1" '
    /^source: / { on = (substr($0, 9) == path); next }
    on && /^\| / { print substr($0, 3); next }
    on { on = 0 }
  ' "$C/velmor-journal.log"
}
