#!/usr/bin/env bash
# Another program puts its own file where the data file was while the window is open: moved over
# the file this run loaded, written into the file this run saved, or a text that is no list at
# all. The next save, automatic or Ctrl+S, writes the window's list and keeps that program's file
# as a pinned version, which the status bar's red line names; a later save keeps it there still.
source "$(dirname "$0")/accessibility_bus.sh"
on_a_session_bus_where_there_is_one "$@"
source "$(dirname "$0")/lib.sh"

loaded='{"schema":1,"next_id":3,"items":[{"id":1,"title":"Первая"},{"id":2,"title":"Вторая"}],"dark":true}'

start_x_server
cleanup_more() { stop_accessibility_bus; }
[[ -z $on_the_bus ]] || start_accessibility_bus
# How the other program writes, the save that finds its file, its records as the version's name
# counts them, its text. Each save below is the only one its change can bring: Ctrl+S only with no
# change waiting, since it writes again even where the automatic save came first.
for case in \
    'moved change 3 {"schema":1,"next_id":4,"items":[{"title":"Чужая 1"},{"title":"Чужая 2"},{"title":"Чужая 3"}]}' \
    'in_place change 1 {"schema":1,"next_id":8,"items":[{"id":7,"title":"Правка в другой программе"}],"dark":false}' \
    'moved ctrl+s x Это не список'; do
    read -r how save records other <<<"$case"
    rm -rf "$data_file"*
    printf '%s' "$loaded" >"$data_file"
    window_list=("Первая" "Вторая")

    start_program
    if [[ $how == in_place ]]; then
        # The file it writes into is one this run saved.
        add_record "Своя"
        window_list+=("Своя")
        wait_for_file "$data_file" "$(data_text true "${window_list[@]}")"
        # The save looks at what it wrote just after the rename: a write before that look would be
        # taken for its own.
        sleep 0.5
        printf '%s' "$other" >"$data_file"
    else
        printf '%s' "$other" >"$work/other.tmp"
        mv "$work/other.tmp" "$data_file"
    fi
    other_bytes=$(sha256sum <"$data_file")

    if [[ $save == ctrl+s ]]; then
        xdotool key ctrl+s
    else
        add_record "Из окна"
        window_list+=("Из окна")
    fi
    wait_for_file "$data_file" "$(data_text true "${window_list[@]}")"
    pinned=$(versions_holding "$other_bytes")
    [[ $pinned == *.other-program.$records.pinned.json ]] ||
        fail "$how, $save: the other program's file is not pinned: $(ls -A "$data_file.versions" 2>&1)"
    red_line_says "Файл данных изменила другая программа; её файл сохранён в версиях: $data_name.versions/$pinned (окно «Версии»)"
    first_saved=$(cat "$data_file")

    add_record "Ещё"
    window_list+=("Ещё")
    wait_for_file "$data_file" "$(data_text true "${window_list[@]}")"
    wait_for_file "$data_file.bak" "$first_saved" 1
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "$how, $save: exit status $exit_status"
    [[ $(versions_holding "$other_bytes") == "$pinned" ]] ||
        fail "$how, $save: the other program's file is gone from the versions: $(ls -A "$data_file.versions")"
done
echo "PASS"
