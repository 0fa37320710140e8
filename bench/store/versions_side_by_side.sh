#!/usr/bin/env bash
# The save with versions beside the save of an earlier commit (before versions, say), on the same
# machine, runs interleaved: the earlier commit is built in a worktree of its own with this
# folder's versions_bench.cpp, which builds against either. Prints figures; never fails on one.
# Usage: bench/store/versions_side_by_side.sh BASE_COMMIT [ROUNDS]   (BUILD: a configured build
# folder of this tree, build/ if unset)
set -euo pipefail
cd "$(dirname "$0")/../.."
base=$1
rounds=${2:-5}
build=${BUILD:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrik-versions-bench.XXXXXX")
cleanup() {
    git worktree remove --force "$work/base" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
git worktree add --detach "$work/base" "$base" >/dev/null
cp bench/store/versions_bench.cpp "$work/base/bench/store/"
grep -q versions_bench "$work/base/bench/store/CMakeLists.txt" ||
    printf '\nadd_executable(versions_bench versions_bench.cpp)\ntarget_link_libraries(versions_bench PRIVATE tambrik_store)\n' \
        >>"$work/base/bench/store/CMakeLists.txt"
ln -s "$PWD/build-deps" "$work/base/build-deps"
cmake --preset default -S "$work/base" -B "$work/base/build" >/dev/null
cmake --build "$work/base/build" --target versions_bench -j "$(nproc)" >/dev/null
cmake --build "$build" --target versions_bench -j "$(nproc)" >/dev/null
for records_and_saves in "10000 100" "1000000 5"; do
    for ((round = 1; round <= rounds; round++)); do
        # shellcheck disable=SC2086
        echo "base: $("$work/base/build/bench/store/versions_bench" $records_and_saves "$work/data" | head -1)"
        # shellcheck disable=SC2086
        echo "now:  $("$build/bench/store/versions_bench" $records_and_saves "$work/data" | head -1)"
    done
done
# shellcheck disable=SC2086
"$build/bench/store/versions_bench" 10000 100 "$work/data" | tail -2
"$build/bench/store/versions_bench" 1000000 5 "$work/data" | tail -1
