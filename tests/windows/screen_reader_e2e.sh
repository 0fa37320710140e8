#!/usr/bin/env bash
# tambrik.exe's UI Automation provider under Wine in Xvfb, read by uia_client.exe as a screen
# reader reads it from another process: the window's tree with its control types, names, keyboard
# focus and automation ids. A journey by keyboard alone (Tab, Shift+Tab, Space, Enter, Escape),
# the focus read through the client after each key: records added (each row's cells checked) and
# deleted, a field left, the theme switched (the button's new name), the about window opened and
# closed, Сохранить pressed; app_data.json's exact bytes at the end. Then, with Wine's RPC traced,
# that Wine's own UI Automation interfaces stay registered while a client reads. Wine 8's client
# has no call for a pattern's method (Invoke, SetValue) and reads neither rectangles nor values:
# those are checked in-process by windows_tests (screen_reader_test.cpp).
# Usage: screen_reader_e2e.sh path/to/tambrik.exe path/to/uia_client.exe
# Needs WINEPREFIX (a prefix that wineboot has created, with the stand-in fonts); WINE names the
# wine64 binary.
set -euo pipefail

exe=$(realpath "$1")
client=$(realpath "$2")
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
: "${WINEPREFIX:?WINEPREFIX must name a created Wine prefix}"
export WINEDEBUG=-all

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/x-session.sh"
source "$here/../shell/e2e/data_text.sh"
cleanup_more() { "$wineserver" -k 2>/dev/null || true; }
checks=0
pass() {
    checks=$((checks + 1))
    echo "ok: $*"
}


start_x_server
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
# The letters typed, on keys of their own before Wine reads the keyboard map.
/usr/bin/python3 "$here/../../tools/bind_letters.py" "ПерваяВтораяТретья" || fail "could not bind the letters to keys"

# Starts tambrik.exe in a new folder $1 and waits for its window.
start_in() {
    folder=$1
    mkdir -p "$folder"
    cp "$exe" "$folder/$app_file.exe"
    data_file=$folder/$data_name
    (cd "$folder" && exec "$wine" "$app_file.exe" >"$work/stdout" 2>"$work/stderr") &
    app_pid=$!
    wait_for_window 60
    sleep 0.5
}

# The tree as the client reads it: depth|control type|name|value|focus|left|top|width|height|id.
tree=""
read_tree() {
    # A read that hangs fails the test rather than hold it.
    tree=$(timeout 60 "$wine" "$client" 2>"$work/client_stderr" | tr -d '\r') ||
        fail "the client: $(cat "$work/client_stderr")"
}
# Reads the tree until a line of it matches the extended regular expression (up to 20 s).
wait_for_line() {
    local pattern=$1 what=$2
    for _ in $(seq 40); do
        read_tree
        grep -qE "$pattern" <<<"$tree" && return 0
        sleep 0.5
    done
    printf '%s\n' "$tree" >&2
    fail "no $what in the tree"
}
wait_for_no_line() {
    local pattern=$1 what=$2
    for _ in $(seq 40); do
        read_tree
        grep -qE "$pattern" <<<"$tree" || return 0
        sleep 0.5
    done
    printf '%s\n' "$tree" >&2
    fail "$what still in the tree"
}
# The control types' numbers in UI Automation.
button=50000 edit=50004 list_item=50007 list=50008 text=50020 window_type=50032
# The automation id of the element of that control type and name.
id_of() {
    awk -F'|' -v t="$1" -v n="$2" '$2 == t && $3 == n { print $NF }' <<<"$tree" | head -n 1
}

start_in "$work/Тамбрик чтец"
# Presses the keys, then waits until the element with the keyboard focus is the named one.
keys_then_focus() {
    local wanted=$1
    shift
    xdotool key --delay 150 "$@"
    wait_for_line "^[0-9]+\|[0-9]+\|$wanted\|[^|]*\|1\|" "focus on '$wanted' after $*"
}
# The name of the innermost element with the keyboard focus in the tree last read.
focused_name() { awk -F'|' '$5 == 1 { name = $3 } END { print name }' <<<"$tree"; }
# Presses $2 (Tab, the default, or shift+Tab) until the named element has the keyboard focus, as
# a user walks to it, whatever else stands on the way; waits after each press until the focus has
# moved. At most 40 presses, so that an element the walk never reaches fails.
tab_to() {
    local wanted=$1 key=${2:-Tab} before walked=()
    read_tree
    for _ in $(seq 40); do
        [[ $(focused_name) == "$wanted" ]] && return 0
        before=$(focused_name)
        xdotool key "$key"
        for _ in $(seq 40); do
            read_tree
            [[ -n $(focused_name) && $(focused_name) != "$before" ]] && break
            sleep 0.5
        done
        [[ $(focused_name) != "$before" ]] || fail "the focus stayed on '$before' after $key"
        walked+=("'$(focused_name)'")
    done
    [[ $(focused_name) == "$wanted" ]] || fail "$key never took the focus to '$wanted'; it went ${walked[*]}"
}
wait_for_line "^2\|$edit\|Новая запись\|[^|]*\|1\|" "input row 'Новая запись' with the keyboard focus at start"
grep -qE "^0\|$window_type\|$(literal "$app_title")\|" <<<"$tree" || fail "the root is not the window '$app_title': $(head -n 1 <<<"$tree")"
grep -qE "^2\|$button\|Добавить\|" <<<"$tree" || fail "no button 'Добавить'"
grep -qE "^2\|$button\|Тема: тёмная\|" <<<"$tree" || fail "no button 'Тема: тёмная'"
grep -qE "\|$list_item\|" <<<"$tree" && fail "a record's row before any record"
add_id=$(id_of $button "Добавить")
pass "the tree through UI Automation: the window, its panels, the input row with the keyboard focus, the buttons"

