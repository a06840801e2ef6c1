#!/bin/bash
# Runs a test of 32-bit Windows programs so that what it sets up for Wine's
# 32-bit loader stays with it:
#   wine32_isolated.sh COMMAND [ARGS...]
# Where the kernel runs 32-bit programs, COMMAND just runs. Where it
# refuses them, COMMAND runs in a user and mount namespace of its own with
# a binfmt_misc of its own (Linux 6.7 and later), where wine32_ready.sh
# registers i386 programs to qemu. Registered for the whole machine, every
# Wine prefix made meanwhile would set up its 32-bit side under emulation
# too, a matter of minutes for each 64-bit test. Where the kernel has no
# such binfmt_misc, COMMAND runs as it is and the registration is the
# machine's (said in one line).
set -u

if [ -z "${VELMOR_WINE32_ISOLATED:-}" ] &&
   { [ -n "${VELMOR_WINE32_EMULATE:-}" ] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; }; then
  own_binfmt='mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc'
  if unshare --user --map-root-user --mount sh -c "$own_binfmt" 2>/dev/null; then
    exec env VELMOR_WINE32_ISOLATED=1 \
      unshare --user --map-root-user --mount sh -c "$own_binfmt && exec \"\$@\"" sh "$@"
  fi
  echo "32-bit Wine: no binfmt_misc of this test's own here; i386 programs are registered for the whole machine" >&2
fi
exec "$@"
