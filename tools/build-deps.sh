#!/usr/bin/env bash
# Builds what the program is built with but Debian does not ship as the program needs it, from
# Debian's own source packages, as static libraries into FOLDER/prefix. Each one is rebuilt only
# when its source version or its recipe changes.
#   tools/build-deps.sh linux [FOLDER]    Dear ImGui with 32-bit characters and its FreeType
#                                          rasteriser (cmake/imgui); default FOLDER: build-deps
#   tools/build-deps.sh windows [FOLDER]  the same Dear ImGui, and GLFW, FreeType with zlib and
#                                          libpng, simdjson and GoogleTest, cross-built with
#                                          MinGW-w64; default FOLDER: build-win-deps
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
system=${1:-}
case $system in
    linux) default_folder=build-deps ;;
    windows) default_folder=build-win-deps ;;
    *) echo "usage: tools/build-deps.sh linux|windows [FOLDER]" >&2; exit 2 ;;
esac
deps=$(realpath -m "${2:-$default_folder}")
prefix=$deps/prefix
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

# Unpacks the source package into $deps/src (once per version) and prints its folder. The newest
# version first; where a mirror lacks its files (a security update's sources), the one before it.
fetch_source() {
    local package=$1 version folder
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -Vru); do
        folder=$(ls -d "$deps/src/$package-"*/ 2>/dev/null | head -1 || true)
        if [[ -n $folder && -f $deps/src/.$package-$version ]]; then
            echo "${folder%/}"
            return 0
        fi
        rm -rf "$deps/src/$package-"* "$deps/src/${package}_"* "$deps/src/.$package-"*
        if (cd "$deps/src" && apt-get source -qq "$package=$version" >"$deps/src/$package.log" 2>&1); then
            touch "$deps/src/.$package-$version"
            folder=$(ls -d "$deps/src/$package-"*/ | head -1)
            echo "${folder%/}"
            return 0
        fi
        echo "build-deps: the source of $package $version could not be had; trying an earlier one" >&2
    done
    echo "build-deps: no source of $package could be had:" >&2
    cat "$deps/src/$package.log" >&2
    return 1
}

toolchain_options=()
recipes=("$0" cmake/imgui/CMakeLists.txt)
if [[ $system == windows ]]; then
    toolchain_options=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTAMBRIK_WIN_PREFIX="$prefix")
    recipes+=(cmake/mingw-w64.cmake)
fi
recipe_hash=$(cat "${recipes[@]}" | sha256sum | cut -c1-16)

# Builds one CMake project into the prefix unless the stamp says it is there already. Options
# after the source go to its configure step, but for `--target T --files "FILE:FOLDER …"`: only
# target T is built, and instead of its install step the files named (in the build folder, else
# in the source) are copied into the prefix's folders.
build_cmake() {
    local name=$1 version=$2 source=$3
    shift 3
    local target="" files="" options=()
    while [[ $# -gt 0 ]]; do
        case $1 in
            --target) target=$2; shift 2 ;;
            --files) files=$2; shift 2 ;;
            *) options+=("$1"); shift ;;
        esac
    done
    local stamp=$prefix/.built-$name build=$deps/build-$name log=$deps/build-$name.log
    if [[ -f $stamp && $(cat "$stamp") == "$version $recipe_hash" ]]; then
        echo "build-deps: $name $version (cached)"
        return 0
    fi
    echo "build-deps: building $name $version for $system"
    rm -rf "$build"
    cmake -S "$source" -B "$build" "${toolchain_options[@]}" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "${options[@]}" >"$log" 2>&1 ||
        { cat "$log" >&2; exit 1; }
    cmake --build "$build" -j "$jobs" ${target:+--target "$target"} >>"$log" 2>&1 ||
        { tail -50 "$log" >&2; exit 1; }
    if [[ -n $target ]]; then
        local entry file folder
        for entry in $files; do
            file=${entry%%:*} folder=$prefix/${entry#*:}
            mkdir -p "$folder"
            if [[ -f $build/$file ]]; then cp "$build/$file" "$folder/"; else cp "$source/$file" "$folder/"; fi
        done
    else
        cmake --install "$build" >>"$log" 2>&1 || { tail -50 "$log" >&2; exit 1; }
    fi
    echo "$version $recipe_hash" >"$stamp"
}

version_of() { dpkg-parsechangelog -l "$1/debian/changelog" -S Version; }

ensure_deb_src

if [[ $system == windows ]]; then
    glfw=$(fetch_source glfw3)
    build_cmake glfw "$(version_of "$glfw")" "$glfw" \
        -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF

    # FreeType reads the colour emoji of bitmap faces as PNG images: libpng and zlib, linked in.
    zlib=$(fetch_source zlib)
    # Its static library alone: the DLL beside it needs a resource file that Debian's source lacks.
    build_cmake zlib "$(version_of "$zlib")" "$zlib" --target zlibstatic --files \
        "libzlibstatic.a:lib zlib.h:include zconf.h:include"
    static_zlib=(-DZLIB_LIBRARY="$prefix/lib/libzlibstatic.a" -DZLIB_INCLUDE_DIR="$prefix/include")
    libpng=$(fetch_source libpng1.6)
    build_cmake libpng "$(version_of "$libpng")" "$libpng" "${static_zlib[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
    freetype=$(fetch_source freetype)
    build_cmake freetype "$(version_of "$freetype")" "$freetype" "${static_zlib[@]}" \
        -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
        -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON
fi

imgui=$(fetch_source imgui)
build_cmake imgui "$(version_of "$imgui")" "$root/cmake/imgui" -DIMGUI_SOURCE_DIR="$imgui"

if [[ $system == windows ]]; then
    simdjson=$(fetch_source simdjson)
    build_cmake simdjson "$(version_of "$simdjson")" "$simdjson" \
        -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=OFF

    # Debian's libgtest-dev carries GoogleTest's sources.
    gtest_version=$(dpkg-query -W -f='${Version}' libgtest-dev)
    build_cmake googletest "$gtest_version" /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
        -Dgtest_disable_pthreads=OFF
fi

echo "build-deps: prefix $prefix"
