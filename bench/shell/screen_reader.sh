#!/usr/bin/env bash
# What the screen readers' bridge costs, under a private Xvfb and a private session bus: time from
# start to the first frame without and with the accessibility bus, CPU per frame while the mouse
# moves over the window with and without a client listening, and the idle window's CPU with the
# client connected. With a second program (a build without the bridge, say main's), each figure
# is taken for both, in turn, under the same load. Prints figures; never fails on a figure.
# Usage: bench/shell/screen_reader.sh PATH-TO-BUILT-TAMBRIK [PATH-TO-ANOTHER-BUILD]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bus_launcher=/usr/libexec/at-spi-bus-launcher
if [[ -z ${TAMBRIK_PRIVATE_BUS:-} ]]; then
    if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || [[ ! -x $bus_launcher ]] ||
        ! command -v dbus-run-session >/dev/null; then
        echo "screen reader figures need pyatspi, at-spi-bus-launcher and dbus-run-session"
        exit 0
    fi
    export TAMBRIK_PRIVATE_BUS=1
    exec 3>&2
    exec dbus-run-session -- bash -c 'exec 2>&3 3>&-; exec bash "$0" "$@"' "$0" "$@" 2>/dev/null
fi
source "$here/../../tools/x-session.sh"
mkdir "$work/this" "$work/other"
cp "$1" "$work/this/tambrik"
builds=(this)
if [[ $# -ge 2 ]]; then
    cp "$2" "$work/other/tambrik"
    builds+=(other)
fi
start_x_server
# Start-up runs of both builds in turn.
first_frames() {
    local other=()
    [[ ${#builds[@]} -eq 2 ]] && other=("$work/other/tambrik")
    "$@" /usr/bin/python3 "$here/first_frame.py" "$work/this/tambrik" 9 "${other[@]}" | sed "s|$work/||"
}
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

echo "start, no session bus:"
first_frames env -u DBUS_SESSION_BUS_ADDRESS

"$bus_launcher" --launch-immediately >/dev/null 2>&1 &
bus_pid=$!
client_pid=""
cleanup_more() {
    [[ -z $client_pid ]] || kill "$client_pid" 2>/dev/null || true
    kill "$bus_pid" 2>/dev/null || true
}
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done
echo "start, accessibility bus:"
first_frames env

# A client as a screen reader is one: it reads the whole tree once and then listens for every
# event the program sends, until it is killed.
start_client() {
    /usr/bin/python3 - >/dev/null 2>&1 <<'PY' &
import pyatspi
def walk(node):
    for child in node:
        if child is not None:
            child.name, child.getState()
            walk(child)
for app in pyatspi.Registry.getDesktop(0):
    if app is not None and app.name == "Тамбрик":
        walk(app)
def heard(event):
    pass
for kind in ("object:", "focus:", "window:"):
    pyatspi.Registry.registerEventListener(heard, kind)
pyatspi.Registry.start()
PY
    client_pid=$!
    sleep 2
}

# CPU ticks over frames of mouse moves across the window (each move is one frame), and 10 s of an
# idle window.
mouse_frames=400
mouse_cpu() {
    local before after
    before=$(cpu_ticks "$app_pid")
    for i in $(seq "$mouse_frames"); do
        xdotool mousemove --window "$window" $((100 + i % 600)) $((100 + (i * 7) % 400))
    done
    after=$(cpu_ticks "$app_pid")
    awk -v t=$((after - before)) -v n="$mouse_frames" -v hz="$ticks_per_second" \
        'BEGIN { printf "%d clock ticks over %d mouse moves (a frame each), %.3f ms per move\n", t, n, t * 1000 / hz / n }'
}
idle_cpu() {
    sleep 1
    local before after
    before=$(cpu_ticks "$app_pid")
    sleep 10
    after=$(cpu_ticks "$app_pid")
    echo "$((after - before)) clock ticks in 10 s (1 tick = $((1000 / ticks_per_second)) ms)"
}
# From a client's press of the theme button, in an idle window, to the button's new name as the
# client reads it: the request's way through the bridge, the loop's wake-up and the frames.
press_answer() {
    /usr/bin/python3 - <<'PY'
import statistics, time
import pyatspi
def find(node, name):
    for child in node:
        if child is None:
            continue
        if child.name == name:
            return child
        found = find(child, name)
        if found is not None:
            return found
app = next(a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "Тамбрик")
button = find(app, "Тема: тёмная") or find(app, "Тема: светлая")
times = []
for _ in range(10):
    time.sleep(0.5)  # idle again
    before = button.name
    started = time.monotonic()
    button.queryAction().doAction(0)
    while button.name == before:
        time.sleep(0.001)
    times.append((time.monotonic() - started) * 1000)
print(f"median {statistics.median(times):.1f} ms, longest {max(times):.1f} ms of 10")
PY
}
run_program() {
    local build=$1
    shift
    env "$@" "$work/$build/tambrik" >/dev/null 2>&1 &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^Тамбрик$' | head -n 1)
    sleep 1
}
stop_program() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# A few records, so that the tree holds a list.
/usr/bin/python3 - "$work/this/app_data.json" "$work/other/app_data.json" <<'PY'
import sys
for path in sys.argv[1:]:
  with open(path, "w", encoding="utf-8") as f:
    f.write('{"schema": 1, "next_id": 21, "items": [')
    f.write(",".join('{"id": %d, "title": "Запись номер %d"}' % (i, i) for i in range(1, 21)))
    f.write('], "dark": true}')
PY

for round in 1 2 3; do
    for build in "${builds[@]}"; do
        run_program "$build" -u DBUS_SESSION_BUS_ADDRESS
        echo "round $round, $build, mouse, no bus:              $(mouse_cpu)"
        stop_program
        run_program "$build"
        start_client
        echo "round $round, $build, mouse, client listening:    $(mouse_cpu)"
        if [[ $round -eq 1 && $build == this ]]; then
            echo "round $round, $build, idle, client listening:     $(idle_cpu)"
            echo "round $round, $build, a press answered, idle window: $(press_answer)"
        fi
        stop_program
        kill "$client_pid" 2>/dev/null || true
        client_pid=""
    done
done
