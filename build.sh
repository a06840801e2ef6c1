#!/usr/bin/env bash
# The project's two set-up commands, for a fresh Debian 12 machine as root:
#   ./build.sh demo   builds the installer and runs its main job under Wine
#   ./build.sh test   builds everything and runs every test
# Each installs what it needs first and is safe to run again.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

PACKAGES=(
  cmake make g++ file pkg-config
  zlib1g-dev libgtest-dev googletest libzip-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 wine32:i386 qemu-user-static binfmt-support xvfb xauth x11-utils imagemagick
  mariadb-server mariadb-client
  p7zip-full zip unzip libarchive-tools python3 binutils iproute2
  clang libclang-rt-14-dev osslsigncode openssl time
)

# Installs the Debian packages that are missing; does nothing when all are
# there, so a second run is quick.
install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # wine32:i386 (Wine's 32-bit loader, which runs the 32-bit installer in
  # the tests) comes from the i386 architecture.
  dpkg --add-architecture i386
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local preset=$1; shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# The 32-bit product, the 64-bit build for the tests under Wine, the native
# build with all tests, and the engine's unit tests under ThreadSanitizer.
build_all() {
  configure_and_build win32
  file build/win32/src/wizard/VelmorPaySetup.exe
  configure_and_build win64
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$JOBS" --target engine_unit_tests
  configure_and_build native -DVELMOR_WINE_BUILD_DIR="$ROOT/build/win64" \
    -DVELMOR_WIN32_BUILD_DIR="$ROOT/build/win32" -DVELMOR_TSAN_BUILD_DIR="$ROOT/build/tsan"
}

run_tests() {
  install_packages
  build_all
  # The 32-bit build's tests run Wine's 32-bit loader natively, or under
  # qemu's user emulation where the kernel refuses 32-bit programs (each
  # such test sets it up for itself); said in one line.
  tests/wine/wine32_ready.sh --probe
  # ctest's summary line is the last thing printed. Every test passes the
  # first time: one that fails sometimes is a fault to find, not to repeat.
  ctest --test-dir build/native --output-on-failure -j "$JOBS" --timeout 1800
}

# The installer with a demo payload under Wine: on a desktop the wizard opens
# for the user; without a display a driver clicks through a new installation,
# prints its log and leaves a screenshot of every page.
run_demo() {
  install_packages
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 -j "$JOBS" --target VelmorPaySetup
  file build/win32/src/wizard/VelmorPaySetup.exe
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j "$JOBS" --target e2e_windows_programs
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$JOBS" --target velmor-pack step_headers
  exec bash tools/demo/run_wizard_demo.sh "$ROOT/build/win64" "$ROOT/build/native"
}

case "${1:-}" in
  test) run_tests ;;
  demo) run_demo ;;
  *)
    echo "usage: ./build.sh demo|test" >&2
    exit 2
    ;;
esac
