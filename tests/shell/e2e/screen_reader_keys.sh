#!/usr/bin/env bash
# A screen reader's keystroke listener gets the window's keys first (screen_reader_keys.py): it
# hears presses and releases, keeps a key it consumes from the program, and hears the caret move.
# The session bus and the accessibility bus are the test's own.
source "$(dirname "$0")/accessibility_bus.sh"
if [[ -z ${TAMBRIK_PRIVATE_BUS:-} ]]; then
    # 77: the scenario cannot run here.
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi"; exit 77; }
    [[ -x $bus_launcher ]] || { echo "SKIP: no at-spi-bus-launcher"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    command -v dbus-send >/dev/null || { echo "SKIP: no dbus-send"; exit 77; }
    # Again inside a session bus of its own, whose daemon's complaints (an fd limit it may not
    # raise) are left out of the test's output.
    export TAMBRIK_PRIVATE_BUS=1
    exec 3>&2
    exec dbus-run-session -- bash -c 'exec 2>&3 3>&-; exec bash "$0" "$@"' "$0" "$@" 2>/dev/null
fi
source "$(dirname "$0")/lib.sh"

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus

start_program
/usr/bin/python3 "$(dirname "$0")/screen_reader_keys.py" || fail "the client's steps"
# The one record: "z" was the listener's.
wait_for_file "$data_file" "$(data_text true abq)"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
