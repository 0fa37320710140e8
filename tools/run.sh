#!/usr/bin/env bash
# Builds the program and starts it (installs what the build needs first).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build gui
# Dear ImGui with 32-bit characters, from Debian's source: built once into build-deps/.
tools/build-deps.sh linux
# The preset "release" (CMakePresets.json): build-release/, the program alone.
cmake --preset release >/dev/null
cmake --build --preset release --target tambrik -j "$(nproc)"
exec build-release/src/tambrik
