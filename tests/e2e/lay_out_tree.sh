#!/bin/bash
# Lays out the fixture application tree that the end-to-end tests pack into
# the installer:
#   lay_out_tree.sh DEST TAG [ASAR_MB [SMALL_FILES]]
# The programs are the Windows build's stand-ins (E2E_WIN_BUILD); TAG is
# written into the small text files, so that a test can tell which tree a
# file came from; resources\app.asar holds ASAR_MB (default 3) mebibytes of
# random bytes, and its unpacked folder SMALL_FILES (default none) small
# module files besides its native addon. Also in the tree: a top-level Data folder and db-config.json
# and the protected folders Rapor, VelmorServis and mariadb, each with a
# version.txt, for the rules about what each mode copies.
set -euo pipefail

dest=$1
tag=$2
asar_mb=${3:-3}
small_files=${4:-0}
build=${E2E_WIN_BUILD:?E2E_WIN_BUILD names the 64-bit Windows build}
source_dir=${E2E_SOURCE:?E2E_SOURCE names the source tree}
standins=$build/tests/e2e
server=$build/tests/standins/velmor_server/VelmorServer.exe

mkdir -p "$dest"/{resources/app.asar.unpacked/build/Release,mariadb/bin,VelmorServis,scripts,Rapor,Data,locales}

for name in VelmorPay.exe Baskio.exe "Uninstall VelmorPay.exe"; do
  cp "$standins/e2e-app-standin.exe" "$dest/$name"
done
cp "$standins/e2e-install-db-standin.exe" "$dest/mariadb/bin/mariadb-install-db.exe"
cp "$standins/e2e-server-standin.exe" "$dest/mariadb/bin/mariadbd.exe"
cp "$standins/e2e-client-standin.exe" "$dest/mariadb/bin/mariadb.exe"
cp "$standins/e2e-dump-standin.exe" "$dest/mariadb/bin/mariadb-dump.exe"
cp "$server" "$dest/VelmorServis/VelmorServer.exe"
cp "$source_dir/tests/fixtures/init-database.sql" "$dest/scripts/init-database.sql"

head -c "$((asar_mb * 1048576))" /dev/urandom > "$dest/resources/app.asar"
printf 'native addon %s\n' "$tag" > "$dest/resources/app.asar.unpacked/build/Release/printer.node"
modules=$dest/resources/app.asar.unpacked/node_modules
for ((i = 0; i < small_files; i++)); do
  (( i % 100 == 0 )) && mkdir -p "$modules/m$((i / 100))"
  printf 'module.exports = %d; // %s\n' "$i" "$tag" > "$modules/m$((i / 100))/f$i.js"
done
printf 'locale %s\n' "$tag" > "$dest/locales/tr.pak"
for folder in . resources mariadb VelmorServis Rapor; do
  printf '%s\n' "$tag" > "$dest/$folder/version.txt"
done
printf 'payload %s\n' "$tag" > "$dest/db-config.json"
printf 'never copied %s\n' "$tag" > "$dest/Data/from-payload.txt"