xdotool type --delay 100 "Первая"
tab_to "Добавить"
keys_then_focus "Добавить" space
# The row of the record added: its number, its title's field and its delete button; the list comes
# with it, and "Добавить" is the same element as before.
wait_for_line "\|$list_item\|Первая\|" "row 'Первая'"
grep -qE "\|$list\|Список записей\|" <<<"$tree" || fail "no list 'Список записей'"
# The row's cells in this order, whatever else it may come to hold between them.
cells=("$text|1" "$edit|Запись 1" "$button|Удалить запись «Первая»")
row=$(awk -F'|' -v type="$list_item" 'found && $1 <= depth { exit }
    found { print $2 "|" $3 }
    !found && $2 == type && $3 == "Первая" { found = 1; depth = $1 }' <<<"$tree")
[[ $(grep -xF "${cells[@]/#/-e}" <<<"$row") == "$(printf '%s\n' "${cells[@]}" | head -c -1)" ]] ||
    fail "the row holds: $row"
[[ $(id_of $button "Добавить") == "$add_id" ]] || fail "'Добавить' changed its automation id"
pass "a record added: its row with its cells in the tree, the button's automation id kept"
tab_to "Новая запись" shift+Tab
xdotool type --delay 100 "Вторая"
keys_then_focus "Новая запись" Return
xdotool type --delay 100 "Третья"
keys_then_focus "Новая запись" Return
tab_to "Удалить запись «Вторая»"
keys_then_focus "Удалить запись «Третья»" space
tab_to "Запись 3" shift+Tab
keys_then_focus "Запись 3" Escape
tab_to "Тема: тёмная"
keys_then_focus "Тема: светлая" Return
grep -qE "\|$button\|Тема: тёмная\|" <<<"$tree" && fail "the theme button kept its old name"
tab_to "О программе"
keys_then_focus "Закрыть" space
grep -qE "\|$window_type\|О программе\|" <<<"$tree" || fail "the about window is not in the tree"
keys_then_focus "О программе" Escape
tab_to "Сохранить" shift+Tab
xdotool key Return
wait_for_file "$data_file" "$(data_text_of false 4 1 "Первая" 3 "Третья")"
pass "by keyboard alone, the focus followed through UI Automation after each key: records added and deleted, the theme switched, the about window opened and closed, saved: exact bytes"

close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status after the window was closed"

# Wine's COM takes an interface's RPC registration away when the last object marshaled with it is
# released, and can miss a call that ends meanwhile and wait for good (docs/windows.md). The
# provider keeps Wine's two UI Automation interfaces registered: with Wine's RPC traced, a client's
# reads of the tree register them and never take them away.
WINEDEBUG=trace+rpc start_in "$work/Тамбрик трасса"
wait_for_line "^2\|$edit\|Новая запись\|" "input row 'Новая запись' in the traced window"
read_tree
wine_interfaces='\{(57865755-6c05-4522-98df-4ca658b768ef|bccb6799-d831-4057-bd50-6425823ff1a3)\}'
registered=$(grep -a -cE "RpcServerRegisterIf3 +interface id: $wine_interfaces" "$work/stderr" || true)
taken_away=$(grep -a -cE "RpcServerUnregisterIf \(.*$wine_interfaces" "$work/stderr" || true)
: >"$work/stderr"  # the trace is no failure message
[[ $registered -eq 2 ]] || fail "Wine's UI Automation interfaces registered $registered times, not twice"
[[ $taken_away -eq 0 ]] || fail "Wine's UI Automation interfaces taken away $taken_away times while a client read"
pass "Wine's UI Automation interfaces registered once and kept while a client reads the tree"
close_window "$window"
echo "screen readers under Wine: $checks passed, 0 failed"
