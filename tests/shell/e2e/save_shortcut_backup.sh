#!/usr/bin/env bash
# Ctrl+S rewrites the data file in the program's own form and keeps the previous bytes as the
# backup; no temporary file stays behind.
source "$(dirname "$0")/lib.sh"

original='{"schema":1,"next_id":3,"items":[{"id":2,"title":"Старая запись"}],"dark":false}'
printf '%s' "$original" >"$data_file"
expected=$'{\n  "schema": 1,\n  "next_id": 3,\n  "items": [\n    {\n      "id": 2,\n      "title": "Старая запись"\n    }\n  ],\n  "dark": false\n}'

start_x_server
start_program
xdotool key ctrl+s
wait_for_file "$data_file" "$expected"
wait_for_file "$data_file.bak" "$original"
[[ -e $data_file.tmp ]] && fail "the temporary file was left behind"
echo "PASS"
