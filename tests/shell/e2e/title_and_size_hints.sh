#!/usr/bin/env bash
# The window's title, its first size and its minimum size; a run without changes writes no file
# (no data file, no imgui.ini) and ends with status 0 and nothing printed.
source "$(dirname "$0")/lib.sh"

start_x_server
start_program
title=$(xprop -id "$window" _NET_WM_NAME)
[[ $title == '_NET_WM_NAME(UTF8_STRING) = "Тамбрик"' ]] || fail "title: $title"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
grep -q 'program specified minimum size: 720 by 480' <<<"$hints" || fail "size hints: $hints"
geometry=$(xwininfo -id "$window")
grep -q 'Width: 1000' <<<"$geometry" && grep -q 'Height: 680' <<<"$geometry" || fail "geometry: $geometry"

close_window
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
files=$(cd "$work" && ls -A | grep -v -x -e tambrik -e stdout -e stderr -e display -e xvfb.log || true)
[[ -z $files ]] || fail "files written without a change: $files"
echo "PASS"
