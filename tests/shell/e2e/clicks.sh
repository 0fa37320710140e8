#!/usr/bin/env bash
# Clicks whose press and release reach the program together (as xdotool sends them, or a touchpad
# tap) still count: a click into the input row focuses it, a click on "Добавить" adds the record.
source "$(dirname "$0")/lib.sh"

# Places at content scale 1, read once from a screenshot: the input row's field starts at the
# panel's left margin, "Добавить" follows it (the field is 360 points wide).
field=(100 68)
add_button=(416 68)

start_x_server
start_program
xdotool mousemove --window "$window" "${field[@]}" click 1
type_text "Мышь "
xdotool mousemove --window "$window" "${add_button[@]}" click 1
wait_for_file "$data_file" "$(data_text true "Мышь")"
echo "PASS"
