#!/bin/bash
# The window stays responsive: a new installation from a payload of over
# 200 MB (a large archive and thousands of small files), while the UI
# driver asks the window every 20 ms for an answer (SendMessageTimeout with
# WM_NULL), during the extraction and during the engine's run. A probe may
# take no more than 100 ms beyond what an idle reference window in another
# process takes in the same instant (the machine's own load).
# E2E_STRICT_PROBE=1 applies 100 ms to every whole answer time instead.
source "$(dirname "$0")/lib.sh"
e2e_begin responsive

"$(dirname "$0")/lay_out_tree.sh" "$WORK/tree" v320 210 5000
pack_installer "$WORK/tree" VelmorPaySetup.exe
payload=$(stat -c %s "$C/dist/VelmorPaySetup.exe")
[ "$payload" -gt $((200 * 1048576)) ] || fail "the installer is only $payload bytes"
start_installer VelmorPaySetup.exe

report=$(drive <<'EOF'
wait-window 60000
click btnNext
wait btnNext enabled 10000
probe-start
click btnNext
wait-contains memoLog "Payload çıkartılıyor..." 60000
stopwatch extraction-start
wait-contains memoLog "Payload OK" 600000
stopwatch extraction
probe-report 100
probe-start
wait-contains memoLog "KURULUM BAŞARIYLA TAMAMLANDI" 900000
stopwatch run
probe-report 100
wait btnNext visible 30000
expect-text btnNext "Bitir"
EOF
)
log "$(tr -d '\r' <<<"$report" | tr '\n' ';')"
