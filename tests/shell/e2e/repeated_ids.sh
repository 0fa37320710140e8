#!/usr/bin/env bash
# A hand-edited data file whose records share one id (none has "id": all read as 0): each record is
# still itself. An edit taken back by Ctrl+Z gives back that record's title and touches no other,
# and "×" deletes its own row alone; the file keeps every id as it was. The controls are found
# where a screen reader finds them: a field in the row its title names, "×" by its record.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

printf '%s' '{"schema":1,"next_id":1,"items":[{"title":"aaa"},{"title":"bbb"},{"title":"ccc"}],"dark":true}' >"$data_file"
# The file's text with these titles, each record with the id 0 it was read with.
same_ids() {
    local records=()
    for title in "$@"; do
        records+=(0 "$title")
    done
    data_text_of true 1 "${records[@]}"
}

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program
click_on --in bbb "Запись 0"
xdotool key End
type_text "XYZ"
xdotool key Return
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbbXYZ ccc)"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbb ccc)"

click_on "Удалить запись «aaa»"
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids bbb ccc)"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbb ccc)"
echo "PASS"
