#!/usr/bin/env bash
# The three first changes of docs/extending.md, made on a copy of the tree as a developer makes
# them: docs/extending/add-field.patch, docs/extending/add-window.patch, then
# `tools/rename.sh notes Заметки notes.json`. The copy is built (Debug without optimisation: the
# renamed program and the unit tests the changes touch) and tested: the store's tests (the new
# field, an older data file), the window's tests (the new window), and the end-to-end test of
# Ctrl+S, which finds the window by its new title and checks the data file by its new name and
# in its new layout. Nothing of the old names may be left but the licence's copyright line.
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

for patch in add-field add-window; do
    step "git apply docs/extending/$patch.patch"
    git apply "docs/extending/$patch.patch" || fail "docs/extending/$patch.patch no longer applies"
done
step "tools/rename.sh notes Заметки notes.json"
tools/rename.sh notes Заметки notes.json
leftover=$(grep -rIl -e Тамбрик -e tambrik -e TAMBRIK -e Tambrik -e app_data.json . | grep -vx './LICENSE' || true)
[[ -z $leftover ]] || fail "the old names are left in: $leftover"
grep -q '^Copyright (c) .* The Тамбрик authors$' LICENSE || fail "the licence's copyright line was changed"
[[ -f cmake/package/notes.desktop ]] && grep -qx 'Name=Заметки' cmake/package/notes.desktop ||
    fail "no desktop entry notes.desktop named Заметки"

step "building the program and the unit tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DNOTES_BUILD_BENCH=OFF \
    -DCMAKE_PREFIX_PATH="$toolkit" >"$work/configure.log" ||
    { cat "$work/configure.log" >&2; fail "the renamed tree does not configure"; }
grep -q 'CPACK_PACKAGE_FILE_NAME "notes-0.1-linux-x86_64"' build/CPackConfig.cmake ||
    fail "the packages are not named after the new name"
cmake --build build -j "$(nproc)" --target notes store_tests ui_tests >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; fail "the changed tree does not build"; }

step "running the tests"
build/tests/store/store_tests --gtest_brief=1 || fail "store_tests"
build/tests/ui/ui_tests --gtest_brief=1 || fail "ui_tests"
bash tests/shell/e2e/save_shortcut_backup.sh build/src/notes || fail "the end-to-end test of Ctrl+S"
step "passed"
