#!/usr/bin/env bash
# "Очистить всё" and a save pin the list as it was last saved, and 30 saves after it, which let the
# oldest of the other versions go, leave it there. The list is saved once before the clear, so
# that the list a clear takes away is not the one this run loaded (which is kept for days anyway).
# The button is found where a screen reader finds it.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_of_its_own "$@"
source "$(dirname "$0")/lib.sh"

printf '%s' '{"schema":1,"next_id":4,"items":[{"id":1,"title":"Первая"},{"id":2,"title":"Вторая"},{"id":3,"title":"Третья"}],"dark":true}' >"$data_file"
loaded_bytes=$(sha256sum <"$data_file")

start_x_server
cleanup_more() { stop_accessibility_bus; }
start_accessibility_bus
start_program
# The automatic save alone until the loop: Ctrl+S writes again even where that save came first,
# and the cleared list would be kept twice, once unpinned.
add_record "Четвёртая"
wait_for_file "$data_file" "$(data_text true "Первая" "Вторая" "Третья" "Четвёртая")"
cleared_bytes=$(sha256sum <"$data_file")

click_on "Очистить всё"
wait_for_file "$data_file" "$(data_text_of true 5)"
pinned=$(versions_holding "$cleared_bytes")
[[ $pinned == *.before-clear.4.pinned.json ]] || fail "the cleared list is not pinned: $(ls -A "$data_file.versions")"
# The oldest version the saves below keep: the empty list.
empty_bytes=$(sha256sum <"$data_file")

# The button took the keyboard focus; the input row keeps it from here on.
click_on "Новая запись"
records=()
for ((n = 1; n <= 30; n++)); do
    # ASCII alone: typed at xdotool's own pace.
    xdotool type "r$n"
    xdotool key Return ctrl+s
    records+=($((n + 4)) "r$n")
    wait_for_file "$data_file" "$(data_text_of true $((n + 5)) "${records[@]}")"
done
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"

[[ $(versions_holding "$cleared_bytes") == "$pinned" ]] ||
    fail "the cleared list is gone from the versions: $(ls -A "$data_file.versions")"
[[ $(versions_holding "$loaded_bytes") == *.loaded.3.json ]] ||
    fail "the list this run loaded is gone from the versions: $(ls -A "$data_file.versions")"
# Else nothing was let go, and the pin was never put to the test.
[[ -z $(versions_holding "$empty_bytes") ]] || fail "no version was let go: $(ls -A "$data_file.versions")"
echo "PASS"
