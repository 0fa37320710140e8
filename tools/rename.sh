#!/usr/bin/env bash
# Makes this skeleton someone else's program in one step.
# Usage: tools/rename.sh NAME TITLE [DATA-FILE]
#   NAME       2 to 32 lower-case Latin letters and digits, starting with a letter, e.g. notes:
#              the executable (notes, notes.exe), the CMake project, its targets and options
#              (notes_store, NOTES_BUILD_TESTS), the packages (notes_0.1_amd64.deb), the desktop
#              entry, the per-user data folder of the .deb (~/.local/share/notes).
#   TITLE      the window's title and the program's name in its texts, e.g. "Заметки".
#   DATA-FILE  the data file's name, e.g. notes.json; left as it is when not given.
# The present names are read from the tree (project() in CMakeLists.txt, app_name in
# src/ui/ui.h, the name in data_file_path in src/store/location.cpp), so it can be run again.
# Every text file of the tree and every file name is rewritten except LICENSE: the copyright
# notice of the work you start from stays, as the MIT licence asks; add your own beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    sed -n '3,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
refuse() {
    echo "rename: $*" >&2
    exit 2
}
[[ $# -eq 2 || $# -eq 3 ]] || usage
new_name=$1
new_title=$2
new_data=${3:-}

[[ $new_name =~ ^[a-z][a-z0-9]{1,31}$ ]] ||
    refuse "NAME must be 2 to 32 lower-case Latin letters and digits, starting with a letter"
# The title lands in C++ and CMake strings, shell words and the tests' window patterns.
[[ -n $new_title && ${#new_title} -le 60 && $new_title != " "* && $new_title != *" " ]] ||
    refuse "TITLE must be 1 to 60 characters without spaces at either end"
forbidden='"'"'"'`$\;%*+?()[]{}|^/<>&#'
for ((i = 0; i < ${#forbidden}; i++)); do
    [[ $new_title != *"${forbidden:i:1}"* ]] || refuse "TITLE may not hold any of: ${forbidden//?/& }"
done
[[ $new_title != *[[:cntrl:]]* ]] || refuse "TITLE may not hold control characters"
[[ -z $new_data || $new_data =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ ]] ||
    refuse "DATA-FILE must be a plain file name of Latin letters, digits, '.', '_' and '-'"

old_name=$(sed -n 's/^project(\([a-z0-9]*\) VERSION.*/\1/p' CMakeLists.txt)
old_title=$(sed -n 's/^inline constexpr char app_name\[\] = "\(.*\)";$/\1/p' src/ui/ui.h)
old_data=$(sed -n 's|^    return data_dir() / "\(.*\)";$|\1|p' src/store/location.cpp)
[[ -n $old_name && -n $old_title && -n $old_data ]] ||
    refuse "cannot read the present names from CMakeLists.txt, src/ui/ui.h and src/store/location.cpp"
[[ -n $new_data ]] || new_data=$old_data

# Each old text and its new one. They are replaced wherever they occur (tambrik_store,
# TAMBRIK_BUILD_GUI, tambrik.exe): right for the skeleton's made-up names; a second rename away
# from a common word would also change that word in the prose, so read its diff.
export RENAME_PAIRS
RENAME_PAIRS=$(printf '%s\t%s\n' \
    "$old_title" "$new_title" \
    "$old_data" "$new_data" \
    "$old_name" "$new_name" \
    "${old_name^^}" "${new_name^^}" \
    "${old_name^}" "${new_name^}")

# The tree's files: what git tracks and would track, else everything outside the build folders.
list_files() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
            [[ -f $file ]] && printf '%s\0' "$file"
        done
    else
        find . \( -path ./.git -o -path './build*' -o -path ./dist -o -path ./.cache -o -path ./Testing \) \
            -prune -o -type f -print0 | sed -z 's|^\./||'
    fi
}

mapfile -d '' files < <(list_files)
changed=0
for file in "${files[@]}"; do
    [[ $file == LICENSE ]] && continue
    grep -Iq . "$file" 2>/dev/null || continue  # binary (the screenshots) or empty
    if grep -qF -e "$old_title" -e "$old_data" -e "$old_name" -e "${old_name^^}" -e "${old_name^}" "$file"; then
        # One pass over each file, longest first, so that no replacement is replaced again.
        perl -pi -e '
            BEGIN {
                for (split /\n/, $ENV{RENAME_PAIRS}) {
                    my ($old, $new) = split /\t/;
                    $new{$old} = $new;
                }
                $pattern = join "|", map { quotemeta } sort { length($b) <=> length($a) } keys %new;
            }
            s/($pattern)/$new{$1}/g;' "$file"
        changed=$((changed + 1))
    fi
done

# File and folder names.
renamed=0
for file in "${files[@]}"; do
    [[ $new_name != "$old_name" ]] || break
    # tambrik.desktop, tambrik.svg
    target=${file//$old_name/$new_name}
    target=${target//${old_name^}/${new_name^}}
    target=${target//${old_name^^}/${new_name^^}}
    [[ $target != "$file" ]] || continue
    mkdir -p "$(dirname "$target")"
    mv "$file" "$target"
    rmdir -p --ignore-fail-on-non-empty "$(dirname "$file")" 2>/dev/null || true
    renamed=$((renamed + 1))
done

echo "rename: $old_name → $new_name, \"$old_title\" → \"$new_title\", $old_data → $new_data:" \
    "$changed files rewritten, $renamed renamed"
