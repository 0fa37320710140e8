#!/usr/bin/env bash
# A data file that cannot be loaded beside the backup of an earlier run: empty (0 bytes), then cut
# in half. The program starts with an empty list, a record is added and saved automatically, and
# the backup still holds the earlier whole list: no save of that run replaces it. The cut file's
# bytes are kept under a name of their own.
source "$(dirname "$0")/lib.sh"

earlier_list() {
    local titles=()
    for ((i = 1; i <= $1; i++)); do
        titles+=("Запись $i")
    done
    data_text true "${titles[@]}"
}

start_x_server
for damage in empty cut; do
    rm -f "$data_file"*
    earlier_list 300 >"$data_file.bak"
    backup_bytes=$(sha256sum <"$data_file.bak")
    if [[ $damage == empty ]]; then
        : >"$data_file"
    else
        # Whole first, then cut: `head` in a pipe would stop the writer midway (pipefail).
        earlier_list 200 >"$work/whole"
        head -c 5000 "$work/whole" >"$data_file"
    fi
    damaged_bytes=$(sha256sum <"$data_file")

    start_program
    add_record "Новая"
    # The automatic save, 1.5 s after the change, writes the one record; a second change and save.
    wait_for_file "$data_file" "$(data_text true "Новая")" 10
    add_record "Ещё"
    wait_for_file "$data_file" "$(data_text true "Новая" "Ещё")" 10
    [[ $(sha256sum <"$data_file.bak") == "$backup_bytes" ]] || fail "$damage: the earlier backup was replaced"
    if [[ $damage == cut ]]; then
        kept=("$data_file".rejected-*)
        [[ -f ${kept[0]} && $(sha256sum <"${kept[0]}") == "$damaged_bytes" ]] ||
            fail "the cut file was not kept under a name of its own"
    fi
    close_window "$window"
    [[ $(sha256sum <"$data_file.bak") == "$backup_bytes" ]] || fail "$damage: the backup was replaced at exit"
done
echo "PASS"
