#!/usr/bin/env bash
# State planted in the installation folder by someone who may write there,
# run through velmor-setup-cli on real folders: a file update over an
# installed tree (its source brings nothing, so it changes nothing itself)
# first finishes the planted "unfinished update". For each case:
#   - nothing outside the installation folder changes;
#   - no command line carries the injected text;
#   - the log has the refusal line of the planted entry.
# As root it also gives a journal and the folder to another account.
set -euo pipefail
CLI=${1:?usage: cli_planted_state_test.sh PATH_TO_velmor-setup-cli}
WORK=$(mktemp -d /tmp/velmor-planted-XXXXXX)
C="$WORK/c"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin"
cat > "$WORK/bin/cmd.exe" <<'SH'
#!/bin/sh
printf '%s\n' "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"
SH
chmod +x "$WORK/bin/cmd.exe"
# The system's tools, run by their full paths in the system folder, which
# the POSIX platform finds in VELMOR_PATH: each records its command line.
for tool in net sc taskkill netsh; do ln -s cmd.exe "$WORK/bin/$tool.exe"; done
cp "$CLI" "$WORK/velmor-setup-cli-DosyaUpdate"
export VELMOR_DRIVES="C=$C" VELMOR_PATH="$WORK/bin" VELMOR_TEST_JOURNAL="$WORK/journal"
fail=0
REFUSED='  ! UYARI: Güncelleme kaydındaki satır reddedildi: '
OUTSIDE=' (kurulum klasörü dışına çıkan ya da geçersiz yol)'
LINK=' (yol bir bağlantıdan (junction/symlink) geçiyor)'

# Everything on drive C but the installation folder, with checksums (links
# shown as links, never followed).
outside() {
  (cd "$C" && find . -path ./VelmorPay -prune -o \( -type l -printf '%p -> %l\n' \) \
     -o \( -type f -printf '%p ' -exec md5sum {} \; \) -o -type d -print | sort)
}

# A fresh installed tree, files outside it, and a link inside it that leads
# out.
lay_out() {
  rm -rf "$C" && mkdir -p "$C/VelmorPay/VelmorServis" "$C/VelmorPay/resources" "$C/outside" "$C/empty"
  echo exe > "$C/VelmorPay/VelmorPay.exe"
  echo asar > "$C/VelmorPay/resources/app.asar"
  echo victim > "$C/victim.txt"
  echo precious > "$C/outside/precious.txt"
  ln -s "$C/outside" "$C/VelmorPay/lnk"
  : > "$WORK/journal"
}

# case NAME JOURNAL_LINE EXPECTED_LOG_LINE [SETUP]
case_() {
  local name=$1 entry=$2 expected=$3 setup=${4:-}
  lay_out
  [ -n "$setup" ] && eval "$setup"
  if [ -n "$entry" ]; then printf 'VELMORPAY-UPDATE 1\r\n%s\r\n' "$entry" > "$C/VelmorPay/update.journal"; fi
  local before; before=$(outside)
  "$WORK/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\empty' \
    > "$WORK/out" 2> "$WORK/err" || true
  [ "$(outside)" = "$before" ] || { echo "FAIL $name: something outside changed"; diff <(echo "$before") <(outside) || true; fail=1; }
  ! grep -q PWNED "$WORK/journal" || { echo "FAIL $name: a command carries the injected text"; fail=1; }
  [ ! -e "$C/pwned.txt" ] || { echo "FAIL $name: the injected command ran"; fail=1; }
  if [ -n "$expected" ]; then
    grep -qxF -- "$expected" "$WORK/out" || { echo "FAIL $name: no line '$expected'"; cat "$WORK/out"; fail=1; }
  fi
}

case_ "injected service" 'S VelmorService & echo PWNED > C:\pwned.txt' \
  "${REFUSED}S VelmorService & echo PWNED > C:\\pwned.txt (bilinmeyen servis)"
case_ "step out" 'A ..\victim.txt' "${REFUSED}A ..\\victim.txt${OUTSIDE}"
case_ "absolute" 'A C:\victim.txt' "${REFUSED}A C:\\victim.txt${OUTSIDE}"
case_ "leading backslash" 'C \outside' "${REFUSED}C \\outside${OUTSIDE}"
case_ "UNC" 'A \\srv\share\victim.txt' "${REFUSED}A \\\\srv\\share\\victim.txt${OUTSIDE}"
case_ "stream" 'A VelmorPay.exe:evil' "${REFUSED}A VelmorPay.exe:evil${OUTSIDE}"
case_ "move out" "$(printf 'M VelmorPay.exe\t..\\victim.txt')" \
  "${REFUSED}M VelmorPay.exe\\x09..\\victim.txt${OUTSIDE}"
case_ "link inside" 'A lnk\precious.txt' "${REFUSED}A lnk\\precious.txt${LINK}"
case_ "link inside, restored from backup" 'R lnk\precious.txt' "${REFUSED}R lnk\\precious.txt${LINK}" \
  'mkdir -p "$C/VelmorPay/update.backup/lnk" && echo planted > "$C/VelmorPay/update.backup/lnk/precious.txt"'
# update.backup itself a link to a folder outside, with and without a
# journal: the backup is removed as a link.
case_ "backup is a link" '' '' 'ln -s "$C/outside" "$C/VelmorPay/update.backup"'
case_ "backup is a link, with a journal" 'A resources\gone.txt' '  OK - önceki sürüm geri yüklendi' \
  'ln -s "$C/outside" "$C/VelmorPay/update.backup"'
[ -L "$C/VelmorPay/update.backup" ] && { echo "FAIL: the backup link stayed"; fail=1; }
[ -f "$C/outside/precious.txt" ] || { echo "FAIL: the backup link was followed"; fail=1; }

# Owners (as root only, which can give a file to another account): a
# journal another account wrote is deleted unread, and a folder another
# account made is not used at all.
if [ "$(id -u)" = 0 ]; then
  case_ "journal of another account" '' \
    '  ! UYARI: Güncelleme kaydı okunmadı ve silindi: C:\VelmorPay\update.journal (kaydın sahibi yönetici değil)' \
    'echo mine > "$C/VelmorPay/mine.txt"
     printf "VELMORPAY-UPDATE 1\r\nA mine.txt\r\n" > "$C/VelmorPay/update.journal"
     chown nobody "$C/VelmorPay/update.journal"'
  [ -f "$C/VelmorPay/mine.txt" ] || { echo "FAIL: the foreign journal was acted on"; fail=1; }
  case_ "folder of another account" '' '' 'chown nobody "$C/VelmorPay"'
  grep -qxF '!!! HATA: Kurulum klasörünün sahibi yönetici değil, güvenlik nedeniyle kullanılmadı: C:\VelmorPay (klasörü bir yönetici silmeli ya da başka klasör seçilmeli)' \
    "$WORK/out" || { echo "FAIL: a folder of another account was used"; cat "$WORK/out"; fail=1; }
  grep -q . "$WORK/journal" && { echo "FAIL: commands ran in a folder of another account"; fail=1; }
fi

[ $fail -eq 0 ] && echo "cli planted state: all checks passed"
exit $fail
