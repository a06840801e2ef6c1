#!/bin/bash
# Runs the 32-bit build's unit tests (one Windows program) in a 64-bit
# prefix through Wine's 32-bit loader:
#   unit_tests_wine32.sh WINDOWS_UNIT_TESTS.exe THREAD_CENSUS.so NATIVE_TEST_PROGRAM...
#
# Where the kernel runs 32-bit programs, every test runs. Where qemu's user
# emulation runs Wine's 32-bit loader, only the tests that start no thread
# run: the emulator (Debian 12's qemu 7.2) crashes 32-bit Wine programs
# with several threads at random ("qemu: uncaught target signal 11"), a
# program of a few lines that only starts and joins threads included. Which
# tests start a thread is measured, not listed by hand: each test of the
# native test programs built from the same sources runs alone with
# THREAD_CENSUS.so preloaded, which marks any thread it starts. The tests
# left out are named in one line.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 WINDOWS_UNIT_TESTS.exe THREAD_CENSUS.so NATIVE_TEST_PROGRAM..." >&2
  exit 2
fi
here=$(dirname "$0")
program=$1
census_lib=$2
shift 2

how=$("$here/wine32_ready.sh") || exit 2
echo "$how"
case $how in
  *emulation*) ;;
  *) exec "$here/run_under_wine.sh" --32 "$program" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-census-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The full names (Suite.Test) of a native gtest program's tests.
list_tests() {
  "$1" --gtest_list_tests | awk '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { print suite $1 }' | grep -v 'DISABLED_'
}

# Prints the names of the tests of the native programs that start a thread.
tests_that_start_threads() {
  local native name
  for native in "$@"; do
    list_tests "$native" >"$work/names" || { echo "cannot list the tests of $native" >&2; return 1; }
    while IFS= read -r name; do
      rm -f "$work/mark"
      VELMOR_THREAD_CENSUS="$work/mark" LD_PRELOAD="$census_lib" \
        "$native" --gtest_filter="$name" >/dev/null 2>&1 </dev/null
      [ -e "$work/mark" ] && echo "$name"
    done <"$work/names"
  done
  return 0
}

threaded=$(tests_that_start_threads "$@") || exit 2
total=0
for native in "$@"; do
  total=$((total + $(list_tests "$native" | wc -l)))
done
left_out=$(grep -c . <<<"$threaded")
by_suite=$(sed 's/\..*//' <<<"$threaded" | sort | uniq -c | awk '{ printf "%s%s (%s)", sep, $2, $1; sep = ", " }')
echo "32-bit unit tests under emulation: left out $left_out of $total tests, those that start a thread" \
  "(qemu's user emulation crashes 32-bit Wine programs with several threads at random): ${by_suite:-none}"
if [ "$left_out" -eq 0 ]; then
  exec "$here/run_under_wine.sh" --32 "$program"
fi
exec "$here/run_under_wine.sh" --32 "$program" --gtest_filter="-$(paste -sd: <<<"$threaded")"
