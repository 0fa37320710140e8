#!/usr/bin/env bash
# Cross-builds the Windows x86-64 program and its tests with MinGW-w64, runs every test program
# under Wine in a Wine prefix made for this run, then the end-to-end test of tambrik.exe under
# Wine in Xvfb. Installs what it needs first; the dependencies are built once into
# build-win-deps. Exits non-zero on any failure; the last line sums up.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
started=$SECONDS

tools/install-deps.sh build windows e2e fonts
tools/build-deps.sh windows

echo "windows: building build-win ($((SECONDS - started)) s so far)"
# The preset "windows" (CMakePresets.json): the toolchain file, build-win-deps/prefix, no benchmarks.
cmake --preset windows >/dev/null
cmake --build --preset windows -j 2

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# No crash debugger: a test program that crashes ends there and counts as failed, rather than
# waiting for ever in winedbg.
export WINE=$wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tambrik-wine.XXXXXX")
export WINEPREFIX
xvfb_pid=""
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "windows: creating the Wine prefix ($((SECONDS - started)) s so far)"
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w
# The system fonts and fallback faces the program and the tests look for; Wine ships none of
# them, so Debian's fonts stand in for them.
tools/windows/stand-in-fonts.sh "$WINEPREFIX"

# The screen readers' tests open a window, which Wine does only on a display: the test programs
# get an X server of their own.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WINEPREFIX/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ $(head -n 1 "$WINEPREFIX/display" 2>/dev/null) =~ ^[0-9]+$ ]] && break
    sleep 0.1
done
DISPLAY=":$(head -n 1 "$WINEPREFIX/display")"
export DISPLAY

passed=0
failed=0
skipped=0
failures=()

# One GoogleTest program as a whole under Wine; its counts join the totals.
run_gtest() {
    local program=$1 name output status=0
    name=$(basename "$program" .exe)
    output=$(mktemp)
    # Wine's console writes CR LF.
    "$wine" "$program" --gtest_brief=1 --gtest_color=no 2>&1 | tr -d '\r' >"$output" || status=$?
    local ran pass skip fail
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$output")
    pass=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$output")
    skip=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?\(, listed below:\)\?\.\?$/\1/p' "$output" | head -n 1)
    fail=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$output")
    if [[ -z $ran ]]; then
        # It ended before its summary: count it as one failure.
        fail=1 pass=0 skip=0
    fi
    passed=$((passed + ${pass:-0}))
    skipped=$((skipped + ${skip:-0}))
    failed=$((failed + ${fail:-0}))
    if [[ $status -ne 0 || -n $fail ]]; then
        [[ -n $fail ]] || failed=$((failed + 1))
        failures+=("$name")
        cat "$output"
    else
        # Each skipped case with its reason.
        grep -A1 ': Skipped$' "$output" | grep -v -e '^--$' -e ': Skipped$' | sed 's/^/  skipped: /' || true
    fi
    echo "windows: $name: ${pass:-0} passed, ${fail:-0} failed, ${skip:-0} skipped"
    rm -f "$output"
}

while read -r program; do
    run_gtest "$program"
done < <(find build-win/tests -name '*_tests.exe' | sort)

# One end-to-end script: its "ok: " lines join the passed, its failure counts as one.
run_e2e() {
    local name=$1 output
    shift
    output=$(mktemp)
    if "$@" 2>&1 | tee "$output"; then
        passed=$((passed + $(grep -c '^ok: ' "$output")))
    else
        passed=$((passed + $(grep -c '^ok: ' "$output")))
        failed=$((failed + 1))
        failures+=("$name")
    fi
    rm -f "$output"
}

echo "windows: end-to-end test under Wine in Xvfb ($((SECONDS - started)) s so far)"
run_e2e e2e tests/windows/e2e.sh build-win/src/tambrik.exe build-win/screenshot-wine.png

echo "windows: screen readers through UI Automation under Wine in Xvfb ($((SECONDS - started)) s so far)"
run_e2e screen_reader_e2e tests/windows/screen_reader_e2e.sh build-win/src/tambrik.exe \
    build-win/tests/windows/uia_client.exe

echo "windows: took $((SECONDS - started)) s${failures:+; failed: ${failures[*]}}"
echo "windows: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
