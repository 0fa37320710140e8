#!/bin/sh
# Starts tambrik as installed by the system layout (the .deb, `cmake --install` on Linux).
# The program keeps its data file beside its executable, and the installed executable's folder
# belongs to root: so each user runs a copy of it from a folder of their own,
# ${XDG_DATA_HOME:-~/.local/share}/tambrik, where its data file then lies. The copy is renewed
# whenever the installed program differs from it (after an upgrade).
set -eu
installed="$(dirname "$(readlink -f "$0")")/../lib/tambrik/tambrik"
folder="${XDG_DATA_HOME:-$HOME/.local/share}/tambrik"
mkdir -p "$folder"
if ! cmp -s "$installed" "$folder/tambrik"; then
    # Copied under another name and renamed, so that two starts at once never run half a file.
    cp "$installed" "$folder/.tambrik.$$"
    mv -f "$folder/.tambrik.$$" "$folder/tambrik"
fi
exec "$folder/tambrik" "$@"
