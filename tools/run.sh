#!/usr/bin/env bash
# Builds the program and starts it (installs what the build needs first).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build gui
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTAMBRIK_BUILD_TESTS=OFF -DTAMBRIK_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tambrik -j "$(nproc)"
exec build/src/tambrik
