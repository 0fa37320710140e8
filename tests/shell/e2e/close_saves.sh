#!/usr/bin/env bash
# Closing the window while a change waits for the automatic save writes it and ends with status 0;
# when that last write fails, the program says so on standard error and ends with status 1.
source "$(dirname "$0")/lib.sh"

start_x_server
start_program
add_record "Первая"
wait_for_file "$data_file" "$(data_text true "Первая")"
# Typed within 1.5 s of the save above, so the automatic save is still waiting at the close.
add_record "Ещё"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
wait_for_file "$data_file" "$(data_text true "Первая" "Ещё")" 1

# A folder where the temporary file should go makes every save fail.
rm -f "$data_file" "$data_file.bak"
mkdir "$data_file.tmp"
start_program
add_record "Потеряна"
close_window "$window"
[[ $exit_status -eq 1 ]] || fail "failed last save: exit status $exit_status"
[[ $(wc -l <"$work/stderr") -eq 1 ]] && grep -q '^Error: .\+' "$work/stderr" ||
    fail "failed last save: $(cat "$work/stderr")"
echo "PASS"
