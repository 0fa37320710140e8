#!/usr/bin/env bash
# The Linux tarball: one folder with the program, its licence, the notices and a read-me; the
# program starts from it, Ctrl+S writes app_data.json beside it, and the close button ends it
# with status 0 and nothing printed.
# Usage: tarball.sh tambrik-<version>-linux-x86_64.tar.gz
source "$(dirname "$0")/lib.sh"

tar -xzf "$package" -C "$work"
folder=$work/$(basename "$package" .tar.gz)
[[ -d $folder ]] || fail "the tarball has no folder $(basename "$folder")"
[[ $(files_in "$folder") == $'LICENSE.txt\nREADME.txt\nTHIRD-PARTY-NOTICES.txt\ntambrik' ]] ||
    fail "the tarball holds: $(files_in "$folder" | tr '\n' ' ')"
expect_licence_files "$folder/LICENSE.txt" "$folder/THIRD-PARTY-NOTICES.txt"
[[ -x $folder/tambrik ]] || fail "tambrik is not executable"

start_x_server
"$folder/tambrik" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
wait_for_window
sleep 0.5
expect_save_to "$folder/app_data.json"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
echo "PASS"
