#!/usr/bin/env bash
# Clicks whose press and release reach the program together (as xdotool sends them, or a touchpad
# tap) still count: a click into the input row focuses it, a click on "Добавить" adds the record.
# The controls are found where a screen reader finds them.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program
click_on "Новая запись"
type_text "Мышь "
click_on "Добавить"
wait_for_file "$data_file" "$(data_text true "Мышь")"
echo "PASS"
