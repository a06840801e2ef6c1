#!/bin/bash
# Makes Wine's 32-bit loader runnable and says in one line how 32-bit
# programs run on this machine; exit code 1 when they cannot run at all.
#   wine32_ready.sh            make ready (needs root where it registers)
#   wine32_ready.sh --probe    only say which way it would go
#
# The loader (/usr/lib/wine/wine, from wine32:i386) is a 32-bit Linux
# program. Where the kernel runs those, it runs natively. Where it refuses
# them ("Exec format error"), qemu's user emulation runs it: binfmt_misc is
# mounted if it is not, and i386 ELF programs are registered to
# qemu-i386-static with the F flag (the interpreter is opened once, at
# registration) unless a handler for them is registered already. Under
# emulation each Windows process takes about a minute to start. The 32-bit
# tests run this inside wine32_isolated.sh, which gives them a binfmt_misc
# of their own, so the registration does not reach other tests. Safe to
# run again and at the same time as another run. VELMOR_WINE32_EMULATE=1
# takes the emulation road even where the kernel runs 32-bit programs (to
# try on such a machine what a machine that refuses them does).
set -u

loader=/usr/lib/wine/wine
qemu=/usr/bin/qemu-i386-static
binfmt=/proc/sys/fs/binfmt_misc
# The first 20 bytes of an i386 ELF executable or shared object, and the
# bits of them that count (qemu's own values).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# The enabled binfmt_misc entry that takes i386 ELF programs, if any.
i386_handler() {
  local entry
  for entry in "$binfmt"/*; do
    [ -f "$entry" ] || continue
    case ${entry##*/} in register|status) continue ;; esac
    grep -qx enabled "$entry" 2>/dev/null || continue
    grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" && { echo "$entry"; return 0; }
  done
  return 1
}

runs() { "$loader" --version >/dev/null 2>&1; }

say_how() {
  local handler
  if handler=$(i386_handler); then
    echo "32-bit Wine: under user emulation ($(sed -n 's/^interpreter //p' "$handler"), binfmt_misc ${handler##*/})"
  else
    echo "32-bit Wine: natively (the kernel runs 32-bit programs)"
  fi
}

if [ ! -x "$loader" ]; then
  echo "32-bit Wine: not installed ($loader; install wine32:i386)" >&2
  exit 1
fi
emulate=${VELMOR_WINE32_EMULATE:-}
if [ "${1:-}" = --probe ]; then
  if [ -z "$emulate" ] && runs; then
    say_how
  elif [ -x "$qemu" ]; then
    echo "32-bit Wine: under user emulation ($qemu), in each 32-bit test's own binfmt_misc"
  else
    echo "32-bit Wine: cannot run (the kernel refuses 32-bit programs and $qemu is missing)"
  fi
  exit 0
fi
if [ -z "$emulate" ] || i386_handler >/dev/null; then
  if runs; then
    say_how
    exit 0
  fi
fi
# Emulation where the kernel runs 32-bit programs is a trial: it must not
# reach the rest of the machine.
if [ -n "$emulate" ] && [ -z "${VELMOR_WINE32_ISOLATED:-}" ]; then
  echo "32-bit Wine: VELMOR_WINE32_EMULATE is for runs inside wine32_isolated.sh" >&2
  exit 1
fi

[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null
if [ ! -e "$binfmt/register" ]; then
  echo "32-bit Wine: the kernel refuses 32-bit programs and binfmt_misc cannot be mounted" >&2
  exit 1
fi
if ! i386_handler >/dev/null; then
  [ -x "$qemu" ] || { echo "32-bit Wine: $qemu is missing (install qemu-user-static)" >&2; exit 1; }
  # A run at the same time may have registered it first: then the write
  # fails and the handler is there all the same.
  printf '%s' ":qemu-i386:M::$magic:$mask:$qemu:F" >"$binfmt/register" 2>/dev/null
fi
if runs; then
  say_how
  exit 0
fi
echo "32-bit Wine: $loader does not run, natively or under emulation:" >&2
"$loader" --version >&2
exit 1
