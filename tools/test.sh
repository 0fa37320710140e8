#!/usr/bin/env bash
# Builds everything and runs every test (installs what the build and the tests need first).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build gui e2e fuzz fonts format
# One layout and one brace rule everywhere (.clang-format): a file that differs fails at once.
tools/format.sh --check
# Dear ImGui with 32-bit characters, from Debian's source: built once into build-deps/.
tools/build-deps.sh linux
# The preset "default" (CMakePresets.json): build/, RelWithDebInfo, tests and benchmarks.
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j "$(nproc)"
# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
tools/sanitizers.sh
# The data file's reader under libFuzzer for a short while (longer by hand: tools/fuzz.sh 3600).
tools/fuzz.sh 30
# The Windows build, cross-compiled here; its tests and the end-to-end test run under Wine.
tools/windows/test.sh
# The packages of the two builds just tested, each unpacked or installed and started.
tools/package.sh build build-win
tests/packages/test.sh build/packages
# The first changes made to the skeleton (docs/extending.md), tried on a copy of the tree.
tests/extending/test.sh
