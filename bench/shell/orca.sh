#!/usr/bin/env bash
# What the program costs and feels like with the screen reader Orca running beside it, under a
# private Xvfb, session bus and accessibility bus (Orca as tests/shell/e2e/orca.sh runs it,
# speech going nowhere): time from start to the first frame without and with Orca, CPU per frame
# while the mouse moves over the window and while keys are typed, without and with Orca, and the
# idle window's CPU with Orca over 10 s. Prints figures; never fails on a figure.
# Usage: bench/shell/orca.sh PATH-TO-BUILT-TAMBRIK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/shell/e2e/orca_session.sh"
if [[ -z ${TAMBRIK_SESSION_BUS:-} ]]; then
    if why=$(orca_missing); then
        echo "Orca figures cannot be taken here: $why"
        exit 0
    fi
    export TAMBRIK_SESSION_BUS=1
    exec 3>&2
    exec dbus-run-session -- bash -c 'exec 2>&3 3>&-; exec bash "$0" "$@"' "$0" "$@" 2>/dev/null
fi
export LC_ALL=C.UTF-8
source "$here/../../tools/x-session.sh"
source "$here/../../tests/shell/e2e/orca_session.sh"
cp "$1" "$work/tambrik"
start_x_server
start_accessibility_bus
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# A few records, so that the tree holds a list.
/usr/bin/python3 - "$work/app_data.json" <<'PY'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write('{"schema": 1, "next_id": 21, "items": [')
    f.write(",".join('{"id": %d, "title": "Запись номер %d"}' % (i, i) for i in range(1, 21)))
    f.write('], "dark": true}')
PY

run_program() {
    "$work/tambrik" >/dev/null 2>&1 &
    app_pid=$!
    wait_for_window 20  # mapped before it is focused, or X refuses the focus
    sleep 2
}
stop_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}
# CPU ticks of the program, and of Orca where it runs, over mouse moves across the window (each
# move is one frame).
mouse_frames=400
mouse_cpu() {
    local before after orca_before=0 orca_after=0
    before=$(cpu_ticks "$app_pid")
    [[ -z $orca_pid ]] || orca_before=$(cpu_ticks "$orca_pid")
    for i in $(seq "$mouse_frames"); do
        xdotool mousemove --window "$window" $((100 + i % 600)) $((100 + (i * 7) % 400))
    done
    after=$(cpu_ticks "$app_pid")
    [[ -z $orca_pid ]] || orca_after=$(cpu_ticks "$orca_pid")
    awk -v t=$((after - before)) -v o=$((orca_after - orca_before)) -v n="$mouse_frames" \
        -v hz="$ticks_per_second" -v orca="$orca_pid" \
        'BEGIN { printf "%.3f ms per move (%d ticks over %d moves)", t * 1000 / hz / n, t, n
                 if (orca != "") printf ", Orca %d ticks", o
                 printf "\n" }'
}
# The same over keys typed into the input row (a letter, then Backspace): each key goes to Orca
# first, and Orca echoes it.
typed_keys=200
keys_cpu() {
    local before after orca_before=0 orca_after=0
    before=$(cpu_ticks "$app_pid")
    [[ -z $orca_pid ]] || orca_before=$(cpu_ticks "$orca_pid")
    for _ in $(seq $((typed_keys / 2))); do
        xdotool key --delay 20 a BackSpace
    done
    after=$(cpu_ticks "$app_pid")
    [[ -z $orca_pid ]] || orca_after=$(cpu_ticks "$orca_pid")
    awk -v t=$((after - before)) -v o=$((orca_after - orca_before)) -v n="$typed_keys" \
        -v hz="$ticks_per_second" -v orca="$orca_pid" \
        'BEGIN { printf "%.3f ms per key (%d ticks over %d keys)", t * 1000 / hz / n, t, n
                 if (orca != "") printf ", Orca %.3f ms per key", o * 1000 / hz / n
                 printf "\n" }'
}
idle_cpu() {
    sleep 1
    local before after orca_before orca_after
    before=$(cpu_ticks "$app_pid")
    orca_before=$(cpu_ticks "$orca_pid")
    sleep 10
    after=$(cpu_ticks "$app_pid")
    orca_after=$(cpu_ticks "$orca_pid")
    echo "program $((after - before)) ticks, Orca $((orca_after - orca_before)) ticks in 10 s" \
        "(1 tick = $((1000 / ticks_per_second)) ms)"
}
first_frames() { /usr/bin/python3 "$here/first_frame.py" "$work/tambrik" 9 | sed "s|$work/||"; }

echo "start to first frame, accessibility bus, no Orca (median of 9):"
first_frames
start_orca 60
echo "start to first frame, Orca running (median of 9):"
first_frames
stop_orca

for round in 1 2 3; do
    run_program
    echo "round $round, mouse, no Orca:     $(mouse_cpu)"
    echo "round $round, keys, no Orca:      $(keys_cpu)"
    stop_program
    start_orca 60
    run_program
    echo "round $round, mouse, Orca running: $(mouse_cpu)"
    echo "round $round, keys, Orca running:  $(keys_cpu)"
    if [[ $round -eq 1 ]]; then
        echo "round $round, idle, Orca running:  $(idle_cpu)"
    fi
    stop_program
    stop_orca
done
