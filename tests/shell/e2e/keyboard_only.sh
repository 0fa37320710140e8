#!/usr/bin/env bash
# The window by keyboard alone, keys as xdotool presses them (Tab, Shift+Tab, Space, Enter,
# Escape): add records, delete one, leave a field, switch the theme, open and close the about
# window, save. After each key the focus is checked where a screen reader hears it, through
# AT-SPI, on a private session bus with the accessibility bus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$here/lib.sh"

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program

# Presses the keys, then waits until AT-SPI reports the focus on the named control.
keys_then_focus() {
    local wanted=$1
    shift
    xdotool key --delay 150 "$@"
    /usr/bin/python3 "$here/focus_is.py" "$wanted" || fail "after $*: focus is not on $wanted"
}
# Presses $2 (Tab, the default, or shift+Tab) until the named control has the focus, as a user
# walks to it, whatever else stands on the way.
tab_to() {
    /usr/bin/python3 "$here/focus_is.py" --press "${2:-Tab}" "$1" || fail "${2:-Tab} did not reach $1"
}

/usr/bin/python3 "$here/focus_is.py" "Новая запись" 20 || fail "the input row does not have the focus at start"
type_text "Первая "
tab_to "Добавить"
keys_then_focus "Добавить" space
tab_to "Новая запись" shift+Tab
type_text "Вторая "
keys_then_focus "Новая запись" Return
type_text "Третья "
keys_then_focus "Новая запись" Return

# The second record's delete button; its record gone, the focus goes to the next one's.
tab_to "Удалить запись «Вторая»"
keys_then_focus "Удалить запись «Третья»" space
tab_to "Запись 3" shift+Tab
keys_then_focus "Запись 3" Escape

tab_to "Тема: тёмная"
keys_then_focus "Тема: светлая" Return
tab_to "О программе"
keys_then_focus "Закрыть" space
keys_then_focus "О программе" Escape
tab_to "Сохранить" shift+Tab
xdotool key Return

expected=$(data_text_of false 4 1 "Первая" 3 "Третья")
wait_for_file "$data_file" "$expected"
echo "PASS"
