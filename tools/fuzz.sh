#!/usr/bin/env bash
# Runs the data file's reader under libFuzzer: every text it accepts must read back the same after
# a save (tests/fuzz/round_trip.h). Usage: tools/fuzz.sh [SECONDS]  (default 60; the test command
# runs it for a short while). New findings go to build-fuzz/findings; a crash leaves its input in
# build-fuzz/ as crash-*. Seeds: tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRIK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target envelope_fuzz
mkdir -p build-fuzz/findings
cd build-fuzz
./tests/fuzz/envelope_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -dict=../tests/fuzz/envelope.dict findings ../tests/fuzz/corpus 2>&1 |
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|==|SUMMARY|.*(ERROR|Abort|round|reader))' || true
# libFuzzer's status is lost in the pipe above: a crash is told by the file it leaves.
if compgen -G 'crash-*' >/dev/null || compgen -G 'leak-*' >/dev/null || compgen -G 'timeout-*' >/dev/null; then
    echo "fuzz: a failing input was found: $(ls crash-* leak-* timeout-* 2>/dev/null)" >&2
    exit 1
fi
echo "fuzz: ${seconds} s without a fault"
