#!/usr/bin/env bash
# A stop request from outside (kill, Ctrl+C in the terminal) closes the program as its close button
# does: the change that waits for the automatic save is written, and the status is 0.
source "$(dirname "$0")/lib.sh"

start_x_server
for signal in TERM INT; do
    rm -f "$data_file" "$data_file.bak"
    start_program
    add_record "Первая"
    wait_for_file "$data_file" "$(data_text true "Первая")"
    # Typed within 1.5 s of the save above, so the automatic save is still waiting.
    add_record "Ещё"
    kill "-$signal" "$app_pid"
    wait_for_exit "SIG$signal"
    [[ $exit_status -eq 0 ]] || fail "SIG$signal: exit status $exit_status"
    [[ -s $work/stdout || -s $work/stderr ]] && fail "SIG$signal: the program printed something"
    wait_for_file "$data_file" "$(data_text true "Первая" "Ещё")" 1
done
echo "PASS"
