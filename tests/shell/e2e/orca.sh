#!/usr/bin/env bash
# A blind user's keyboard journey with the real screen reader, Orca, running beside the program on
# a private session bus with the accessibility bus: what Orca would speak is taken from its log
# (orca_session.sh, orca_heard.py) and checked step by step, in order. Orca speaks English here,
# so roles are English words and the program's names Russian.
# ORCA_TRANSCRIPT=FILE keeps everything Orca said, ORCA_LOG=FILE its whole debug log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/orca_session.sh"
# 77: the scenario cannot run here.
if why=$(orca_missing); then echo "SKIP: $why"; exit 77; fi
on_a_session_bus_of_its_own "$@"
source "$here/lib.sh"
source "$here/orca_session.sh"
keep_transcript() {
    [[ -z ${ORCA_TRANSCRIPT:-} ]] || orca_transcript >"$ORCA_TRANSCRIPT" || true
    [[ -z ${ORCA_LOG:-} ]] || cp "$orca_log" "$ORCA_LOG" || true
    stop_orca
    stop_accessibility_bus
}
cleanup_more() { keep_transcript; }

start_x_server
start_accessibility_bus
start_orca 60

# 1. The program starts as the user starts it, with Orca listening: the window, then the focus.
start_program
heard 30 '\bТамбрик\b.*\bframe\b' '\bНовая запись\b.*\bentry\b'

# 2. Typing: Orca echoes each key, Cyrillic letters included.
/usr/bin/python3 "$x_session_tools/bind_letters.py" "Первая " || fail "could not bind the letters"
xdotool type --delay 150 "Первая "
heard 20 '(?i)^п$' '(?i)^е$' '(?i)^р$' '(?i)^в$' '(?i)^а$' '(?i)^я$'

# 3. Enter adds the record; Tab walks the buttons to the record's field, which reads its title.
# Each walk names the controls it expects on the way and passes over any others.
xdotool key Return
tab_until_heard '\bДобавить\b.*\bbutton\b'
tab_until_heard '\bОчистить всё\b.*\bbutton\b'
tab_until_heard '\bЗапись 1\b.*\bentry\b' 'Первая'

# 4. Orca's own reading commands in the window (its desktop layout): "where am I" (KP_Enter)
# tells the field and its text; flat review's current word (KP_Begin, the keypad's 5) reads the
# word where the field's text is drawn.
xdotool key KP_Enter
heard 20 '\bЗапись 1\b' 'Первая'
xdotool key KP_Begin
heard 20 '^Первая$'

# 5. "x" replaces the selected title; Escape puts the title back, and Orca says it.
xdotool key x
heard 20 '(?i)^x$'
xdotool key Escape
heard 20 '(?i)escape' 'Первая'

# 6. Ctrl+S: the notice is spoken and the focus stays on the field (where am I says so).
xdotool key ctrl+s
heard 20 'Сохранено'
xdotool key KP_Enter
heard 20 '\bЗапись 1\b.*\bentry\b' 'Первая'

# 7. On to "О программе" (past the record's delete button and round to the top bar), open it:
# Orca reads the about window, its words and the close button that takes the focus; Escape
# closes it and the focus is back on the button.
tab_until_heard 'Удалить запись «Первая».*\bbutton\b'
tab_until_heard '\bСохранить\b.*\bbutton\b'
tab_until_heard '\bПапка\b.*\bbutton\b'
tab_until_heard '\bТема: тёмная\b.*\bbutton\b'
tab_until_heard '\bО программе\b.*\bbutton\b'
xdotool key space
heard 20 '\bО программе\W+dialog\b.*Данные хранятся локально' '\bЗакрыть\b.*\bbutton\b'
xdotool key Escape
heard 20 '\bО программе\b.*\bbutton\b'

# 8. On to the input row, a second record, Ctrl+S: the file the first save wrote is kept as a
# version (the automatic save after Enter may be the one that keeps it; Ctrl+S then keeps none).
# A screen reader is told a notice when the status bar's words change: the same "Сохранено" again
# while the first still shows is not heard, so the second save waits for the first one's to go.
tab_until_heard '\bНовая запись\b.*\bentry\b'
/usr/bin/python3 "$x_session_tools/bind_letters.py" "Вторая " || fail "could not bind the letters"
xdotool type --delay 150 "Вторая "
heard 20 '(?i)^я$'
xdotool key Return
/usr/bin/python3 "$here/status_line_says.py" --gone "Сохранено" 10 || fail "the first notice stayed"
xdotool key ctrl+s
heard 20 'Сохранено'
# The newest version first in the window: its number and time as its name says them.
newest=$(find "$data_file.versions" -name '*.json' -printf '%f\n' | sort | tail -n 1)
[[ $newest =~ ^0*([0-9]+)-([0-9]{4})([0-9]{2})([0-9]{2})-([0-9]{2})([0-9]{2})([0-9]{2})\. ]] ||
    fail "no version kept: '$newest'"
number=${BASH_REMATCH[1]}
kept_at="${BASH_REMATCH[4]}\.${BASH_REMATCH[3]}\.${BASH_REMATCH[2]} ${BASH_REMATCH[5]}:${BASH_REMATCH[6]}:${BASH_REMATCH[7]}"
cmp -s "$data_file.versions/$newest" <(data_text true "Первая") || fail "$newest is not the first save's file"

# 9. From "Добавить" (not the input row, where a focus that went nowhere would fall too), Ctrl+H
# opens the versions window as a dialog, its close button focused; Tab reaches the newest
# version's "Восстановить", named by its number and time; flat review reads its lines (the time
# and the records, why it was kept, its titles). Space restores it and the notice is spoken;
# Escape closes the window and the focus is back on "Добавить", where Ctrl+Z takes the restore
# back. The data file shows each list in turn.
tab_until_heard '\bДобавить\b.*\bbutton\b'
xdotool key ctrl+h
heard 20 '\bВерсии\W+dialog\b' '\bЗакрыть\b.*\bbutton\b'
tab_until_heard "^Восстановить версию $number от $kept_at\\W+push button\\b"
xdotool key KP_Up
heard 20 "^$kept_at 1 запись\\b"
xdotool key KP_Prior
heard 20 '^перед сохранением$'
xdotool key KP_Prior
heard 20 '^«Первая»$'
xdotool key space
heard 20 "^Восстановлена версия от $kept_at\\W*$"
xdotool key Escape
heard 20 '\bДобавить\b.*\bbutton\b'
wait_for_file "$data_file" "$(data_text_of true 3 1 "Первая")"
xdotool key ctrl+z
heard 20 '^Отменено: восстановление версии\W*$'

# 10. Closed as the close button closes it: status 0, both records saved.
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
wait_for_file "$data_file" "$(data_text true "Первая" "Вторая")"
echo "PASS"
