# Shared steps of the end-to-end tests, sourced by each scenario with the built program as $1:
# a fresh folder with a copy of the program (its data file lies beside it), a private X server,
# and cleanup of both however the scenario ends (tools/x-session.sh).
set -euo pipefail
# xdotool reads the texts to type through the locale; C.UTF-8 is always there on Debian.
export LC_ALL=C.UTF-8

program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../tools/x-session.sh"
program_copy=$work/$app_file
cp "$program" "$program_copy"
data_file=$work/$data_name
window=""

# Starts the program and waits until its window is on the screen and has the keyboard focus.
start_program() {
    "$program_copy" >"$work/stdout" 2>"$work/stderr" &
    app_pid=$!
    wait_for_window 20
}

# Letters the keyboard map lacks get keys of their own first (tools/bind_letters.py), so that
# xdotool never rebinds a key while the program may still read it. End texts with an ASCII
# character (a trailing space is trimmed by the program).
type_text() {
    /usr/bin/python3 "$x_session_tools/bind_letters.py" "$1" || fail "could not bind the letters of '$1'"
    xdotool type --delay 120 "$1"
}

# Clicks the named control where a screen reader finds it (where_is.py): by what it is, not by
# where today's layout puts it. `--end` first: just inside its right end, past a field's text.
# Needs the accessibility bus (accessibility_bus.sh) started before the program.
click_on() {
    local place
    place=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/where_is.py" "$@") || fail "no control $* in the window"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$window" $place click 1
}

# Waits until the status bar shows its red line and, where the script reaches the window through
# AT-SPI (on_a_session_bus_where_there_is_one set `on_the_bus`), until that line reads $1 exactly.
red_line_says() {
    wait_for_red_status_line
    [[ -n ${on_the_bus:-} ]] || return 0
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/status_line_says.py" "$1" ||
        fail "the status bar does not say what was expected"
}

# The input row has the keyboard focus from the start and keeps it after Enter adds the record.
add_record() {
    type_text "$1 "
    xdotool key Return
}

source "$(dirname "${BASH_SOURCE[0]}")/data_text.sh"

# The names of the versions beside the data file that hold the bytes $1 stands for (a line of
# `sha256sum <FILE`), one a line.
versions_holding() {
    local file
    for file in "$data_file.versions"/*; do
        if [[ -f $file && $(sha256sum <"$file") == "$1" ]]; then basename "$file"; fi
    done
}

# A long list in the file (800,000 records, about 60 MB), which takes the start a while to read.
write_long_list() {
    /usr/bin/python3 - "$1" <<'EOF'
import sys
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write('{"schema": 1, "next_id": 800001, "items": [')
    out.write(",".join('{"id": %d, "title": "Запись номер %d для проверки"}' % (i, i) for i in range(1, 800001)))
    out.write('], "dark": true}')
EOF
}
