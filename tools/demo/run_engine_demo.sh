#!/usr/bin/env bash
# The main job without Windows: a demo payload is packed into an installer by
# velmor-pack, taken out again by the installer's own extractor, and installed
# by the setup engine (velmor-setup-cli) into a demo drive D, with all five
# options. The database tools are bridges to Debian's MariaDB, so the demo
# ends with a real server on 127.0.0.1:3307 holding the database zuvevuvi;
# it is queried, then stopped.
set -euo pipefail
BUILD=$(cd "${1:?usage: run_engine_demo.sh BUILD_DIR}" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DEMO="$BUILD/demo"
STANDINS="$ROOT/tests/standins"

if [ -d "$DEMO/state" ]; then
  VELMOR_STATE="$DEMO/state" VELMOR_DRIVES="C=$DEMO/c;D=$DEMO/d" VELMOR_STANDINS="$STANDINS" \
    VELMOR_CMDLINE='cmd.exe /C "net stop ZuvevuVI"' "$STANDINS/cmd.exe" /C "net stop ZuvevuVI" \
    >/dev/null 2>&1 || true
fi
rm -rf "$DEMO"
mkdir -p "$DEMO/c/Temp" "$DEMO/c/Users/Public/Desktop" "$DEMO/d" "$DEMO/state" "$DEMO/registry"

# The application tree, as the build of the application would deliver it.
TREE="$DEMO/tree"
mkdir -p "$TREE/resources/app.asar.unpacked/build" "$TREE/scripts" "$TREE/mariadb/bin" \
  "$TREE/VelmorServis" "$TREE/locales"
head -c 4000000 /dev/urandom > "$TREE/resources/app.asar"
echo "native addon" > "$TREE/resources/app.asar.unpacked/build/addon.node"
for l in tr en de; do echo "$l" > "$TREE/locales/$l.pak"; done
cp "$ROOT/tests/fixtures/init-database.sql" "$TREE/scripts/init-database.sql"
cp "$STANDINS/mariadb-install-db.exe" "$STANDINS/mariadbd.exe" "$STANDINS/mariadb.exe" "$TREE/mariadb/bin/"
SERVER="$BUILD/tests/standins/velmor_server/VelmorServer.exe"  # the sync service stand-in
[ -x "$SERVER" ] && cp "$SERVER" "$TREE/VelmorServis/VelmorServer.exe"
for exe in VelmorPay.exe Baskio.exe "Uninstall VelmorPay.exe"; do
  printf '#!/bin/sh\nexit 0\n' > "$TREE/$exe"
  chmod +x "$TREE/$exe"
done

export VELMOR_DRIVES="C=$DEMO/c;D=$DEMO/d" VELMOR_PATH="$STANDINS" VELMOR_STANDINS="$STANDINS" \
  VELMOR_STATE="$DEMO/state" VELMOR_TEMP='C:\Temp' VELMOR_REGISTRY="$DEMO/registry" \
  VELMOR_COMMON_DESKTOP='C:\Users\Public\Desktop'

PACK="$BUILD/tools/velmor-pack/velmor-pack"
echo "MZ demo installer stub" > "$DEMO/stub.exe"
"$PACK" build --stub "$DEMO/stub.exe" --dir "$TREE" -o "$DEMO/c/VelmorPaySetup.exe"
"$PACK" verify "$DEMO/c/VelmorPaySetup.exe"
SOURCE=$("$PACK" extract "$DEMO/c/VelmorPaySetup.exe" | tail -n 1)
echo "Payload: $SOURCE"
# A ZIP payload carries no Unix permission bits, and Windows needs none; the
# native stand-ins of the Windows programs do.
find "$DEMO/c/Temp" -name '*.exe' -exec chmod +x {} +

status=0
"$BUILD/tools/velmor-setup-cli/velmor-setup-cli" --install-dir 'D:\VelmorPay' --source "$SOURCE" || status=$?

if [ $status -eq 0 ]; then
  echo
  echo "Ürünler (zuvevuvi.urunler):"
  mariadb -h 127.0.0.1 -P 3307 -u root -phguqjz639 zuvevuvi \
    -e "SELECT barkod, urun_adi, satis_fiyati_1 FROM urunler" || status=$?
fi
# Stop the services the installation started.
for svc in ZuvevuVI VelmorService; do
  VELMOR_CMDLINE="cmd.exe /C \"net stop $svc\"" "$STANDINS/cmd.exe" /C "net stop $svc" >/dev/null 2>&1 || true
done
exit $status
