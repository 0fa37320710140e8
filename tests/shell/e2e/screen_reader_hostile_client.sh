#!/usr/bin/env bash
# Any process of the session can call the program's objects on the accessibility bus: a hostile
# client (screen_reader_hostile_client.py) calls the fields of three records with offsets and
# lengths out of range, reversed ranges, texts too long, objects that have gone, case by case and
# then at random. The program must answer every call, keep working by keyboard, and save a file
# whose other records are untouched and whose touched titles are what their fields read. The
# session bus and the accessibility bus are the test's own.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"
client=$(dirname "$0")/screen_reader_hostile_client.py

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus

data_text true "Первая" "Вторая" "Третья" "Четвёртая" "Пятая" "Шестая" >"$data_file"
cp "$data_file" "$work/original.json"
start_program
/usr/bin/python3 "$client" drive "$work/original.json" "$work/seen.json" ||
    fail "the client's calls (the program is $(kill -0 "$app_pid" 2>/dev/null && echo up || echo gone))"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

# The window still answers the keyboard: the client left the focus on the input row.
add_record "Последняя"
xdotool key ctrl+s
for _ in $(seq 100); do
    grep -q '"title": "Последняя"' "$data_file" 2>/dev/null && break
    sleep 0.1
done
/usr/bin/python3 "$client" check "$work/original.json" "$data_file" "$work/seen.json" || fail "the saved file"
grep -q '"title": "Последняя"' "$data_file" || fail "the record typed after the client's calls was not saved"
grep -q '"title": "Временная"' "$data_file" && fail "the record the client deleted was saved"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
