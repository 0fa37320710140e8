#!/usr/bin/env bash
# A Cyrillic record typed and entered reaches the data file through the automatic save, and so
# does a second one entered less than 1.5 s after that save, with no input after it.
source "$(dirname "$0")/lib.sh"

start_x_server
start_program
add_record "Привет, мир"
wait_for_file "$data_file" "$(data_text true "Привет, мир")"

add_record "Ёж"
# No more input: the loop must wake up by itself when the save is due.
wait_for_file "$data_file" "$(data_text true "Привет, мир" "Ёж")" 5
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
