#!/usr/bin/env bash
# The Windows zip: one folder with tambrik.exe, its licence, the notices and a read-me, nothing
# else; under Wine in Xvfb the .exe starts from the unpacked folder, Ctrl+S writes app_data.json
# beside it, and the close button ends it with status 0.
# Usage: zip.sh tambrik-<version>-windows-x86_64.zip
# Uses WINEPREFIX when it names a created Wine prefix, else makes one for this run (about 15 s).
source "$(dirname "$0")/lib.sh"
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"  # a crash ends, no debugger
cleanup_more() { "$wineserver" -k 2>/dev/null || true; }

cmake -E chdir "$work" cmake -E tar xf "$package" || fail "could not unpack the zip"
folder=$work/$(basename "$package" .zip)
[[ -d $folder ]] || fail "the zip has no folder $(basename "$folder")"
[[ $(files_in "$folder") == $'LICENSE.txt\nREADME.txt\nTHIRD-PARTY-NOTICES.txt\ntambrik.exe' ]] ||
    fail "the zip holds: $(files_in "$folder" | tr '\n' ' ')"
expect_licence_files "$folder/LICENSE.txt" "$folder/THIRD-PARTY-NOTICES.txt"

if [[ -z ${WINEPREFIX:-} || ! -f ${WINEPREFIX:-}/system.reg ]]; then
    export WINEPREFIX=$work/wine-prefix
    "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot failed"
    "$wineserver" -w
fi

start_x_server
# Wine's desktop process keeps the display it first started with.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
(cd "$folder" && exec "$wine" tambrik.exe >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
wait_for_window
sleep 0.5
expect_save_to "$folder/app_data.json"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
if grep -q '^Error: ' "$work/stderr"; then fail "an error was reported"; fi
echo "PASS"
