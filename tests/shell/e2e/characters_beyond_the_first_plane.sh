#!/usr/bin/env bash
# Characters beyond U+FFFF come back byte for byte: titles with emoji (joined by U+200D, with skin
# tones, flags), musical and mathematical symbols, edited in place; such a text typed into the
# input row and another pasted there; then Ctrl+S and the data file's bytes.
source "$(dirname "$0")/lib.sh"

# Places at content scale 1, read once from a screenshot: the input row's field, the right end of
# the first three records' fields (right of their texts), and an empty place below the list.
field=(100 68)
record_ends=("445 130" "445 156" "445 182")
nowhere=(700 500)

titles=("смайл 😀 конец" "семья 👨‍👩‍👧 флаг 🇷🇺" "ноты 𝄞 и 𝕏")
data_text true "${titles[@]}" >"$data_file"

start_x_server
start_program
for i in 0 1 2; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" ${record_ends[i]} click 1
    xdotool type "x"
    titles[i]+="x"
done
xdotool mousemove --window "$window" "${nowhere[@]}" click 1

typed="кожа 👍🏽 сердце ❤️ 𝔸"
xdotool mousemove --window "$window" "${field[@]}" click 1
type_text "$typed "
xdotool key Return

pasted="🇷🇺 𝄞 👨‍👩‍👧 ok"
printf '%s' "$pasted" | xclip -selection clipboard
xdotool mousemove --window "$window" "${field[@]}" click 1
xdotool key ctrl+v
xdotool key Return

xdotool key ctrl+s
wait_for_file "$data_file" "$(data_text true "${titles[@]}" "$typed" "$pasted")"
import -window "$window" "$work/screen.png" 2>/dev/null && cp "$work/screen.png" "${SCREENSHOT:-/dev/null}" || true
echo "PASS"
