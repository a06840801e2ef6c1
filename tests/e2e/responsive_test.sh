#!/bin/bash
# The window stays responsive: a new installation from a payload of over
# 200 MB (a large archive and thousands of small files), while the UI
# driver asks the window every 20 ms for an answer (SendMessageTimeout with
# WM_NULL), during the extraction and during the engine's run. A probe may
# take no more than 1000 ms beyond what an idle reference window in another
# process takes in the same instant (the machine's own load): a window whose
# thread does the work stops answering for seconds, while a busy machine
# (a build beside the test, an emulated 32-bit Wine) delays single answers
# by some 100 ms, which is no fault of the window. The report prints the
# worst answers against the aim of 100 ms; E2E_PROBE_LIMIT_MS sets the
# limit (100 for a quiet machine), E2E_STRICT_PROBE=1 applies it to every
# whole answer time instead.
source "$(dirname "$0")/lib.sh"
e2e_begin responsive

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320 210 5000
pack_installer "$WORK/tree" VelmorPaySetup.exe
payload=$(stat -c %s "$C/dist/VelmorPaySetup.exe")
[ "$payload" -gt $((200 * 1048576)) ] || fail "the installer is only $payload bytes"
start_installer VelmorPaySetup.exe

limit=${E2E_PROBE_LIMIT_MS:-1000}
report=$(drive <<EOF
wait-window 60000
click btnNext
wait btnNext enabled 10000
probe-start
click btnNext
wait-contains memoLog "Payload çıkartılıyor..." 60000
stopwatch extraction-start
wait-contains memoLog "Payload OK" 600000
stopwatch extraction
probe-report $limit
probe-start
wait-contains memoLog "KURULUM BAŞARIYLA TAMAMLANDI" 900000
stopwatch run
probe-report $limit
wait btnNext visible 30000
expect-text btnNext "Bitir"
EOF
)
log "$(tr -d '\r' <<<"$report" | tr '\n' ';')"
