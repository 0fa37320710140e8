# The data file's text as the program writes it, for the end-to-end tests on both systems (sourced
# by tests/shell/e2e/lib.sh and tests/windows/e2e.sh): the one place that spells out a saved record.

# The text for a list of titles numbered from 1; $1 is the theme's "dark" (true or false).
data_text() {
    local dark=$1
    shift
    local text id=1
    text=$'{\n  "schema": 1,\n  "next_id": '$(($# + 1))$',\n  "items": ['
    for title in "$@"; do
        [[ $id -gt 1 ]] && text+=','
        text+=$'\n    {\n      "id": '$id$',\n      "title": "'$title$'"\n    }'
        id=$((id + 1))
    done
    [[ $# -gt 0 ]] && text+=$'\n  '
    text+=$']',$'\n  "dark": '$dark$'\n}'
    printf '%s' "$text"
}
