#!/usr/bin/env bash
# The main job without a display: a new installation by the setup engine into
# a demo drive, driven through velmor-setup-cli on the native build.
set -euo pipefail
BUILD=${1:?usage: run_demo.sh BUILD_DIR}
DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO/c/VelmorPaySource/resources/app.asar.unpacked" "$DEMO/c/VelmorPaySource/scripts"
head -c 3000000 /dev/urandom > "$DEMO/c/VelmorPaySource/resources/app.asar"
echo "native" > "$DEMO/c/VelmorPaySource/resources/app.asar.unpacked/addon.node"
printf 'demo\n' > "$DEMO/c/VelmorPaySource/VelmorPay.exe"
export VELMOR_DRIVES="C=$DEMO/c"
# First a file update of an existing installation: the runner named like the
# file-update edition.
mkdir -p "$DEMO/c/VelmorPay/resources"
cp "$BUILD/tools/velmor-setup-cli/velmor-setup-cli" "$DEMO/velmor-setup-cli-DosyaUpdate"
"$DEMO/velmor-setup-cli-DosyaUpdate" --install-dir 'C:\VelmorPay' --source 'C:\VelmorPaySource'
