#!/usr/bin/env bash
# Makes the screenshots in docs/ with the built program under Xvfb:
#   screenshot-dark.png, screenshot-light.png   the window in both themes
#   screenshot-scripts-dark.png, -light.png     titles in many scripts, typed text in the input row
#   screenshot-emoji.png                         characters beyond U+FFFF, light theme
#   screenshot-no-fonts.png                      a system without any font (needs unshare: root or
#                                                user namespaces), drawn with the built-in face
# Usage: docs/screenshots.sh [path to the built tambrik]   (needs tools/install-deps.sh e2e fonts)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/src/tambrik}
export LC_ALL=C.UTF-8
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

write_scripts_data() {
    cat >"$app_dir/app_data.json" <<JSON
{"schema": 1, "next_id": 15, "dark": $1, "items": [
  {"id": 1, "title": "Цена 100 € → скидка 15 %"},
  {"id": 2, "title": "Ελληνικά α β γ"},
  {"id": 3, "title": "готово ✓ ★ ♥"},
  {"id": 4, "title": "Română ș ț, Polski ż ł, Türkçe ğ ı"},
  {"id": 5, "title": "Ğ ǅ ∑ ≤ ∞ ½ ™ ← ↑ → ↓"},
  {"id": 6, "title": "مرحبا بالعالم"},
  {"id": 7, "title": "שלום עולם"},
  {"id": 8, "title": "გამარჯობა, Հայերեն"},
  {"id": 9, "title": "नमस्ते दुनिया"},
  {"id": 10, "title": "สวัสดีชาวโลก"},
  {"id": 11, "title": "你好，世界 · 漢字"},
  {"id": 12, "title": "こんにちは、カタカナ"},
  {"id": 13, "title": "안녕하세요"},
  {"id": 14, "title": "no font has these: \u0378 \u2fe0"}]}
JSON
}

write_emoji_data() {
    cat >"$app_dir/app_data.json" <<JSON
{"schema": 1, "next_id": 8, "dark": false, "items": [
  {"id": 1, "title": "Отпуск 🏖️ 🌊 ☀️ — билеты ✈️ куплены ✅"},
  {"id": 2, "title": "День рождения 🎂🎉🎁, торт 🍰"},
  {"id": 3, "title": "Кожа и семья: 👍🏽 👋🏿 👨‍👩‍👧 (без сборки в один знак)"},
  {"id": 4, "title": "Флаг 🇷🇺 (две буквы-указателя), радуга 🏳️‍🌈"},
  {"id": 5, "title": "Ноты 𝄞 ♩ ♪, математика 𝔸 𝕏 ∑ ∞"},
  {"id": 6, "title": "Текстом, не эмодзи: ☺ ♥ ✓ ★ ☎"},
  {"id": 7, "title": "Готский 𐌰𐌱 — нет шрифта: знаки остаются в тексте"}]}
JSON
}

# xdotool binds a letter missing from the keyboard map to a spare key for a moment; one letter at
# a time, each followed by an ASCII key, none gets lost.
type_slowly() {
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do
        xdotool type --delay 200 "${text:i:1}"
        sleep 0.2
    done
    xdotool type " "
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

# Dark: an empty add leaves the red hint, Ctrl+S the green notice (the first Return takes the
# focused input row into editing, the second adds what it holds).
write_data true
start
xdotool key Return Return ctrl+s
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

# Titles in many scripts, and letters typed into the input row that no record holds.
for theme in dark light; do
    write_scripts_data $([[ $theme == dark ]] && echo true || echo false)
    start
    sleep 0.3
    type_slowly "Ж ¥ ∆"
    sleep 0.5
    import -window "$window" "docs/screenshot-scripts-$theme.png"
    stop
done

# Characters beyond U+FFFF: colour emoji, outline symbols, and text in no installed face.
write_emoji_data
start
sleep 0.3
type_slowly "Ура 😀"
sleep 0.5
import -window "$window" docs/screenshot-emoji.png
stop

# No font on the system at all: the font folders hidden in a mount namespace of the program's own.
if unshare --user --map-root-user --mount true 2>/dev/null; then
    write_data true
    unshare --user --map-root-user --mount sh -c \
        'mount -t tmpfs none /usr/share/fonts && { [ ! -d /usr/local/share/fonts ] ||
         mount -t tmpfs none /usr/local/share/fonts; } && exec "$0"' "$app_dir/tambrik" &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^Тамбрик$' | head -n 1)
    sleep 0.5
    xdotool windowfocus --sync "$window"
    sleep 0.3
    type_slowly "Ж ¥ 中"
    sleep 0.5
    import -window "$window" docs/screenshot-no-fonts.png
    stop
else
    echo "screenshots: no mount namespace here; screenshot-no-fonts.png left as it is" >&2
fi
