#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs them (the
# end-to-end tests are left to the plain build). Any report fails the run. The preset "asan"
# (CMakePresets.json) holds the flags and the sanitizers' options, so that an IDE runs the same.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build-deps.sh linux
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
