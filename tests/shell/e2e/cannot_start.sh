#!/usr/bin/env bash
# When the window cannot open (no display, a display that is not there, an X server without
# OpenGL) the program prints one line "Error: " + the window system's reason and ends with status 1.
source "$(dirname "$0")/lib.sh"

expect_start_failure() {
    local case=$1
    shift
    local status=0
    "$@" "$work/tambrik" >"$work/stdout" 2>"$work/stderr" || status=$?
    [[ $status -eq 1 ]] || fail "$case: exit status $status"
    [[ -s $work/stdout ]] && fail "$case: something on standard output"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "$case: not one line on standard error"
    grep -q '^Error: .\+' "$work/stderr" || fail "$case: $(cat "$work/stderr")"
}

expect_start_failure "no display" env -u DISPLAY -u WAYLAND_DISPLAY
expect_start_failure "display not there" env DISPLAY=:4242
start_x_server -extension GLX
expect_start_failure "no OpenGL" env
[[ -e $data_file ]] && fail "a data file was written"
echo "PASS"
