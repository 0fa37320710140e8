#!/usr/bin/env bash
# End-to-end test of tambrik.exe under Wine: the executable's make-up (GUI subsystem, no
# resources, no DLL but the system's), "Error: " on redirected standard error without a display,
# and in Xvfb the window "Тамбрик" in a folder with a Cyrillic name: a record typed and added,
# Ctrl+S writes app_data.json beside the .exe with the exact bytes and keeps the old file as
# the backup, and each save keeps the file it replaces in the versions' folder, byte for byte, as
# a second name of it; characters beyond U+FFFF loaded, edited around, typed and pasted come back
# byte for byte; a second copy started there ends at once, the folder button opens explorer there;
# another program's list moved over the data file is kept as a pinned version by the next save,
# which writes the window's list and says so in red; the close button ends the program with status
# 0; where the last save fails, the first close leaves the window up with the reason and the second
# ends the program with status 1.
# Usage: e2e.sh path/to/tambrik.exe [screenshot.png]
# Needs WINEPREFIX (a prefix that wineboot has created); WINE names the wine64 binary.
set -euo pipefail

exe=$(realpath "$1")
screenshot=${2:+$(realpath -m "$2")}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
: "${WINEPREFIX:?WINEPREFIX must name a created Wine prefix}"
export WINEDEBUG=-all

source "$(dirname "$0")/../../tools/x-session.sh"
source "$(dirname "$0")/../shell/e2e/data_text.sh"
fat=""
cleanup_more() {
    "$wineserver" -k 2>/dev/null || true  # the explorer that the program started, too
    if [[ -n $fat ]]; then
        "$wineserver" -w 2>/dev/null || true
        umount "$fat" 2>/dev/null || umount -l "$fat" 2>/dev/null || true
    fi
}
folder="$work/Тамбрик тест"
mkdir -p "$folder"
cp "$exe" "$folder/$app_file.exe"
data_file=$folder/$data_name
checks=0

