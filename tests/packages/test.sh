#!/usr/bin/env bash
# Tests the three packages in a folder (as tools/package.sh makes them): each name carries the
# version that project() sets, and each package is unpacked or installed and started
# (tarball.sh, deb.sh, zip.sh). The last line sums up; exits non-zero on any failure.
# Usage: tests/packages/test.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=$(realpath "$1")
version=$(sed -n 's/^project([a-z0-9]* VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
name=$(sed -n 's/^project(\([a-z0-9]*\) VERSION.*/\1/p' "$here/../../CMakeLists.txt")
[[ -n $version && -n $name ]] || { echo "packages: no project(... VERSION ...) in CMakeLists.txt" >&2; exit 1; }

passed=0
skipped=0
failed=()
for check in "tarball $name-$version-linux-x86_64.tar.gz" "deb ${name}_${version}_amd64.deb" \
             "zip $name-$version-windows-x86_64.zip"; do
    read -r script file <<<"$check"
    if [[ ! -f $folder/$file ]]; then
        echo "packages: $file is missing from $folder"
        failed+=("$script")
        continue
    fi
    status=0
    bash "$here/$script.sh" "$folder/$file" || status=$?
    case $status in
        0) echo "packages: $file: ok ($(stat -c %s "$folder/$file") bytes)"; passed=$((passed + 1)) ;;
        77) echo "packages: $file: skipped"; skipped=$((skipped + 1)) ;;
        *) echo "packages: $file: FAILED"; failed+=("$script") ;;
    esac
done
echo "packages: $passed passed, ${#failed[@]} failed, $skipped skipped${failed:+ (${failed[*]})}"
[[ ${#failed[@]} -eq 0 ]]
