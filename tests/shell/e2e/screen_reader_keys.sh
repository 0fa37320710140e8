#!/usr/bin/env bash
# A screen reader's client drives the program through AT-SPI2 alone (screen_reader_keys.py): it finds
# the controls by role and name, presses buttons, reads the list and the fields and hears the
# changes. The session bus and the accessibility bus are the test's own.
bus_launcher=/usr/libexec/at-spi-bus-launcher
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
"$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
bus_pid=$!
cleanup_more() { kill "$bus_pid" 2>/dev/null || true; }
# The program asks the session bus for the accessibility bus: the launcher must own its name by
# then, or the bus would start a second one.
for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done

start_program
/usr/bin/python3 "$(dirname "$0")/screen_reader_keys.py" || fail "the client's steps"
# The one record: "z" was the listener's.
wait_for_file "$data_file" $'{\n  "schema": 1,\n  "next_id": 2,\n  "items": [\n    {\n      "id": 1,\n      "title": "abq"\n    }\n  ],\n  "dark": true\n}'
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
