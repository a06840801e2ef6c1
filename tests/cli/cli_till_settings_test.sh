#!/usr/bin/env bash
# What a chain sets for its tills, through velmor-setup-cli on real folders:
#   - the folders above the installation folder: a symlinked parent (the
#     POSIX form of a junction) and one others may write are refused before
#     anything runs, for a new installation and for an update; a sound
#     nested parent is used;
#   - --db-password-file: a file others may read, or one in a symlinked
#     folder, is refused; a file for the owner alone is read and its content
#     never printed;
#   - an update older than the installed DisplayVersion is refused and
#     changes nothing; --allow-downgrade lets it run.
set -euo pipefail
CLI=${1:?usage: cli_till_settings_test.sh PATH_TO_velmor-setup-cli}
WORK=$(mktemp -d /tmp/velmor-till-XXXXXX)
C="$WORK/c"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/bin" "$WORK/registry"
cat > "$WORK/bin/cmd.exe" <<'SH'
#!/bin/sh
printf '%s\n' "$VELMOR_CMDLINE" >> "$VELMOR_TEST_JOURNAL"
SH
chmod +x "$WORK/bin/cmd.exe"
cp "$CLI" "$WORK/velmor-setup-cli-DosyaUpdate"
export VELMOR_DRIVES="C=$C" VELMOR_PATH="$WORK/bin" VELMOR_TEST_JOURNAL="$WORK/journal"
export VELMOR_REGISTRY="$WORK/registry"
ENTRY="$WORK/registry/SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorPay"
umask 022
fail=0

# An installed tree at $1 (a host folder), a source tree with a new archive,
# and no registry entry.
lay_out() {
  rm -rf "$C" "$WORK/elsewhere" && mkdir -p "$C/src/resources" "$WORK/elsewhere"
  head -c 5000 /dev/zero > "$C/src/resources/app.asar"
  mkdir -p "$1/resources" "$1/Data/zuvevuvi"
  echo old > "$1/resources/app.asar"
  echo old > "$1/VelmorPay.exe"
  rm -f "$ENTRY"
  : > "$WORK/journal"
}

# expect NAME EXIT_CODE LINE: the last run's exit code and a line of its log.
expect() {
  local name=$1 code=$2 line=$3
  [ "$rc" = "$code" ] || { echo "FAIL $name: exit code $rc, not $code"; cat "$WORK/out" "$WORK/err"; fail=1; }
  grep -qxF -- "$line" "$WORK/out" || { echo "FAIL $name: no line '$line'"; cat "$WORK/out"; fail=1; }
}

# untouched NAME FOLDER: the installed tree is as laid out and nothing ran.
untouched() {
  [ "$(cat "$2/resources/app.asar")" = old ] || { echo "FAIL $1: app.asar was replaced"; fail=1; }
  [ ! -e "$2/update.journal" ] && [ ! -e "$2/update.backup" ] || { echo "FAIL $1: an update began"; fail=1; }
  [ ! -s "$WORK/journal" ] || { echo "FAIL $1: commands ran:"; cat "$WORK/journal"; fail=1; }
}

update() {
  rc=0
  "$WORK/velmor-setup-cli-DosyaUpdate" --source 'C:\src' "$@" > "$WORK/out" 2> "$WORK/err" || rc=$?
}

# --- A symlinked parent: C:\Kasa leads to a folder of someone else's.
lay_out "$WORK/elsewhere/VelmorPay"
ln -s "$WORK/elsewhere" "$C/Kasa"
update --install-dir 'C:\Kasa\VelmorPay'
expect "symlinked parent, update" 1 \
  '!!! HATA: Kurulum yolundaki bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle kullanılmadı: C:\Kasa'
untouched "symlinked parent, update" "$WORK/elsewhere/VelmorPay"
rm -rf "$WORK/elsewhere/VelmorPay"
rc=0
"$CLI" --install-dir 'C:\Kasa\VelmorPay' --source 'C:\src' > "$WORK/out" 2> "$WORK/err" || rc=$?
expect "symlinked parent, new installation" 1 \
  '!!! HATA: Kurulum yolundaki bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle kullanılmadı: C:\Kasa'
[ -z "$(ls -A "$WORK/elsewhere")" ] || { echo "FAIL new installation: something was made through the link"; fail=1; }
[ ! -s "$WORK/journal" ] || { echo "FAIL new installation: commands ran"; fail=1; }

