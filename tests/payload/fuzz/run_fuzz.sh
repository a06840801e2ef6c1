#!/bin/sh
# Builds a fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a while on a fresh seed corpus.
#
#   run_fuzz.sh WORK_DIR [SECONDS] [payload|journal]
#
# payload (the default) fuzzes the trailer and the ZIP reader; journal the
# update journal's reader and the roll-back acting on it.
#
# ctest runs it for 20 seconds. For a longer search, run it by hand, e.g.
#   tests/payload/fuzz/run_fuzz.sh /tmp/payload-fuzz 3600
# The corpus grows in WORK_DIR/corpus and is kept between runs; crashes are
# written to WORK_DIR as crash-* files, which the fuzzer binary replays:
#   WORK_DIR/payload_fuzz WORK_DIR/crash-...
set -eu
work=$1
seconds=${2:-20}
target=${3:-payload}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "$work/corpus"
# The platform's sources that belong to no operating system, as the build's
# own list takes them: the fake platform stands in for the rest.
common=""
for f in "$root"/src/platform/*.cpp; do
  case "${f##*/}" in posix_*|win32_*) ;; *) common="$common $f" ;; esac
done
if [ "$target" = journal ]; then
  sources="$root/src/engine/update_journal.cpp $root/src/engine/update_transaction.cpp $root/src/engine/journal_guard.cpp $root/src/engine/backup_leftovers.cpp"
else
  sources="$root/src/payload/*.cpp"
fi
# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -I"$root/tests" \
  "$here/${target}_fuzz.cpp" $sources $common \
  "$root/tests/fake_platform.cpp" -lz -o "$work/${target}_fuzz"
if [ "$target" = journal ]; then
  mkdir -p "$work/seeds"
  printf 'VELMORPAY-UPDATE 1\r\nS VelmorService\r\nC newfolder\r\nA newfolder\\x.dll\r\nR VelmorPay.exe\r\nM resources\\app.asar\tresources\\old_app.asar\r\nU 2\r\n' \
    > "$work/seeds/update"
  printf 'VELMORPAY-UPDATE 1\r\nA ..\\outside.txt\r\nR lnk\\seen.txt\r\nA C:\\outside.txt\r\n' > "$work/seeds/planted"
else
  python3 "$here/make_seeds.py" "$work/seeds"
fi
cd "$work"
./"${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
  -print_final_stats=1 corpus seeds
