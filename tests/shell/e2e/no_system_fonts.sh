#!/usr/bin/env bash
# Without a usable system font the window still draws every Russian text:
# - no font at all: the face built into the program, cut from DejaVu Sans, draws the top bar
#   pixel for pixel as a normal start with DejaVu Sans from fontconfig does;
# - fontconfig broken (an empty configuration) and nothing at the fixed DejaVu path, but another
#   face with Cyrillic (DejaVu Serif) under another name in the font folder: the folder is looked
#   through and that face draws, not the built-in one.
# The font folders are hidden in a mount namespace of the program's own (unshare); where the
# system allows none, the test is skipped (status 77).
source "$(dirname "$0")/lib.sh"

if ! unshare --user --map-root-user --mount true 2>/dev/null; then
    echo "SKIP: no mount namespace here"
    exit 77
fi
cp /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf "$work/face-elsewhere.ttf"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/empty-fonts.conf"
data_text true "Ёлка, щётка" "Полка 60 × 30 см…" >"$data_file"

start_x_server

# Starts the program with the font folders replaced by an empty one, holding `$1` when given.
start_without_fonts() {
    local face=${1:-}
    unshare --user --map-root-user --mount sh -c '
        mount -t tmpfs none /usr/share/fonts || exit 1
        if [ -d /usr/local/share/fonts ]; then mount -t tmpfs none /usr/local/share/fonts || exit 1; fi
        if [ -n "$1" ]; then mkdir -p /usr/share/fonts/elsewhere && cp "$1" /usr/share/fonts/elsewhere/face.ttf; fi
        exec "$0"' "$program_copy" "$face" >"$work/stdout" 2>"$work/stderr" &
    app_pid=$!
    window=$(timeout 20 xdotool search --sync --name "^$(literal "$app_title")\$" | head -n 1) || fail "no window appeared"
}

# The top bar's picture once the frames after the start have settled.
top_bar() {
    sleep 1
    import -window "$window" -crop 1000x36+0+0 +repage "$work/$1.png" || fail "no screenshot"
    close_window "$window"
    [[ $exit_status -eq 0 ]] || fail "$1: exit status $exit_status"
}

differing_pixels() {
    compare -metric AE "$work/$1.png" "$work/$2.png" /dev/null 2>&1 || true
}

start_program
top_bar normal

start_without_fonts
top_bar no_fonts
[[ $(differing_pixels normal no_fonts) == 0 ]] ||
    fail "no fonts: $(differing_pixels normal no_fonts) pixels differ from a normal start"

FONTCONFIG_FILE=$work/empty-fonts.conf start_without_fonts "$work/face-elsewhere.ttf"
top_bar broken_fontconfig
[[ $(differing_pixels no_fonts broken_fontconfig) -gt 1000 ]] ||
    fail "broken fontconfig: the face in the font folder was not used"
echo "PASS"
