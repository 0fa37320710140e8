#!/usr/bin/env bash
# The window's title, its first size and its minimum size, in points scaled by the screen's
# content scale; a run without changes writes no file (no data file, no imgui.ini) and ends with
# status 0 and nothing printed.
source "$(dirname "$0")/lib.sh"

expect_window() {
    local width=$1 height=$2 min_width=$3 min_height=$4
    title=$(xprop -id "$window" _NET_WM_NAME)
    [[ $title == "_NET_WM_NAME(UTF8_STRING) = \"$app_title\"" ]] || fail "title: $title"
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    grep -q "program specified minimum size: $min_width by $min_height" <<<"$hints" || fail "size hints: $hints"
    geometry=$(xwininfo -id "$window")
    grep -q "Width: $width" <<<"$geometry" && grep -q "Height: $height" <<<"$geometry" ||
        fail "geometry: $geometry"
}

start_x_server
# A screen of 192 dpi has the content scale 2.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER $'Xft.dpi:\t192\n'
start_program
expect_window 2000 1360 1440 960
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status at scale 2"

xprop -root -remove RESOURCE_MANAGER
start_program
expect_window 1000 680 720 480

close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
files=$(cd "$work" && ls -A | grep -v -x -e "$app_file" -e stdout -e stderr -e display -e xvfb.log || true)
[[ -z $files ]] || fail "files written without a change: $files"
echo "PASS"