# --- A parent others may write.
lay_out "$C/Kasa/VelmorPay"
chmod 0777 "$C/Kasa"
update --install-dir 'C:\Kasa\VelmorPay'
expect "writable parent" 1 \
  '!!! HATA: Kurulum yolundaki bir klasörü yönetici olmayan kullanıcılar değiştirebiliyor, güvenlik nedeniyle kullanılmadı: C:\Kasa (yazma izni yalnızca yöneticilerde olmalı ya da başka klasör seçilmeli)'
untouched "writable parent" "$C/Kasa/VelmorPay"

# --- A sound nested parent is used.
chmod 0755 "$C/Kasa"
update --install-dir 'C:\Kasa\VelmorPay'
expect "sound parent" 0 'DOSYA GÜNCELLEME BAŞARIYLA TAMAMLANDI'

# --- The password file.
lay_out "$C/VelmorPay"
mkdir -p "$C/Kurulum"
printf 'Zincir.2026\r\n' > "$C/Kurulum/sifre.txt"
chmod 0644 "$C/Kurulum/sifre.txt"
update --install-dir 'C:\VelmorPay' --db-password-file 'C:\Kurulum\sifre.txt'
expect "password file others may read" 1 \
  '!!! HATA: Şifre dosyasını yönetici olmayan kullanıcılar okuyabiliyor ya da değiştirebiliyor, güvenlik nedeniyle kullanılmadı: C:\Kurulum\sifre.txt (dosyaya yalnızca Administrators ve SYSTEM erişebilmeli)'
untouched "password file others may read" "$C/VelmorPay"
chmod 0600 "$C/Kurulum/sifre.txt"
mkdir -p "$WORK/elsewhere" && mv "$C/Kurulum" "$WORK/elsewhere/" && ln -s "$WORK/elsewhere/Kurulum" "$C/Kurulum"
update --install-dir 'C:\VelmorPay' --db-password-file 'C:\Kurulum\sifre.txt'
expect "password file in a symlinked folder" 1 \
  '!!! HATA: Şifre dosyasının yolundaki bir klasör bir bağlantı (junction/symlink), güvenlik nedeniyle kullanılmadı: C:\Kurulum'
rm "$C/Kurulum" && mv "$WORK/elsewhere/Kurulum" "$C/Kurulum"
update --install-dir 'C:\VelmorPay' --db-password-file 'C:\Kurulum\sifre.txt'
expect "password file for administrators" 0 'Veritabanı şifresi dosyadan alındı: C:\Kurulum\sifre.txt'
! grep -q Zincir "$WORK/out" "$WORK/err" || { echo "FAIL the password was printed"; fail=1; }

# --- An older update than the installed version.
lay_out "$C/VelmorPay"
printf 'SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmorPay\nDisplayVersion\tREG_SZ\t3.10.0\n' > "$ENTRY"
update --install-dir 'C:\VelmorPay'
expect "older update" 1 \
  '!!! HATA: Kurulu sürüm (3.10.0) bu paketin sürümünden (3.2.0) daha yeni; eski sürüme dönülmedi, hiçbir şey değiştirilmedi. Bilerek eski sürüme dönmek için kurulumu /ALLOWDOWNGRADE anahtarıyla çalıştırın.'
untouched "older update" "$C/VelmorPay"
grep -qxF "$(printf 'DisplayVersion\tREG_SZ\t3.10.0')" "$ENTRY" || { echo "FAIL the entry changed"; fail=1; }
update --install-dir 'C:\VelmorPay' --allow-downgrade
expect "older update allowed" 0 \
  '  ! UYARI: /ALLOWDOWNGRADE verildi, sürüm denetimi atlandı: kurulu 3.10.0, paket 3.2.0'
grep -qxF "$(printf 'DisplayVersion\tREG_SZ\t3.2.0')" "$ENTRY" || { echo "FAIL the entry names no 3.2.0"; fail=1; }

# --- A password and a password file together are one too many.
rc=0
"$CLI" --install-dir 'C:\VelmorPay' --source 'C:\src' --password x --db-password-file 'C:\Kurulum\sifre.txt' \
  > "$WORK/out" 2> "$WORK/err" || rc=$?
[ "$rc" = 2 ] && grep -q -- '--db-password-file FILE' "$WORK/err" ||
  { echo "FAIL --password with --db-password-file: exit code $rc"; fail=1; }

[ "$fail" = 0 ] && echo "all till settings cases passed"
exit "$fail"
