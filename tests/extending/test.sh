#!/usr/bin/env bash
# The first changes of docs/extending.md, made on a copy of the tree as a developer makes them,
# each followed by the whole test command's tests, as the guide promises:
#   1. docs/extending/add-field.patch and docs/extending/add-window.patch applied (each applies
#      alone too): the copy is built and every unit and end-to-end test runs on it;
#   2. then `tools/rename.sh notes Заметки notes.json`: nothing of the old names is left but the
#      licence's copyright line, and the renamed copy is built and every test runs on it again;
#   3. the renamed copy, both patches in it, cross-built for Windows and tested under Wine
#      (tools/windows/test.sh), so that the recipes hold on the system the program is for.
# The copy is built without benchmarks, at -O1: the end-to-end tests read lists of 800,000 records,
# which an unoptimised build reads too slowly for their time limits.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
# The toolkit built once for this tree (tools/build-deps.sh) serves the copy too.
tools/build-deps.sh linux >/dev/null
toolkit=$PWD/build-deps/prefix
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrik-extending.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "extending: FAIL: $*" >&2
    exit 1
}
step() { echo "extending: $* ($((SECONDS - started)) s so far)"; }

# The tree as a clone has it, with the changes not yet committed.
copy=$work/tree
mkdir -p "$copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$copy"
else
    tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$copy"
fi
cd "$copy"

# Builds the copy in build/ (afresh: a rename changes every target's name) and runs every test
# that CTest knows of, unit and end-to-end; $1 names the stage, $2 the project's option prefix.
build_and_test() {
    local stage=$1 prefix=$2
    step "$stage: building everything"
    rm -rf build
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -D"${prefix}_BUILD_BENCH=OFF" \
        -D"${prefix}_WERROR=ON" -DCMAKE_PREFIX_PATH="$toolkit" >"$work/configure.log" ||
        { cat "$work/configure.log" >&2; fail "$stage: the tree does not configure"; }
    cmake --build build -j "$(nproc)" >"$work/build.log" 2>&1 ||
        { tail -40 "$work/build.log" >&2; fail "$stage: the tree does not build"; }
    step "$stage: running every test"
    ctest --test-dir build -j "$(nproc)" --output-on-failure >"$work/ctest.log" 2>&1 ||
        { grep -E '(Failed|Timeout|Not Run)' "$work/ctest.log" >&2; tail -80 "$work/ctest.log" >&2; fail "$stage: tests failed"; }
    grep -E '^[0-9]+% tests passed' "$work/ctest.log"
}

for patch in add-field add-window; do
    git apply --check "docs/extending/$patch.patch" || fail "docs/extending/$patch.patch no longer applies alone"
done
for patch in add-field add-window; do
    step "git apply docs/extending/$patch.patch"
    git apply "docs/extending/$patch.patch" || fail "docs/extending/$patch.patch no longer applies after the other"
done
build_and_test "the two patches" TAMBRIK

step "tools/rename.sh notes Заметки notes.json"
tools/rename.sh notes Заметки notes.json
leftover=$(grep -rIl --exclude-dir=build -e Тамбрик -e tambrik -e TAMBRIK -e Tambrik -e app_data.json . |
    grep -vx './LICENSE' || true)
[[ -z $leftover ]] || fail "the old names are left in: $leftover"
grep -q '^Copyright (c) .* The Тамбрик authors$' LICENSE || fail "the licence's copyright line was changed"
[[ -f cmake/package/notes.desktop ]] && grep -qx 'Name=Заметки' cmake/package/notes.desktop ||
    fail "no desktop entry notes.desktop named Заметки"
build_and_test "the renamed tree" NOTES
grep -q 'CPACK_PACKAGE_FILE_NAME "notes-0.1-linux-x86_64"' build/CPackConfig.cmake ||
    fail "the packages are not named after the new name"
grep -q 'e2e_save_shortcut_backup .* Passed' "$work/ctest.log" || fail "the end-to-end tests did not run"

step "the renamed tree for Windows: tools/windows/test.sh"
tools/windows/test.sh >"$work/windows.log" 2>&1 || { tail -40 "$work/windows.log" >&2; fail "the Windows build or its tests"; }
tail -n 1 "$work/windows.log"
step "passed"
