#!/usr/bin/env bash
# The .deb: its name, version and declared dependencies; installed with apt-get, it puts the
# program in /usr/lib/tambrik, the launcher `tambrik` on the PATH, the desktop entry, its icon and the
# licence files in place. Started as a user starts it (the desktop entry's command), the program
# keeps its data in ~/.local/share/tambrik; started straight from /usr/lib/tambrik by a user who
# may not write there, its save fails and says so. Removed again at the end, whatever happens.
# Needs root, or sudo. Skipped (status 77) when the machine has that package installed already.
# Usage: deb.sh tambrik_<version>_amd64.deb
source "$(dirname "$0")/lib.sh"

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo -n)
name=$(dpkg-deb -f "$package" Package)
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed"; then
    echo "SKIP: the package $name is installed on this machine already; the test would replace it"
    exit 77
fi

# --- The package's fields ---------------------------------------------------------------------
depends=$(dpkg-deb -f "$package" Depends)
for library in libglfw3 libfontconfig1 libopengl0 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
# simdjson judges the reader in the tests; the program itself has no use for it.
[[ $depends != *libsimdjson* ]] || fail "Depends names libsimdjson: $depends"
[[ $(dpkg-deb -f "$package" Architecture) == amd64 ]] || fail "not an amd64 package"

# --- Installed ----------------------------------------------------------------------------------
installed=false
remove_package() {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=600 "$name" \
        >"$work/apt-remove.log" 2>&1
}
cleanup_more() {
    if [[ $installed == true ]]; then remove_package || cat "$work/apt-remove.log" >&2; fi
}
# apt-get waits for another apt or dpkg that holds the lock rather than failing.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$package" \
    >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log" >&2; fail "apt-get install failed"; }
installed=true

[[ $(command -v tambrik) == /usr/bin/tambrik ]] || fail "tambrik is not on the PATH as /usr/bin/tambrik"
[[ -x /usr/lib/tambrik/tambrik ]] || fail "no /usr/lib/tambrik/tambrik"
desktop=/usr/share/applications/tambrik.desktop
grep -qx 'Exec=tambrik' "$desktop" && grep -qx 'Name=Тамбрик' "$desktop" && grep -qx 'Type=Application' "$desktop" &&
    grep -qx 'Icon=tambrik' "$desktop" || fail "the desktop entry is not as expected: $(cat "$desktop")"
icon=/usr/share/icons/hicolor/scalable/apps/tambrik.svg
grep -q '<svg' "$icon" || fail "no icon at $icon"
expect_licence_files /usr/share/doc/tambrik/LICENSE /usr/share/doc/tambrik/THIRD-PARTY-NOTICES.txt

start_x_server

# --- Started as a user starts it: the data in the user's own folder -----------------------------
home=$work/home
mkdir -p "$home"
(cd / && HOME=$home exec env -u XDG_DATA_HOME tambrik >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
wait_for_window
sleep 0.5
expect_save_to "$home/.local/share/tambrik/app_data.json"
close_window "$window"
[[ $exit_status -eq 0 ]] || fail "exit status $exit_status"
[[ -s $work/stdout || -s $work/stderr ]] && fail "the program printed something"
[[ -z $(find /usr/lib/tambrik /usr/bin -maxdepth 1 -name 'app_data.json*') ]] ||
    fail "a data file was written beside the installed program"

# --- Started straight from /usr/lib/tambrik by a user who cannot write there --------------------
# The last save at the close fails: the window stays and says so; closing it again prints
# "Error: " on standard error and ends with status 1, nothing written. Run as root, the test
# starts it as nobody; any other user may not write there anyway.
as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(runuser -u nobody -- env HOME=/nonexistent)
(cd / && exec "${as_user[@]}" /usr/lib/tambrik/tambrik >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
wait_for_window
sleep 0.5
xdotool type --delay 100 "record "
xdotool key Return
sleep 0.5
/usr/bin/python3 "$x_session_tools/close_window.py" "$window" || fail "could not send WM_DELETE_WINDOW"
wait_for_red_status_line
close_window "$window"
[[ $exit_status -eq 1 ]] || fail "as a user who may not write /usr/lib/tambrik: exit status $exit_status, not 1"
grep -q '^Error: .\+' "$work/stderr" || fail "no 'Error: ' line: $(cat "$work/stderr")"
[[ -z $(find /usr/lib/tambrik -name 'app_data.json*') ]] || fail "something was written in /usr/lib/tambrik"

# --- Removed ------------------------------------------------------------------------------------
remove_package || { cat "$work/apt-remove.log" >&2; fail "apt-get purge failed"; }
installed=false
[[ ! -e /usr/bin/tambrik && ! -e /usr/lib/tambrik && ! -e $desktop && ! -e $icon ]] || fail "files left after the removal"
echo "PASS"
