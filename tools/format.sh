#!/usr/bin/env bash
# Formats the C++ sources with clang-format (.clang-format at the root), or with --check only says
# which files differ and fails. The check is part of tools/test.sh, so the brace rule and the
# layout hold in every folder.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1-} == --check ]]; then
    clang-format --dry-run -Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
