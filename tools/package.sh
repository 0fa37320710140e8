#!/usr/bin/env bash
# Makes the release packages into dist/: the Windows zip (cross-built with MinGW-w64), the Linux
# tarball and the .deb, each with a .sha256 beside it. Installs what it needs first.
#   tools/package.sh                 Release builds (presets "release" and "windows-release")
#   tools/package.sh BUILD WIN-BUILD  packs two trees already built instead (tools/test.sh packs
#                                    the ones it has just tested) into BUILD/packages
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build gui windows package
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

if [[ $# -eq 0 ]]; then
    tools/build-deps.sh linux
    tools/build-deps.sh windows
    rm -rf dist
    cmake --workflow --preset linux-packages
    cmake --workflow --preset windows-packages
    out=dist
    rm -rf dist/_CPack_Packages
elif [[ $# -eq 2 ]]; then
    out=$1/packages
    rm -rf "$out"
    log=$(mktemp)
    for build in "$1" "$2"; do
        cpack --config "$build/CPackConfig.cmake" -B "$out" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    done
    rm -rf "$out/_CPack_Packages" "$log"
else
    echo "usage: tools/package.sh [BUILD WIN-BUILD]" >&2
    exit 2
fi
echo "package: in $out:"
(cd "$out" && ls -l --time-style=+ -- *.zip *.tar.gz *.deb | awk '{ print "  " $NF ": " $5 " bytes" }')
