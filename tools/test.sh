#!/usr/bin/env bash
# Builds everything and runs every test (installs what the build and the tests need first).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build gui e2e fuzz fonts
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
tools/sanitizers.sh
# The data file's reader under libFuzzer for a short while (longer by hand: tools/fuzz.sh 3600).
tools/fuzz.sh 30
# The Windows build, cross-compiled here; its tests and the end-to-end test run under Wine.
tools/windows/test.sh
