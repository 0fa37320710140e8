#!/usr/bin/env bash
# Characters beyond U+FFFF come back byte for byte: titles with emoji (joined by U+200D, with skin
# tones, flags), musical and mathematical symbols, edited in place; such a text typed into the
# input row and another pasted there; then Ctrl+S and the data file's bytes. The fields are found
# where a screen reader finds them; a click at a field's right end puts the caret after its text.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

# An empty place below the list, at content scale 1.
nowhere=(700 500)

titles=("смайл 😀 конец" "семья 👨‍👩‍👧 флаг 🇷🇺" "ноты 𝄞 и 𝕏")
data_text true "${titles[@]}" >"$data_file"

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program
for i in 0 1 2; do
    click_on --end "Запись $((i + 1))"
    xdotool type "x"
    titles[i]+="x"
done
xdotool mousemove --window "$window" "${nowhere[@]}" click 1

typed="кожа 👍🏽 сердце ❤️ 𝔸"
click_on "Новая запись"
type_text "$typed "
xdotool key Return

pasted="🇷🇺 𝄞 👨‍👩‍👧 ok"
printf '%s' "$pasted" | xclip -selection clipboard
click_on "Новая запись"
xdotool key ctrl+v
xdotool key Return

xdotool key ctrl+s
wait_for_file "$data_file" "$(data_text true "${titles[@]}" "$typed" "$pasted")"
import -window "$window" "$work/screen.png" 2>/dev/null && cp "$work/screen.png" "${SCREENSHOT:-/dev/null}" || true
echo "PASS"
