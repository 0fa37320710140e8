#!/usr/bin/env bash
# Makes docs/screenshot-dark.png and docs/screenshot-light.png with the built program under Xvfb.
# Usage: docs/screenshots.sh [path to the built tambrik]   (needs tools/install-deps.sh e2e)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/src/tambrik}
source tools/x-session.sh
# A Cyrillic folder name shows in the status bar's path.
app_dir="$work/Тамбрик"
mkdir "$app_dir"
cp "$program" "$app_dir/tambrik"

start_x_server

write_data() {
    cat >"$app_dir/app_data.json" <<JSON
{"schema": 1, "next_id": 6, "dark": $1, "items": [
  {"id": 1, "title": "Купить хлеб и молоко"},
  {"id": 2, "title": "Позвонить Анне — в пятницу"},
  {"id": 3, "title": "Полка 60 × 30 см, идеи…"},
  {"id": 4, "title": "Съешь же ещё этих мягких французских булок, да выпей чаю"},
  {"id": 5, "title": "Ёлка, щётка, объявление, ЭЮЯ"}]}
JSON
}

start() {
    "$app_dir/tambrik" &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^Тамбрик$' | head -n 1)
    sleep 0.5
    xdotool windowfocus --sync "$window"
}

stop() {
    kill "$app_pid"
    wait "$app_pid" || true
    app_pid=""
}

# Dark: an empty add leaves the red hint, Ctrl+S the green notice.
write_data true
start
xdotool key Tab Return ctrl+s
sleep 0.5
import -window "$window" docs/screenshot-dark.png
stop

# Light, with the about window open ("О программе" at the top bar's right end).
write_data false
start
xdotool mousemove --window "$window" 936 19 click 1
sleep 0.5
import -window "$window" docs/screenshot-light.png
stop
