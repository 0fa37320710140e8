#!/usr/bin/env bash
# Closing the window while a change waits for the automatic save writes it and ends with status 0.
# When that last write fails, the window stays and its status bar says so in red; closing again
# ends the program without the change, with one "Error: " line on standard error and status 1.
# Where the disk is mended in between, the second close saves and ends with status 0.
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
/usr/bin/python3 "$x_session_tools/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_red_status_line
[[ -n ${SCREENSHOT:-} ]] && import -window "$window" "$SCREENSHOT"
[[ -s $work/stderr ]] && fail "the first close printed: $(cat "$work/stderr")"
close_window "$window"
[[ $exit_status -eq 1 ]] || fail "failed last save: exit status $exit_status"
[[ $(wc -l <"$work/stderr") -eq 1 ]] && grep -q '^Error: создание файла: .\+' "$work/stderr" ||
    fail "failed last save: $(cat "$work/stderr")"
[[ -e $data_file ]] && fail "a data file appeared"

# Mended between the two closes: the second one saves.
start_program
add_record "Спасена"
/usr/bin/python3 "$x_session_tools/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_red_status_line
rmdir "$data_file.tmp"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "mended disk: exit status $exit_status"
[[ -s $work/stderr ]] && fail "mended disk: the program printed $(cat "$work/stderr")"
wait_for_file "$data_file" "$(data_text true "Спасена")" 1
echo "PASS"
