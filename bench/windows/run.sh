#!/usr/bin/env bash
# Figures of tambrik.exe under Wine in a private Xvfb, with its UI Automation provider and without
# it: start to the first frame, CPU while the pointer moves over the window (about a frame a move),
# before and after a client has read the tree, and CPU of an idle window. "Without" is another
# build when one is given (the one before the provider), else the same executable with Wine's
# uiautomationcore.dll disabled, so that the bridge finds no DLL and starts nothing.
# Prints them; never fails on a figure.
# Usage: bench/windows/run.sh PATH-TO-tambrik.exe PATH-TO-uia_client.exe [PATH-TO-other-tambrik.exe]
# ROUNDS sets how many alternate rounds of starts to time (3).
# Needs WINEPREFIX (a prefix that wineboot has created); WINE names the wine64 binary.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$(realpath "$1")
client=$(realpath "$2")
other=${3:+$(realpath "$3")}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
: "${WINEPREFIX:?WINEPREFIX must name a created Wine prefix}"
export WINEDEBUG=-all
source "$here/../../tools/x-session.sh"
cleanup_more() { "$wineserver" -k 2>/dev/null || true; }
mkdir -p "$work/with" "$work/without"
cp "$exe" "$work/with/tambrik.exe"
cp "${other:-$exe}" "$work/without/tambrik.exe"
for mode in with without; do
    printf '#!/bin/sh\ncd "%s" && exec "%s" tambrik.exe\n' "$work/$mode" "$wine" >"$work/start-$mode"
    chmod +x "$work/start-$mode"
done
start_x_server
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# CPU ticks of the program over 10 s of what the arguments do (nothing: sleep).
ticks_during() {
    local before after
    before=$(cpu_ticks "$pid")
    "$@"
    after=$(cpu_ticks "$pid")
    echo $((after - before))
}
idle() { sleep 10; }
# 500 moves, one each 20 ms, between two points inside the window.
move() { xdotool "${moves[@]}"; }

# Wine started afresh for one of the two, its own start-up done once.
use() {
    if [[ $1 == without && -z $other ]]; then
        export WINEDLLOVERRIDES="mscoree,mshtml=;uiautomationcore=d"
    else
        export WINEDLLOVERRIDES="mscoree,mshtml="
    fi
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    /usr/bin/python3 "$here/../shell/first_frame.py" "$work/start-$1" 1 >/dev/null
}

# The start in alternate rounds, each other round the other first, so that a machine busy with
# something else, and what a start leaves cached for the next, weigh on both alike.
for round in $(seq "${ROUNDS:-3}"); do
    order=(without with)
    ((round % 2 == 0)) && order=(with without)
    for mode in "${order[@]}"; do
        use "$mode"
        echo "round $round, $mode provider: start, $(/usr/bin/python3 "$here/../shell/first_frame.py" "$work/start-$mode" 3)"
    done
done

for mode in without with; do
    use "$mode"
    "$work/start-$mode" >/dev/null 2>&1 &
    app_pid=$!
    wait_for_window 60
    pid=$(xdotool getwindowpid "$window")
    moves=()
    for _ in $(seq 250); do
        moves+=(mousemove --window "$window" 400 300 sleep 0.02 mousemove --window "$window" 420 310 sleep 0.02)
    done
    sleep 5  # past the start and the first automatic save's delay
    echo "$mode provider: idle window, $(ticks_during idle) ticks in 10 s (1 tick = $((1000 / ticks_per_second)) ms)"
    echo "$mode provider: 500 pointer moves in 10 s, $(ticks_during move) ticks"
    if [[ $mode == with ]]; then
        "$wine" "$client" >/dev/null 2>&1 || echo "(the client could not read the tree)"
        sleep 1
        echo "$mode provider, a client has read the tree: 500 pointer moves in 10 s, $(ticks_during move) ticks"
        echo "$mode provider, a client has read the tree: idle window, $(ticks_during idle) ticks in 10 s"
    fi
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
done
