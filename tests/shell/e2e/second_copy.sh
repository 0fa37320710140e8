#!/usr/bin/env bash
# One copy per data folder: a second start brings the running copy's window to the front and ends
# with status 0, writing nothing, while the first copy goes on and saves as ever. A copy in another
# folder runs beside it, and a copy that was killed leaves no lock behind.
source "$(dirname "$0")/lib.sh"

start_x_server
start_program
first_window=$window
first_pid=$app_pid
add_record "Первая"
wait_for_file "$data_file" "$(data_text true "Первая")"

# Another window over the first one.
coproc cover { exec /usr/bin/python3 "$x_session_tools/stacking.py" cover 60; }
read -r cover_window <&"${cover[0]}"
/usr/bin/python3 "$x_session_tools/stacking.py" above "$cover_window" "$first_window" || fail "the cover is not on top"

# Every file beside the program, with its size and time, but the second copy's own output.
listing() { find "$work" -mindepth 1 -maxdepth 1 ! -name 'second.*' -printf '%f %s %T@\n' | sort; }
before=$(listing)
second_status=0
timeout 20 "$program_copy" >"$work/second.out" 2>&1 || second_status=$?
[[ $second_status -eq 0 ]] || fail "the second copy ended with status $second_status"
[[ -s $work/second.out ]] && fail "the second copy printed: $(cat "$work/second.out")"
[[ $(listing) == "$before" ]] || fail "the second copy wrote something: $(listing)"
/usr/bin/python3 "$x_session_tools/stacking.py" above "$first_window" "$cover_window" ||
    fail "the first copy's window was not brought to the front"
kill "$cover_PID" 2>/dev/null || true

# The first copy goes on: what is added now is saved with the rest when it closes.
kill -0 "$first_pid" || fail "the first copy ended"
xdotool windowfocus --sync "$first_window"
add_record "Вторая"
close_window "$first_window"
[[ $exit_status -eq 0 ]] || fail "the first copy: exit status $exit_status"
wait_for_file "$data_file" "$(data_text true "Первая" "Вторая")" 5

# A copy in another folder is another program with its own data file.
mkdir "$work/other"
cp "$program_copy" "$work/other/$app_file"
start_program
"$work/other/$app_file" >/dev/null 2>&1 &
other_pid=$!
timeout 20 xdotool search --sync --pid "$other_pid" --name "^$(literal "$app_title")\$" >/dev/null ||
    fail "the copy in another folder opened no window"
kill "$other_pid"
wait "$other_pid" || true
xdotool search --name "^$(literal "$app_title")\$" | grep -qvx "$window" && fail "the other folder's copy left its window"

# A killed copy's lock goes with it: the next start opens its window.
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
# The X server drops a killed client's window when it notices; the next search must not find it.
for _ in $(seq 100); do
    xdotool search --name "^$(literal "$app_title")\$" >/dev/null || break
    sleep 0.1
done
start_program
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "after a killed copy: exit status $exit_status"
echo "PASS"
