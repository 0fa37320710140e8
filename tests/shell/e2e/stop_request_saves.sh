#!/usr/bin/env bash
# A stop request from outside (kill, Ctrl+C in the terminal) closes the program as its close button
# does: the change that waits for the automatic save is written, and the status is 0. One that
# comes while the data file is still being read at start ends the program with status 0 too,
# having written nothing. Where the change cannot be saved, the window stays and says so; a second
# request ends the program at once, as the signal does.
source "$(dirname "$0")/lib.sh"

start_x_server
for signal in TERM INT; do
    rm -rf "$data_file" "$data_file.bak" "$data_file.versions"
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

# A long list, read on a thread of its own while the window opens: the request comes
# while that thread has the file open.
rm -rf "$data_file" "$data_file.bak" "$data_file.versions"
write_long_list "$data_file"
before=$(md5sum <"$data_file")
"$program_copy" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
reading=""
for _ in $(seq 1000); do
    if ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q "/$(literal "$data_name")\$"; then
        reading=yes
        break
    fi
    sleep 0.005
done
[[ -n $reading ]] || fail "the start's read of the data file was not seen"
kill -TERM "$app_pid"
wait_for_exit "SIGTERM during the start's read"
[[ $exit_status -eq 0 ]] || fail "SIGTERM during the start's read: exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "SIGTERM during the start's read: the program printed something"
[[ $(md5sum <"$data_file") == "$before" ]] || fail "the data file changed"
[[ $(ls -A "$work" | grep -c "^$(literal "$data_name")") -eq 1 ]] || fail "files were written: $(ls -A "$work")"
# The X server drops the window when it notices; the next start must not find it.
for _ in $(seq 100); do
    xdotool search --name "^$(literal "$app_title")\$" >/dev/null || break
    sleep 0.1
done

# Changes that cannot be saved: the first request leaves the window up with the reason, the second
# ends the program as the signal would.
rm -f "$data_file"
mkdir "$data_file.tmp"
start_program
add_record "Потеряна"
kill -TERM "$app_pid"
wait_for_red_status_line
kill -TERM "$app_pid"
wait_for_exit "the second SIGTERM"
[[ $exit_status -eq 143 ]] || fail "the second SIGTERM: exit status $exit_status"
[[ $(ls -A "$data_file.tmp") == "" ]] || fail "something was left in the way: $(ls -A "$data_file.tmp")"
echo "PASS"
