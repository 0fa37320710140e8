#!/usr/bin/env bash
# Puts Debian's fonts in a Wine prefix's Fonts folder under the names of the Windows faces the
# program looks for, since Wine ships none of them: Segoe UI and Consolas, and fallback faces for
# scripts Segoe UI lacks. Thai is there twice, as Leelawadee UI and as Arial, which the program
# asks later; Devanagari only under a name of no Windows face, in the user's own Fonts folder.
# Segoe UI Emoji, a colour face (layers of colour), has Noto Color Emoji (colour bitmaps) as its
# stand-in; Symbola, whose outline emoji and symbols Segoe UI Symbol has too, comes with the rest
# of the folder, since it also has some CJK that Segoe UI Symbol lacks.
# Usage: tools/windows/stand-in-fonts.sh WINEPREFIX   (needs tools/install-deps.sh fonts)
set -euo pipefail
fonts="$1/drive_c/windows/Fonts"
debian=/usr/share/fonts/truetype
mkdir -p "$fonts"
cp "$debian/dejavu/DejaVuSans.ttf" "$fonts/segoeui.ttf"
cp "$debian/dejavu/DejaVuSansMono.ttf" "$fonts/consola.ttf"
cp "$debian/wqy/wqy-microhei.ttc" "$fonts/msyh.ttc"
cp "$debian/tlwg/Loma.ttf" "$fonts/LeelawUI.ttf"
cp "$debian/tlwg/Loma.ttf" "$fonts/arial.ttf"
# Devanagari as a font the user installed for themselves alone, in their own Fonts folder.
user_fonts="$1/drive_c/users/$(id -un)/AppData/Local/Microsoft/Windows/Fonts"
mkdir -p "$user_fonts"
cp "$debian/lohit-devanagari/Lohit-Devanagari.ttf" "$user_fonts/zz-stand-in-devanagari.ttf"
cp "$debian/noto/NotoColorEmoji.ttf" "$fonts/seguiemj.ttf"
cp "$debian/ancient-scripts/Symbola_hint.ttf" "$fonts/zz-stand-in-symbols.ttf"
