#!/usr/bin/env bash
# A screen reader's keystroke listener gets the window's keys first (screen_reader_keys.py): it
# hears presses and releases, keeps a key it consumes from the program, and hears the caret move.
# The session bus and the accessibility bus are the test's own.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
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
