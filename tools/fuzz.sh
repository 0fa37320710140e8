#!/usr/bin/env bash
# Runs the libFuzzer targets, each for SECONDS:
#   envelope_fuzz    the data file's reader: every text it accepts must read back the same after a
#                    save (tests/fuzz/round_trip.h); seeds: tests/fuzz/corpus
#   text_field_fuzz  the text field: random edits of random text must leave exactly what a plain
#                    model of the same edits holds (tests/fuzz/text_field_fuzz.cpp)
#   access_request_fuzz  a screen reader's requests, mixed with deletions and undo: a title holds
#                    only its own text or one sent to its own field (tests/fuzz/access_request_fuzz.cpp)
# Usage: tools/fuzz.sh [SECONDS]  (default 60; the test command runs them for a short while). New
# findings go to build-fuzz/findings-TARGET; a crash leaves its input in build-fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
tools/build-deps.sh linux >/dev/null
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target envelope_fuzz text_field_fuzz access_request_fuzz
cd build-fuzz
rm -f crash-* leak-* timeout-*

run() {
    local target=$1
    shift
    mkdir -p "findings-$target"
    echo "fuzz: $target"
    # libFuzzer adds what it finds to the first folder it is given: the findings, never the seeds.
    "./tests/fuzz/$target" "findings-$target" -max_total_time="$seconds" -print_final_stats=1 "$@" 2>&1 |
        grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|==|SUMMARY|.*(ERROR|Abort|round|reader|deadly))' || true
}
run envelope_fuzz -max_len=4096 -dict=../tests/fuzz/envelope.dict ../tests/fuzz/corpus
run text_field_fuzz -max_len=512
run access_request_fuzz -max_len=2048

# libFuzzer's status is lost in the pipes above: a crash is told by the file it leaves.
if compgen -G 'crash-*' >/dev/null || compgen -G 'leak-*' >/dev/null || compgen -G 'timeout-*' >/dev/null; then
    echo "fuzz: a failing input was found: $(ls crash-* leak-* timeout-* 2>/dev/null)" >&2
    exit 1
fi
echo "fuzz: ${seconds} s each without a fault"
