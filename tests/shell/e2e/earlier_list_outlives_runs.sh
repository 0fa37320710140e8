#!/usr/bin/env bash
# A start with no list to load beside the backup of an earlier run (the data file missing, empty,
# or cut in half and refused) pins that backup as a version and says where, in the status bar's
# red line. Two runs follow, each changing the list and saving: the earlier list's bytes stay in
# the versions folder through both, while the backup follows the saves again (the file each save
# replaced). A refused file's bytes are kept under a name of their own.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_where_there_is_one "$@"
source "$(dirname "$0")/lib.sh"

earlier_list() {
    local titles=()
    for ((i = 1; i <= $1; i++)); do
        titles+=("Запись $i")
    done
    data_text true "${titles[@]}"
}

start_x_server
cleanup_more() { stop_accessibility_bus; }
[[ -z $on_the_bus ]] || start_accessibility_bus
# The data file at start, the backup's records, the red line's words before the versions' part.
for case in "missing 500 Файл данных не найден" "empty 300 Файл данных пуст" \
    "cut 300 Файл данных не прочитан"; do
    read -r damage records problem <<<"$case"
    rm -rf "$data_file"*
    earlier_list "$records" >"$data_file.bak"
    earlier_bytes=$(sha256sum <"$data_file.bak")
    case $damage in
        missing) ;;
        empty) : >"$data_file" ;;
        cut)
            # Whole first, then cut: `head` in a pipe would stop the writer midway (pipefail).
            earlier_list 200 >"$work/whole"
            head -c 5000 "$work/whole" >"$data_file"
            cut_bytes=$(sha256sum <"$data_file")
            ;;
    esac
    # What the first save replaces, and so backs up: the file found at start, where there is one.
    cp "$data_file" "$work/first_replaced" 2>/dev/null || cp "$data_file.bak" "$work/first_replaced"

    # The first run: two changes, each saved by the automatic save alone (Ctrl+S would write a
    # second time wherever the automatic save came first, and the backup would hold the new text).
    start_program
    wait_for_red_status_line
    pinned=$(versions_holding "$earlier_bytes")
    [[ $pinned == *.backup.$records.pinned.json ]] || fail "$damage: the earlier backup is not pinned: $(ls -A "$data_file.versions" 2>&1)"
    if [[ $damage == cut ]]; then
        kept=("$data_file".rejected-*)
        [[ ${#kept[@]} -eq 1 && -f ${kept[0]} && $(sha256sum <"${kept[0]}") == "$cut_bytes" ]] ||
            fail "the cut file was not kept under a name of its own: $(ls -A "$work")"
        problem+="; его копия сохранена как $(basename "${kept[0]}")"
    fi
    red_line_says "$problem; прежний список сохранён в версиях: $data_name.versions/$pinned (окно «Версии»)"
    add_record "Новая"
    wait_for_file "$data_file" "$(data_text true "Новая")"
    # The backup is made before the data file is replaced.
    cmp -s "$data_file.bak" "$work/first_replaced" || fail "$damage: the first save's backup is not the file it replaced"
    add_record "Ещё"
    wait_for_file "$data_file" "$(data_text true "Новая" "Ещё")"
    wait_for_file "$data_file.bak" "$(data_text true "Новая")" 1
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "$damage: the first run's exit status $exit_status"

    # The second run loads what the first one saved; its change is saved by the close, unless the
    # automatic save comes first.
    start_program
    add_record "Третья"
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "$damage: the second run's exit status $exit_status"
    wait_for_file "$data_file" "$(data_text true "Новая" "Ещё" "Третья")" 1
    wait_for_file "$data_file.bak" "$(data_text true "Новая" "Ещё")" 1
    [[ $(versions_holding "$earlier_bytes") == "$pinned" ]] ||
        fail "$damage: the earlier list is gone from the versions: $(ls -A "$data_file.versions")"
    if [[ $damage == cut ]]; then
        [[ $(sha256sum <"${kept[0]}") == "$cut_bytes" ]] || fail "the kept cut file changed"
    fi
done
echo "PASS"
