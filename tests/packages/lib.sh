# Shared steps of the package tests, sourced with the package file as $1: a fresh folder and a
# private X server (tools/x-session.sh), and the checks that each package makes of what it holds
# and of the program it starts.
set -euo pipefail
export LC_ALL=C.UTF-8
package=$(realpath "$1")
repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$repository/tools/x-session.sh"

# The files of a folder, one per line, as paths below it.
files_in() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

# The licence and the notices shipped are the repository's own.
expect_licence_files() {
    local licence=$1 notices=$2
    cmp -s "$licence" "$repository/LICENSE" || fail "$(basename "$licence") is not the repository's LICENSE"
    cmp -s "$notices" "$repository/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt differs"
}

# Ctrl+S writes the data file, in the program's own form, where it is expected.
expect_save_to() {
    local data_file=$1
    xdotool key ctrl+s
    for _ in $(seq 100); do
        [[ -s $data_file ]] && break
        sleep 0.1
    done
    [[ -s $data_file ]] || fail "Ctrl+S wrote no $data_file"
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["items"] == [] and d["next_id"] == 1' \
        "$data_file" || fail "$data_file does not hold the empty list: $(cat "$data_file")"
}
