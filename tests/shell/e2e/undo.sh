#!/usr/bin/env bash
# Ctrl+Z brings back what a click took away: a deleted record comes back in its place with its id
# (Ctrl+S writes it), and a cleared list comes back after the automatic save had written it empty.
# The buttons are found where a screen reader finds them.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

# Written short, as by hand, so that the first check below waits for the save's own text.
printf '%s' '{"schema":1,"next_id":4,"items":[{"id":1,"title":"Первая"},{"id":2,"title":"Вторая"},{"id":3,"title":"Третья"}],"dark":true}' >"$data_file"
all_three=$(data_text true "Первая" "Вторая" "Третья")

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program
click_on "Удалить запись «Вторая»"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for_file "$data_file" "$all_three"

click_on "Очистить всё"
# The automatic save writes the empty list 1.5 s after the change.
wait_for_file "$data_file" "$(data_text_of true 4)"
xdotool key ctrl+z
wait_for_file "$data_file" "$all_three"
echo "PASS"
