# The accessibility bus of a test's own session bus, for the scripts that serve a screen reader or
# its client library: started before the program, stopped at the end. Sourceable before $work is
# there (the skip checks use $bus_launcher alone).
bus_launcher=/usr/libexec/at-spi-bus-launcher
bus_pid=""

# The program asks the session bus for the accessibility bus: the launcher must own its name by
# then, or the bus would start a second one.
start_accessibility_bus() {
    "$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
    bus_pid=$!
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.a11y.Bus 2>/dev/null | grep -q true && return 0
        sleep 0.1
    done
    fail "the accessibility bus did not start"
}

stop_accessibility_bus() {
    [[ -n $bus_pid ]] || return 0
    kill "$bus_pid" 2>/dev/null || true
    bus_pid=""
}
