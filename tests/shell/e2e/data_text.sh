# The data file's text as the program writes it, for the end-to-end tests on both systems (sourced
# by tests/shell/e2e/lib.sh and tests/windows/e2e.sh): the one place that spells out the layout and
# a saved record, so that a new schema or member is written here alone.

# The layout number the program writes.
data_schema=1

# The text for records of given ids: $1 is the theme's "dark" (true or false), $2 the next id,
# then each record's id and title in turn.
data_text_of() {
    local dark=$1 next_id=$2
    shift 2
    local text first=yes
    text=$'{\n  "schema": '$data_schema$',\n  "next_id": '$next_id$',\n  "items": ['
    while [[ $# -ge 2 ]]; do
        [[ -n $first ]] || text+=','
        first=""
        text+=$'\n    {\n      "id": '$1$',\n      "title": "'$2$'"\n    }'
        shift 2
    done
    [[ -n $first ]] || text+=$'\n  '
    text+=$'],\n  "dark": '$dark$'\n}'
    printf '%s' "$text"
}

# The text for a list of titles numbered from 1, the next id after the last; $1 is "dark".
data_text() {
    local dark=$1
    shift
    local records=() id=1
    for title in "$@"; do
        records+=("$id" "$title")
        id=$((id + 1))
    done
    data_text_of "$dark" "$id" "${records[@]}"
}
