#!/usr/bin/env bash
# The accessibility bus is a process of the session, which may end or hang while the program runs.
# Each case starts the program with a private accessibility bus and then:
#   killed        kills the bus's daemon once the program serves it: the bridge's thread ends,
#                 and the window goes on as without a bus;
#   stopped       stops the daemon (SIGSTOP) once the program serves it, and closes the window;
#   stuck_start   stops the daemon before the program starts, so that the bridge's thread hangs
#                 in its first call on the bus, and closes the window while it hangs.
# In each the keyboard adds a record and saves it, and the window's close ends the program with
# status 0 within a few seconds (a thread stuck on the bus is not waited for), printing nothing.
command -v pgrep >/dev/null || { echo "SKIP: no pgrep"; exit 77; }
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

bus_pid=""
daemon_pid=""
cleanup_more() {
    # A stopped daemon takes no SIGTERM until it goes on.
    [[ -z $daemon_pid ]] || kill -KILL "$daemon_pid" 2>/dev/null || true
    [[ -z $bus_pid ]] || kill "$bus_pid" 2>/dev/null || true
}

# A launcher and its bus's daemon of their own, owning the accessibility bus's name on the session
# bus before the program asks for it.
start_accessibility_bus() {
    "$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
    bus_pid=$!
    daemon_pid=""
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.a11y.Bus 2>/dev/null | grep -q true && daemon_pid=$(pgrep -P "$bus_pid" dbus-daemon) &&
            break
        sleep 0.1
    done
    [[ -n $daemon_pid ]] || fail "the accessibility bus did not start: $(cat "$work/bus.log")"
}

stop_accessibility_bus() {
    cleanup_more
    wait "$bus_pid" 2>/dev/null || true
    bus_pid=""
    daemon_pid=""
    # Its name is gone from the session bus before the next launcher asks for it.
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.a11y.Bus 2>/dev/null | grep -q false && return 0
        sleep 0.1
    done
    fail "the accessibility bus's name stayed"
}

# Whether the program's screen readers' bridge has a thread (it names its own).
bridge_thread_runs() {
    grep -qx 'screen-reader' /proc/"$app_pid"/task/*/comm 2>/dev/null
}

# The bridge starts once the window is there, and names its thread as it begins: a slow start (the
# sanitizers' build) may show the window first.
bridge_thread_starts() {
    for _ in $(seq 100); do
        bridge_thread_runs && return 0
        sleep 0.1
    done
    return 1
}

# Waits until a client sees the application on the accessibility bus.
wait_until_served() {
    /usr/bin/python3 - <<'EOF' || fail "no client sees the program on the accessibility bus"
import os, sys, time
import pyatspi
desktop = pyatspi.Registry.getDesktop(0)
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    if any(app is not None and app.name == os.environ["APP_TITLE"] for app in desktop):
        sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
EOF
}

# Closes the window and waits at most $2 s for the program to end; `what` names the case.
close_within() {
    local what=$1 seconds=$2
    /usr/bin/python3 "$x_session_tools/close_window.py" "$window" || fail "$what: could not send WM_DELETE_WINDOW"
    for _ in $(seq $((seconds * 10))); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$what: the program did not end within $seconds s of the close"
    exit_status=0
    wait "$app_pid" || exit_status=$?
    app_pid=""
    [[ $exit_status -eq 0 ]] || fail "$what: exit status $exit_status"
    [[ -s $work/stdout || -s $work/stderr ]] && fail "$what: the program printed something"
    return 0
}

start_x_server
for case in killed stopped stuck_start; do
    rm -f "$data_file"
    start_accessibility_bus
    if [[ $case == stuck_start ]]; then
        kill -STOP "$daemon_pid"
        start_program
        bridge_thread_starts || fail "$case: no thread of the bridge"
    else
        start_program
        wait_until_served
        bridge_thread_starts || fail "$case: no thread of the bridge"
        if [[ $case == killed ]]; then
            kill -KILL "$daemon_pid"
            for _ in $(seq 100); do
                bridge_thread_runs || break
                sleep 0.1
            done
            bridge_thread_runs && fail "$case: the bridge's thread goes on without its bus"
        else
            kill -STOP "$daemon_pid"
        fi
    fi
    add_record "Без шины"
    xdotool key ctrl+s
    wait_for_file "$data_file" "$(data_text true "Без шины")"
    # Stuck in its first call, which libdbus gives 25 s: the close does not wait for it.
    [[ $case == stuck_start ]] && { bridge_thread_runs || fail "$case: the bridge's thread is not stuck"; }
    close_within "$case" 8
    stop_accessibility_bus
done
echo "PASS"