# Wine's desktop process keeps the display it first started with, so each part starts afresh.
restart_wine() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
}
pass() {
    checks=$((checks + 1))
    echo "ok: $*"
}
# The names of the versions beside the data file that hold exactly the bytes of file $1.
versions_holding() {
    local version
    for version in "$data_file.versions"/*; do
        if [[ -f $version ]] && cmp -s "$version" "$1"; then basename "$version"; fi
    done
}
version_name='[0-9]{6}-[0-9]{8}-[0-9]{6}'
# The UI Automation client of screen_reader_e2e.sh, where the build made it beside the program: it
# reads the status bar's lines from another process.
client=$(dirname "$exe")/../tests/windows/uia_client.exe

# --- The executable's make-up -----------------------------------------------------------------
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -qE 'Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not a GUI-subsystem executable"
if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.rsrc'; then fail "the executable carries resources"; fi
# Only DLLs that every Windows has: no runtime of the compiler is needed beside the .exe.
system_dlls='^(KERNEL32|USER32|GDI32|SHELL32|OPENGL32|msvcrt|ADVAPI32|IMM32|ole32|OLEAUT32|WS2_32)\.dll$'
while read -r dll; do
    [[ $dll =~ $system_dlls ]] || fail "imports $dll, which Windows does not ship"
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
pass "GUI subsystem, no resources, system DLLs only"

# --- No display: the shell cannot start -------------------------------------------------------
restart_wine
status=0
(unset DISPLAY WAYLAND_DISPLAY; cd "$folder" && timeout 60 "$wine" "$app_file.exe" >"$work/stdout" 2>"$work/stderr") ||
    status=$?
[[ $status -eq 1 ]] || fail "without a display the exit status is $status, not 1"
[[ $(head -c 7 "$work/stderr") == "Error: " ]] || fail "standard error does not begin with 'Error: '"
[[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "standard error holds more than one line"
[[ ! -e $data_file ]] || fail "a failed start wrote the data file"
pass "without a display: one 'Error: ' line on standard error, status 1"

# --- In Xvfb ------------------------------------------------------------------------------------
# The system fonts the program looks for: stand-ins from Debian, since Wine ships none of them.
"$(dirname "$0")/../../tools/windows/stand-in-fonts.sh" "$WINEPREFIX"

start_x_server
restart_wine

# A title in scripts that Segoe UI lacks comes from the fallback faces' stand-ins (seen in the
# screenshot) and is written back unchanged.
scripts="Цена 100 € → ✓ 中文 ภาษาไทย हिन्दी"
older="Старая запись 😀 𝄞"
original='{"schema":1,"next_id":3,"items":[{"id":1,"title":"'$scripts'"},{"id":2,"title":"'$older'"}],"dark":true}'
printf '%s' "$original" >"$data_file"

# xdotool types a letter missing from the keyboard map by binding it to a spare key for a
# moment, and Wine, which rereads the map at each change, may read the key before or after the
# binding: letters get lost. So the letters to type are put on keys before Wine starts.
typed="Новая запись"
typed_beyond="кожа 👍🏽 𝔸 ok"
/usr/bin/python3 - "$typed$typed_beyond" <<'EOF' || fail "could not bind the letters to keys"
import sys
from Xlib import display
d = display.Display()
letters = sorted({c.lower() for c in sys.argv[1] if ord(c) > 127})
# The keys of Latin letters that the test never types (Ctrl+S and Ctrl+V need theirs, and it
# types x, o and k), as a Russian layout puts its letters on the Latin letters' keys.
keys = [d.keysym_to_keycode(ord(latin)) for latin in "qwertyuipadfghjlzcbnm"]
if len(letters) > len(keys):
    sys.exit("too many letters")
for code, letter in zip(keys, letters):
    # Unicode keysyms; the shifted one is the capital letter.
    d.change_keyboard_mapping(code, [[0x1000000 + ord(letter), 0x1000000 + ord(letter.upper())]])
d.sync()
EOF

(cd "$folder" && exec "$wine" "$app_file.exe" >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
wait_for_window 60
sleep 0.5
geometry=$(xwininfo -id "$window")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
[[ $width == 1000 && $height == 680 ]] || fail "the window is ${width}x${height}, not 1000x680"
pass "window 'Тамбрик' at 1000x680"

# Ctrl+S before any change: the file in the program's own form, the old bytes as the backup.
printf '%s' "$original" >"$work/loaded"
loaded_inode=$(stat -c %i "$data_file")
xdotool key ctrl+s
wait_for_file "$data_file" "$(data_text true "$scripts" "$older")"
wait_for_file "$data_file.bak" "$original"
[[ ! -e $data_file.tmp ]] || fail "the temporary file was left behind"
pass "Ctrl+S rewrote app_data.json beside the .exe, exact bytes; old bytes kept as the backup"
cp "$data_file" "$work/first_saved"
first_saved_inode=$(stat -c %i "$data_file")

# A record typed in Cyrillic into the input row, which has the keyboard focus from the start,
# added with Enter, saved with Ctrl+S.
xdotool type --delay 100 "$typed"
xdotool key Return
sleep 0.5
xdotool key ctrl+s
wait_for_file "$data_file" "$(data_text true "$scripts" "$older" "Новая запись")"
pass "a typed record saved with Ctrl+S, exact bytes"

# Each of the two saves kept the file it replaced: the list as this run loaded it, then the first
# save's. On this file system Wine's CreateHardLinkW makes a second name of the replaced file, no
# copy: the version is that very file (its inode), whose other name the rename took (one link).
loaded_version=$(versions_holding "$work/loaded")
saved_version=$(versions_holding "$work/first_saved")
[[ $loaded_version =~ ^$version_name\.loaded\.2\.json$ ]] ||
    fail "the loaded list is not a version of its own: $(ls -A "$data_file.versions" 2>&1)"
[[ $saved_version =~ ^$version_name\.saved\.2\.json$ ]] ||
    fail "the first save's list is not a version of its own: $(ls -A "$data_file.versions" 2>&1)"
[[ $(ls -A "$data_file.versions" | wc -l) -eq 2 ]] || fail "more in the versions' folder: $(ls -A "$data_file.versions")"
for kept in "$loaded_version $loaded_inode" "$saved_version $first_saved_inode"; do
    read -r name inode <<<"$kept"
    [[ $(stat -c '%i %h' "$data_file.versions/$name") == "$inode 1" ]] ||
        fail "$name is not the replaced file itself: $(stat -c 'inode %i, %h links' "$data_file.versions/$name"), the file was inode $inode"
done
pass "two saves kept the loaded list and the first save's in the versions, byte for byte, as second names"

# Characters beyond U+FFFF: the loaded title edited at its end (the right end of its field, at
# content scale 1), a text typed into the input row and one pasted there.
xdotool mousemove --window "$window" 445 156 click 1
xdotool type --delay 100 "x"
xdotool mousemove --window "$window" 100 68 click 1
xdotool type --delay 150 "$typed_beyond"
xdotool key Return
pasted="🇷🇺 👨‍👩‍👧 ❤️"
printf '%s' "$pasted" | xclip -selection clipboard
xdotool mousemove --window "$window" 100 68 click 1
xdotool key ctrl+v
# Wine hands the X clipboard over in its own time: Enter is pressed again until the pasted text
# has arrived and been added (Enter on an empty row adds nothing).
expected=$(data_text true "$scripts" "${older}x" "Новая запись" "$typed_beyond" "$pasted")
for _ in $(seq 20); do
    sleep 0.3
    xdotool key Return
    sleep 0.2
    xdotool key ctrl+s
    sleep 0.3
    cmp -s "$data_file" <(printf '%s' "$expected") && break
done
wait_for_file "$data_file" "$expected"
pass "characters beyond U+FFFF loaded, edited around, typed and pasted: exact bytes"

# A second start in the same folder finds this copy running: it ends with status 0, writing nothing.
files_now() { (cd "$folder" && ls -A && md5sum "$data_name" "$data_name.bak"); }
sleep 2  # past the automatic save's delay: no save of the first copy's may land meanwhile
before=$(files_now)
status=0
(cd "$folder" && timeout 60 "$wine" "$app_file.exe" >"$work/stdout2" 2>"$work/stderr2") || status=$?
[[ $status -eq 0 ]] || fail "a second copy in the same folder ended with status $status"
[[ $(files_now) == "$before" ]] || fail "the second copy changed the folder: $(files_now)"
xdotool search --name "^$(literal "$app_title")\$" | grep -qx "$window" || fail "the first copy's window is gone"
pass "a second copy in the same folder ended with status 0 and wrote nothing"

if [[ -n $screenshot ]]; then
    sleep 0.5  # the frame after the save shows its notice
    mkdir -p "$(dirname "$screenshot")"
    import -window "$window" "$screenshot" || fail "no screenshot"
    pass "screenshot $screenshot"
fi

# Another program moves its own list over the data file while the window is open: the next save
# writes the window's list and keeps that file, the very file (a second name), as a pinned version,
# which the status bar's red line names (as Windows writes a path).
other='{"schema":1,"next_id":4,"items":[{"id":1,"title":"Чужая 1"},{"id":2,"title":"Чужая 2"},{"id":3,"title":"Чужая 3"}]}'
printf '%s' "$other" >"$work/other"
cp "$work/other" "$work/other_moved"
other_inode=$(stat -c %i "$work/other_moved")
mv "$work/other_moved" "$data_file"
xdotool mousemove --window "$window" 100 68 click 1
xdotool type --delay 100 "Своя 2"
xdotool key Return
sleep 0.5
xdotool key ctrl+s
wait_for_file "$data_file" "$(data_text true "$scripts" "${older}x" "Новая запись" "$typed_beyond" "$pasted" "Своя 2")"
other_version=$(versions_holding "$work/other")
[[ $other_version =~ ^$version_name\.other-program\.3\.pinned\.json$ ]] ||
    fail "the other program's list is not a pinned version: $(ls -A "$data_file.versions")"
[[ $(stat -c %i "$data_file.versions/$other_version") == "$other_inode" ]] ||
    fail "the other program's version is not its file"
wait_for_red_status_line
said="Файл данных изменила другая программа; её файл сохранён в версиях: $data_name.versions\\$other_version (окно «Версии»)"
if [[ -f $client ]]; then
    lines=$(timeout 60 "$wine" "$client" 2>"$work/client_stderr" | tr -d '\r') || fail "the client: $(cat "$work/client_stderr")"
    grep -qF "|50020|$said|" <<<"$lines" || fail "the status bar does not say '$said': $(grep '|50020|' <<<"$lines")"
    said=", its words read through UI Automation"
else
    said=" (no uia_client.exe built: its words unread)"
fi
pass "another program's list moved over the data file: pinned in the versions as its own file, the window's list saved, a red line$said"

# The folder button starts explorer on the data folder: Wine's explorer opens a window named
# after the folder, Cyrillic and space intact. The button is found from the window's right edge.
xdotool mousemove --window "$window" $((width - 269)) 19 click 1
timeout 30 xdotool search --sync --name '^Тамбрик тест$' >/dev/null ||
    fail "no file manager window on the data folder after a click on 'Папка'"
pass "'Папка' opened explorer on the data folder"

# The close button's message (WM_DELETE_WINDOW), as a window manager sends it.
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status after the window was closed"
if grep -q '^Error: ' "$work/stderr"; then fail "an error was reported"; fi
pass "closed by its close button: status 0, no error"

# A folder where the temporary file should go makes every save fail: the first close leaves the
# window up with the reason in red, the second ends the program with "Error: " and status 1.
blocked="$work/blocked"
mkdir -p "$blocked/$data_name.tmp"
cp "$exe" "$blocked/$app_file.exe"
(cd "$blocked" && exec "$wine" "$app_file.exe" >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
wait_for_window 60
sleep 0.5
xdotool type --delay 100 "unsaved"
xdotool key Return
sleep 0.5
/usr/bin/python3 "$x_session_tools/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_red_status_line
[[ -s $work/stderr ]] && fail "the first close printed: $(cat "$work/stderr")"
close_window "$window"
[[ $exit_status -eq 1 ]] || fail "the second close: exit status $exit_status, not 1"
[[ $(tr -d '\r' <"$work/stderr") == "Error: создание файла: "* ]] || fail "the second close: $(cat "$work/stderr")"
[[ ! -e $blocked/$data_name ]] || fail "a data file appeared"
pass "a close whose save fails keeps the window and says why; the second ends with 'Error: ', status 1"

# --- A data folder where second names fail ------------------------------------------------------
# On FAT (an image mounted through FUSE by fusefat, in its write mode) Wine's CreateHardLinkW
# fails as link(2) does, so each version is a copy: made as ….partial, put on the disk, named; none
# is left half-made. Needs mkfs.vfat (dosfstools), fusefat and /dev/fuse; without them this part
# says it is skipped.
if command -v mkfs.vfat >/dev/null && command -v fusefat >/dev/null && [[ -c /dev/fuse ]]; then
    truncate -s 64M "$work/fat.img"
    mkfs.vfat "$work/fat.img" >/dev/null || fail "mkfs.vfat failed"
    mkdir "$work/fat"
    fusefat -o rw+ "$work/fat.img" "$work/fat" >/dev/null || fail "fusefat could not mount the image"
    fat=$work/fat
    : >"$fat/probe"
    ln "$fat/probe" "$fat/probe.link" 2>/dev/null && fail "the FAT image takes hard links"
    rm "$fat/probe"
    cp "$exe" "$fat/$app_file.exe"
    data_file=$fat/$data_name
    printf '%s' "$original" >"$data_file"
    (cd "$fat" && exec "$wine" "$app_file.exe" >"$work/stdout" 2>"$work/stderr") &
    app_pid=$!
    wait_for_window 60
    sleep 0.5
    xdotool key ctrl+s
    wait_for_file "$data_file" "$(data_text true "$scripts" "$older")"
    cp "$data_file" "$work/first_saved"
    xdotool type --delay 100 "$typed"
    xdotool key Return
    sleep 0.5
    xdotool key ctrl+s
    wait_for_file "$data_file" "$(data_text true "$scripts" "$older" "Новая запись")"
    loaded_version=$(versions_holding "$work/loaded")
    saved_version=$(versions_holding "$work/first_saved")
    [[ $loaded_version =~ ^$version_name\.loaded\.2\.json$ && $saved_version =~ ^$version_name\.saved\.2\.json$ ]] ||
        fail "on FAT the saves kept no copies of the replaced files: $(ls -A "$data_file.versions" 2>&1)"
    if ls -A "$data_file.versions" | grep -q '\.partial$'; then fail "a partial copy left on FAT: $(ls -A "$data_file.versions")"; fi
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "on FAT: exit status $exit_status after the window was closed"
    pass "a data folder on FAT, where second names fail: each version a whole copy, no partial left"
else
    echo "skipped: the versions on FAT (needs mkfs.vfat, fusefat and /dev/fuse)"
fi

echo "e2e: $checks passed, 0 failed"
