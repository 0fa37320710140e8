#!/usr/bin/env bash
# A screen reader's client drives the program through AT-SPI2 alone (screen_reader.py): it finds
# the controls by role and name, presses buttons, reads the list and the fields and hears the
# changes. The session bus and the accessibility bus are the test's own.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus

start_program
/usr/bin/python3 "$(dirname "$0")/screen_reader.py" || fail "the client's steps"
# "Первая" was added and deleted, "Вторая" added, the theme made light, and all saved.
wait_for_file "$data_file" "$(data_text_of false 3 2 "Вторая")"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
