#!/usr/bin/env bash
# Installs with apt-get whatever the named groups need and the machine lacks.
# Groups: build, gui, e2e, fuzz, windows, package, fonts (faces for the tests' scripts: CJK,
# Devanagari, Thai, colour and outline emoji), fallback-face (what tools/make-fallback-face.py needs),
# format (clang-format, for tools/format.sh).
# Runs as root (or through sudo when it is there).
set -euo pipefail

declare -A group_packages=(
    [build]="cmake g++ make pkg-config libsimdjson-dev libfontconfig-dev libx11-dev fontconfig fonts-dejavu-core libgtest-dev libbenchmark-dev"
    [gui]="dpkg-dev libfreetype-dev libglfw3-dev libgl-dev libgl1-mesa-dri libatk1.0-dev libatk-bridge2.0-dev libxkbcommon-dev"
    [e2e]="xvfb xauth xdotool xclip x11-utils imagemagick python3-xlib libgl1-mesa-dri at-spi2-core python3-pyatspi dbus-daemon orca"
    [fuzz]="clang libclang-rt-14-dev strace"
    [windows]="g++-mingw-w64-x86-64-posix wine64 dosfstools fusefat dpkg-dev libgl1 libxrandr2 libxi6 libxcursor1 libxrender1 libxext6 libxinerama1 libxcomposite1"
    [fonts]="fonts-dejavu-core fonts-wqy-microhei fonts-lohit-deva fonts-tlwg-loma-ttf fonts-noto-color-emoji fonts-symbola"
    [fallback-face]="fonts-dejavu-core python3-fonttools"
    [package]="dpkg-dev file"
    [format]="clang-format"
)

wanted=()
for group in "$@"; do
    [[ -n "${group_packages[$group]+set}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
    for package in ${group_packages[$group]}; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            wanted+=("$package")
        fi
    done
done
[[ ${#wanted[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps: installing ${wanted[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${wanted[@]}"
