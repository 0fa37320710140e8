#!/usr/bin/env bash
# Where no screen reader can listen, the program starts as ever and says nothing about it: with no
# session bus at all (nothing may autolaunch one or wait for it), with a bus address that leads
# nowhere, and with a session bus that has no accessibility bus to give (the bridge's warnings
# stay out of the output).
source "$(dirname "$0")/lib.sh"

cases=(none nowhere no_accessibility_bus)
if ! command -v dbus-daemon >/dev/null; then
    cases=(none nowhere)
    echo "no dbus-daemon: the case without an accessibility bus is left out"
fi

# A session bus that can start no services, so none offers the accessibility bus.
start_bare_bus() {
    cat >"$work/bare.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/bare.conf" --nofork --print-address=3 3>"$work/bus-address" 2>/dev/null &
    bus_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/bus-address ]] && break
        sleep 0.1
    done
    [[ -s $work/bus-address ]] || fail "the bare bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}
bus_pid=""
cleanup_more() { [[ -z $bus_pid ]] || kill "$bus_pid" 2>/dev/null || true; }

start_x_server
unset AT_SPI_BUS_ADDRESS
for bus in "${cases[@]}"; do
    case $bus in
        none) unset DBUS_SESSION_BUS_ADDRESS ;;
        nowhere) export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" ;;
        no_accessibility_bus) start_bare_bus ;;
    esac
    start_program
    add_record "Без чтеца"
    xdotool key ctrl+s
    wait_for_file "$data_file" "$(data_text true "Без чтеца")"
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "bus $bus: exit status $exit_status"
    [[ -s $work/stdout || -s $work/stderr ]] && fail "bus $bus: the program printed something"
    rm "$data_file"
done
echo "PASS"
