#!/usr/bin/env bash
# Shell figures under a private Xvfb. Prints them; never fails on a figure.
# Usage: bench/shell/run.sh PATH-TO-BUILT-TAMBRIK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/x-session.sh"
cp "$1" "$work/tambrik"
start_x_server
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# CPU time over 10 s without input, once right after start and once with the input field being
# edited (a blinking text cursor would want frames).
idle() {
    local label=$1
    sleep 1
    local before after
    before=$(cpu_ticks "$app_pid")
    sleep 10
    after=$(cpu_ticks "$app_pid")
    printf 'idle, %-34s %3d clock ticks in 10 s (1 tick = %s ms)\n' "$label:" $((after - before)) \
        $((1000 / ticks_per_second))
}

"$work/tambrik" >/dev/null 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --name '^Тамбрик$' | head -n 1)
idle "fresh window"
xdotool windowfocus --sync "$window"
xdotool type --delay 50 "idle"
idle "text field being edited"
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

echo "start, no data file:           $(/usr/bin/python3 "$here/first_frame.py" "$work/tambrik" 5)"
rm -f "$work/app_data.json"*
/usr/bin/python3 - "$work/app_data.json" <<'PY'
import sys
count = 1_000_000
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('{\n  "schema": 1,\n  "next_id": %d,\n  "items": [' % (count + 1))
    f.write(",".join('\n    {\n      "id": %d,\n      "title": "Запись номер %d"\n    }' % (i, i)
                     for i in range(1, count + 1)))
    f.write('\n  ],\n  "dark": true\n}')
PY
echo "data file of 1,000,000 records: $(du -h "$work/app_data.json" | cut -f1)"
echo "start, 1,000,000 records:      $(/usr/bin/python3 "$here/first_frame.py" "$work/tambrik" 5)"
