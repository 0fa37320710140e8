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

# Prints what this machine lacks to reach the window through AT-SPI and succeeds; fails, printing
# nothing, where nothing is missing.
accessibility_missing() {
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi for /usr/bin/python3"; return 0; }
    [[ -x $bus_launcher ]] || { echo "no $bus_launcher"; return 0; }
    local tool
    for tool in dbus-run-session dbus-send; do
        command -v "$tool" >/dev/null || { echo "no $tool"; return 0; }
    done
    return 1
}

# Called first by a script that reaches the window through AT-SPI, with the script's arguments:
# runs the script again inside a session bus of its own, whose daemon's complaints (an fd limit it
# may not raise, the services it starts) are left out of its output; or skips it (77) where it
# cannot run. Returns at once inside that bus.
on_a_session_bus_of_its_own() {
    [[ -z ${TAMBRIK_PRIVATE_BUS:-} ]] || return 0
    local missing
    if missing=$(accessibility_missing); then
        echo "SKIP: $missing"
        exit 77
    fi
    export TAMBRIK_PRIVATE_BUS=1
    exec 3>&2
    exec dbus-run-session -- bash -c 'exec 2>&3 3>&-; exec bash "$0" "$@"' "$0" "$@" 2>/dev/null
}

# For a script whose checks hold without AT-SPI too, and which reads more through it where it can:
# as on_a_session_bus_of_its_own, but where the bus cannot be had the script goes on without it,
# saying so. Sets `on_the_bus` (yes, or empty).
on_a_session_bus_where_there_is_one() {
    on_the_bus=${TAMBRIK_PRIVATE_BUS:+yes}
    [[ -n $on_the_bus ]] && return 0
    local missing
    if missing=$(accessibility_missing); then
        echo "NOTE: $missing: the checks through AT-SPI are left out"
        return 0
    fi
    on_a_session_bus_of_its_own "$@"
}
