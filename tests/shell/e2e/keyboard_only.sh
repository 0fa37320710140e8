#!/usr/bin/env bash
# The window by keyboard alone, keys as xdotool presses them (Tab, Shift+Tab, Space, Enter,
# Escape): add records, delete one, leave a field, switch the theme, open and close the about
# window, save. After each key the focus is checked where a screen reader hears it, through
# AT-SPI, on a private session bus with the accessibility bus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z ${TAMBRIK_SESSION_BUS:-} ]]; then
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: no pyatspi for /usr/bin/python3"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    [[ -x /usr/libexec/at-spi-bus-launcher ]] || { echo "SKIP: no at-spi-bus-launcher"; exit 77; }
    TAMBRIK_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$here/lib.sh"

start_x_server
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
bus_launcher_pid=$!
cleanup_more() { kill "$bus_launcher_pid" 2>/dev/null || true; }
start_program

# Presses the keys, then waits until AT-SPI reports the focus on the named control.
keys_then_focus() {
    local wanted=$1
    shift
    xdotool key --delay 150 "$@"
    /usr/bin/python3 "$here/focus_is.py" "$wanted" || fail "after $*: focus is not on $wanted"
}

/usr/bin/python3 "$here/focus_is.py" "Новая запись" 20 || fail "the input row does not have the focus at start"
type_text "Первая "
keys_then_focus "Добавить" Tab
keys_then_focus "Добавить" space
keys_then_focus "Новая запись" shift+Tab
type_text "Вторая "
keys_then_focus "Новая запись" Return
type_text "Третья "
keys_then_focus "Новая запись" Return

# The second record's delete button; its record gone, the focus goes to the next one's.
keys_then_focus "Удалить запись «Вторая»" Tab Tab Tab Tab Tab Tab
keys_then_focus "Удалить запись «Третья»" space
keys_then_focus "Запись 3" shift+Tab
keys_then_focus "Запись 3" Escape

keys_then_focus "Тема: тёмная" Tab Tab Tab Tab
keys_then_focus "Тема: светлая" Return
keys_then_focus "Закрыть" Tab space
keys_then_focus "О программе" Escape
keys_then_focus "Сохранить" shift+Tab shift+Tab shift+Tab
xdotool key Return

expected=$(data_text_of false 4 1 "Первая" 3 "Третья")
wait_for_file "$data_file" "$expected"
echo "PASS"
