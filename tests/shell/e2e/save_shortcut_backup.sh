#!/usr/bin/env bash
# Ctrl+S rewrites the data file in the program's own form and keeps the previous bytes as the
# backup; no temporary file stays behind. Its notice at the status bar's right end goes away after
# 3.5 s by itself, with no input to wake the window.
source "$(dirname "$0")/lib.sh"

# Colours in the right end of the status bar: one while it is empty, more while a text stands there.
status_end_colours() {
    import -window "$window" png:- | convert - -gravity SouthEast -crop 160x16+0+2 +repage -format %k info:
}

original='{"schema":1,"next_id":3,"items":[{"id":2,"title":"Старая запись"}],"dark":false}'
printf '%s' "$original" >"$data_file"
expected=$(data_text_of false 3 2 "Старая запись")

start_x_server
start_program
[[ $(status_end_colours) -eq 1 ]] || fail "the status bar's right end is not empty before the save"
xdotool key ctrl+s
saved_at=$(date +%s.%N)
wait_for_file "$data_file" "$expected"
wait_for_file "$data_file.bak" "$original"
[[ -e $data_file.tmp ]] && fail "the temporary file was left behind"
[[ $(status_end_colours) -gt 1 ]] || fail "no notice after Ctrl+S"
sleep "$(awk -v saved="$saved_at" -v now="$(date +%s.%N)" 'BEGIN { d = saved + 4.5 - now; print (d > 0 ? d : 0) }')"
[[ $(status_end_colours) -eq 1 ]] || fail "the notice is still shown 4.5 s after the save"
echo "PASS"
