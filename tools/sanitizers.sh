#!/usr/bin/env bash
# Builds the program and the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer, with
# the assertions checked (no NDEBUG), and runs the unit tests, then the end-to-end tests that drive
# the program through its saves, its close and its stop requests (the others are left to the plain
# build). Any report fails the run.
# The preset "asan" (CMakePresets.json) holds the flags and the unit tests' options, so that an IDE
# runs the same.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build-deps.sh linux
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
# The program itself under the sanitizers: the end-to-end tests that open its window, type, save,
# close it with a save that fails, stop it from outside (its threads, its signals), serve a
# screen reader's client (the bridge's thread and its ATK objects), a hostile one and a bus that
# goes away, and take back edits where ids repeat. A report on standard error or a sanitizer's exit
# status fails them.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -L e2e -R '^e2e_(start_type_autosave|close_saves|stop_request_saves|screen_reader|screen_reader_no_bus|screen_reader_hostile_client|screen_reader_bus_lost|keyboard_only|repeated_ids|earlier_list_outlives_runs|other_program_file_kept)$' --output-on-failure
