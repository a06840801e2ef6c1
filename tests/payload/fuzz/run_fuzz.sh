#!/bin/sh
# Builds the payload fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a while on a fresh seed corpus.
#
#   run_fuzz.sh WORK_DIR [SECONDS]
#
# ctest runs it for 20 seconds. For a longer search, run it by hand, e.g.
#   tests/payload/fuzz/run_fuzz.sh /tmp/payload-fuzz 3600
# The corpus grows in WORK_DIR/corpus and is kept between runs; crashes are
# written to WORK_DIR as crash-* files, which the fuzzer binary replays:
#   WORK_DIR/payload_fuzz WORK_DIR/crash-...
set -eu
work=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "$work/corpus"
# The platform's sources that belong to no operating system, as the build's
# own list takes them: the fake platform stands in for the rest.
common=""
for f in "$root"/src/platform/*.cpp; do
  case "${f##*/}" in posix_*|win32_*) ;; *) common="$common $f" ;; esac
done
# shellcheck disable=SC2086
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" -I"$root/tests" \
  "$here/payload_fuzz.cpp" "$root"/src/payload/*.cpp $common \
  "$root/tests/fake_platform.cpp" -lz -o "$work/payload_fuzz"
python3 "$here/make_seeds.py" "$work/seeds"
cd "$work"
./payload_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
  -print_final_stats=1 corpus seeds
