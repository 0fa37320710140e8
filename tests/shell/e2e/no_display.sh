#!/usr/bin/env bash
# Without a display the program prints one line "Error: " + the window system's reason and ends
# with status 1.
source "$(dirname "$0")/lib.sh"

for display in "" ":4242"; do
    status=0
    if [[ -z $display ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY "$work/tambrik" >"$work/stdout" 2>"$work/stderr" || status=$?
    else
        DISPLAY=$display "$work/tambrik" >"$work/stdout" 2>"$work/stderr" || status=$?
    fi
    [[ $status -eq 1 ]] || fail "DISPLAY='$display': exit status $status"
    [[ -s $work/stdout ]] && fail "DISPLAY='$display': something on standard output"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "DISPLAY='$display': not one line on standard error"
    grep -q '^Error: .\+' "$work/stderr" || fail "DISPLAY='$display': $(cat "$work/stderr")"
done
[[ -e $data_file ]] && fail "a data file was written"
echo "PASS"
