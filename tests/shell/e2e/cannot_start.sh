#!/usr/bin/env bash
# When the window cannot open (no display, a display that is not there, an X server without
# OpenGL) the program prints one line "Error: " + the window system's reason and ends with status 1,
# at once: a long data file still being read is not waited for.
source "$(dirname "$0")/lib.sh"

expect_start_failure() {
    local case=$1
    shift
    local status=0
    "$@" "$program_copy" >"$work/stdout" 2>"$work/stderr" || status=$?
    [[ $status -eq 1 ]] || fail "$case: exit status $status"
    [[ -s $work/stdout ]] && fail "$case: something on standard output"
    [[ $(wc -l <"$work/stderr") -eq 1 ]] || fail "$case: not one line on standard error"
    grep -q '^Error: .\+' "$work/stderr" || fail "$case: $(cat "$work/stderr")"
}

expect_start_failure "no display" env -u DISPLAY -u WAYLAND_DISPLAY
expect_start_failure "display not there" env DISPLAY=:4242
start_x_server -extension GLX
expect_start_failure "no OpenGL" env
[[ -e $data_file ]] && fail "a data file was written"

# The start's read of a long list is not waited for: the program says why it cannot start and ends
# while the read, which writes nothing, is still under way. Told by the system calls (strace): the
# read never comes to the file's end.
if command -v strace >/dev/null; then
    write_long_list "$data_file"
    read_of_data=$(literal "$data_name")'>'
    before=$(md5sum <"$data_file")
    # The program may end before its read has even begun (GLFW fails at once without a display),
    # and then the trace tells nothing: the case is run again until the read shows in it.
    for _ in 1 2 3 4 5; do
        expect_start_failure "no display, a long list" \
            strace -f -y -e trace=read -o "$work/trace" env -u DISPLAY -u WAYLAND_DISPLAY
        grep -q "$read_of_data" "$work/trace" && break
    done
    grep -q "$read_of_data" "$work/trace" || fail "the data file was never read"
    grep -q "$read_of_data"', "", [0-9]*) = 0$' "$work/trace" && fail "the read of the data file was waited for"
    [[ $(md5sum <"$data_file") == "$before" ]] || fail "the data file changed"
    [[ $(ls -A "$work" | grep -c "^$(literal "$data_name")") -eq 1 ]] || fail "files were written: $(ls -A "$work")"
fi
echo "PASS"
