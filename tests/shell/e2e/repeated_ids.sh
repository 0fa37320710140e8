#!/usr/bin/env bash
# A hand-edited data file whose records share one id (none has "id": all read as 0): each record is
# still itself. An edit taken back by Ctrl+Z gives back that record's title and touches no other,
# and "×" deletes its own row alone; the file keeps every id as it was.
source "$(dirname "$0")/lib.sh"

# Places at content scale 1, read once from a screenshot: the second record's title, the first
# record's "×".
second_title=(300 156)
first_delete=(474 130)

printf '%s' '{"schema":1,"next_id":1,"items":[{"title":"aaa"},{"title":"bbb"},{"title":"ccc"}],"dark":true}' >"$data_file"
# The file's text with these titles, each record with the id 0 it was read with.
same_ids() {
    local text=$'{\n  "schema": 1,\n  "next_id": 1,\n  "items": [' first=1
    for title in "$@"; do
        [[ $first -eq 1 ]] || text+=','
        text+=$'\n    {\n      "id": 0,\n      "title": "'$title$'"\n    }'
        first=0
    done
    printf '%s' "$text"$'\n  ],\n  "dark": true\n}'
}

start_x_server
start_program
xdotool mousemove --window "$window" "${second_title[@]}" click 1
xdotool key End
type_text "XYZ"
xdotool key Return
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbbXYZ ccc)"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbb ccc)"

xdotool mousemove --window "$window" "${first_delete[@]}" click 1
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids bbb ccc)"
xdotool key ctrl+z
xdotool key ctrl+s
wait_for_file "$data_file" "$(same_ids aaa bbb ccc)"
echo "PASS"
