#!/usr/bin/env bash
# Builds the Windows dependencies (GLFW, Dear ImGui, simdjson, GoogleTest) as static libraries
# from Debian's own source packages with the MinGW-w64 toolchain, into build-win-deps/prefix.
# Each one is rebuilt only when its source version or this script changes.
# Usage: tools/windows/build-deps.sh [deps-folder]   (default: build-win-deps)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
deps=$(realpath -m "${1:-build-win-deps}")
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(($(nproc) < 2 ? $(nproc) : 2))
mkdir -p "$deps/src" "$prefix"

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

# Source packages come from the archive that the machine already installs binaries from.
ensure_deb_src() {
    apt-cache showsrc imgui 2>/dev/null | grep -q '^Package: imgui' && return 0
    local list=/etc/apt/sources.list.d/tambrik-deb-src.sources
    echo "build-deps: adding $list"
    local stanzas
    stanzas=$(for f in /etc/apt/sources.list.d/*.sources; do
        [[ $f == "$list" ]] && continue
        # Every deb822 stanza of type deb, turned into deb-src; comments dropped.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t\n]|$)/ {
                 out = ""; n = split($0, lines, "\n")
                 for (i = 1; i <= n; i++) {
                     if (lines[i] ~ /^#/) continue
                     if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
                     out = out lines[i] "\n"
                 }
                 printf "%s\n", out
             }' "$f"
    done)
    if [[ -z $stanzas && -f /etc/apt/sources.list ]]; then
        stanzas=$(sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list)
        list=/etc/apt/sources.list.d/tambrik-deb-src.list
    fi
    [[ -n $stanzas ]] || { echo "build-deps: no Debian archive found in the apt sources" >&2; exit 1; }
    printf '%s\n' "$stanzas" | "${sudo[@]}" tee "$list" >/dev/null
    "${sudo[@]}" apt-get update -qq
}

# Unpacks the source package into $deps/src (once per version) and prints its folder.
fetch_source() {
    local package=$1 version folder
    version=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1)
    folder=$(ls -d "$deps/src/$package-"*/ 2>/dev/null | head -1 || true)
    if [[ -z $folder || ! -f $deps/src/.$package-$version ]]; then
        rm -rf "$deps/src/$package-"* "$deps/src/${package}_"*
        (cd "$deps/src" && apt-get source -qq "$package=$version" >/dev/null 2>&1 ||
            apt-get source -qq "$package=$version")
        touch "$deps/src/.$package-$version"
        folder=$(ls -d "$deps/src/$package-"*/ | head -1)
    fi
    echo "${folder%/}"
}

script_hash=$(cat "$0" "$toolchain" tools/windows/imgui/CMakeLists.txt | sha256sum | cut -c1-16)

# Builds one CMake project into the prefix unless the stamp says it is there already.
build_cmake() {
    local name=$1 version=$2 source=$3
    shift 3
    local stamp=$prefix/.built-$name
    if [[ -f $stamp && $(cat "$stamp") == "$version $script_hash" ]]; then
        echo "build-deps: $name $version (cached)"
        return 0
    fi
    echo "build-deps: building $name $version"
    rm -rf "$deps/build-$name"
    cmake -S "$source" -B "$deps/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DTAMBRIK_WIN_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/build-$name.log" 2>&1 ||
        { cat "$deps/build-$name.log" >&2; exit 1; }
    cmake --build "$deps/build-$name" -j "$jobs" >>"$deps/build-$name.log" 2>&1 ||
        { tail -50 "$deps/build-$name.log" >&2; exit 1; }
    cmake --install "$deps/build-$name" >>"$deps/build-$name.log" 2>&1 ||
        { tail -50 "$deps/build-$name.log" >&2; exit 1; }
    echo "$version $script_hash" >"$stamp"
}

version_of() { dpkg-parsechangelog -l "$1/debian/changelog" -S Version; }

ensure_deb_src

glfw=$(fetch_source glfw3)
build_cmake glfw "$(version_of "$glfw")" "$glfw" \
    -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF

imgui=$(fetch_source imgui)
build_cmake imgui "$(version_of "$imgui")" "$root/tools/windows/imgui" -DIMGUI_SOURCE_DIR="$imgui"

simdjson=$(fetch_source simdjson)
build_cmake simdjson "$(version_of "$simdjson")" "$simdjson" \
    -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=OFF

# Debian's libgtest-dev carries GoogleTest's sources.
gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
build_cmake googletest "$gtest_version" /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
    -Dgtest_disable_pthreads=OFF

echo "build-deps: prefix $prefix"
