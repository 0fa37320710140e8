# Sourced by the scripts that drive the window under a private X server (the end-to-end tests,
# the window's benchmarks, the screenshots): a fresh folder $work, an X server of its own, and
# cleanup of the program, the X server and the folder however the script ends. A script that
# leaves more behind defines cleanup_more.
x_session_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The names tools/rename.sh changes, in one place for the scripts: the executable, the window's
# title, the data file. Patterns take them through `literal` (a title or file name may hold ".").
app_file=tambrik
app_title=Тамбрик
data_name=app_data.json
# The title for the Python helpers the scripts start, which look for the window by it.
export APP_TITLE=$app_title
work=$(mktemp -d "${TMPDIR:-/tmp}/tambrik-x.XXXXXX")
xvfb_pid=""
app_pid=""

# A name as a regular expression, basic or extended (grep's, xdotool's), that matches it alone:
# the characters special to both are escaped; tools/rename.sh lets no others into the names.
literal() {
    printf '%s' "$1" | sed 's/[[\\.*^$]/\\&/g'
}

cleanup() {
    if [[ $(type -t cleanup_more) == function ]]; then cleanup_more; fi
    if [[ -n $app_pid ]]; then kill "$app_pid" 2>/dev/null || true; fi
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Ends the script with a message and whatever the program printed to $work/stdout and stderr.
fail() {
    echo "FAIL: $*" >&2
    for output in stdout stderr; do
        if [[ -s $work/$output ]]; then
            echo "--- program's $output:" >&2
            cat "$work/$output" >&2
        fi
    done
    exit 1
}

# Starts Xvfb on a display number of its own choosing, so that scripts can run side by side, and
# exports DISPLAY. It keeps its root window's properties when the last client leaves (-noreset),
# so xprop can set them. Arguments are handed to Xvfb.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset "$@" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number=""
    for _ in $(seq 100); do
        number=$(head -n 1 "$work/display" 2>/dev/null || true)
        [[ $number =~ ^[0-9]+$ ]] && break
        sleep 0.1
    done
    [[ $number =~ ^[0-9]+$ ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$number"
}

# Waits up to 20 s for the program ($app_pid) to end, then sets exit_status; `what` names the
# cause in the failure message.
wait_for_exit() {
    local what=$1
    for _ in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after $what"
    exit_status=0
    wait "$app_pid" || exit_status=$?
    app_pid=""
}

# Closes the window as its close button does (WM_DELETE_WINDOW; `xdotool windowclose` would
# destroy it instead) and sets exit_status once the program has ended.
close_window() {
    /usr/bin/python3 "$x_session_tools/close_window.py" "$1" || fail "could not send WM_DELETE_WINDOW"
    wait_for_exit "its window was closed"
}

# Waits until the status bar of $window shows text in the error line's red (232, 108, 108; its
# small letters are blended with the background, so any clearly red pixel counts). Fails if the
# program ($app_pid) ends meanwhile.
wait_for_red_status_line() {
    for _ in $(seq 100); do
        if import -window "$window" png:- | convert - -gravity South -crop 1000x22+0+0 +repage \
            -format %c histogram:info:- | tr '(),' '   ' |
            awk '$2 >= 150 && $2 - $3 >= 60 && $2 - $4 >= 60 { red = 1 } END { exit !red }'; then
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended instead"
        sleep 0.1
    done
    fail "no red line in the status bar"
}

# Waits until the file holds exactly the expected bytes.
wait_for_file() {
    local file=$1 expected=$2 seconds=${3:-10}
    for _ in $(seq $((seconds * 10))); do
        if [[ -f $file ]] && cmp -s "$file" <(printf '%s' "$expected"); then return 0; fi
        sleep 0.1
    done
    echo "--- expected:" >&2
    printf '%s\n' "$expected" >&2
    echo "--- found:" >&2
    cat "$file" >&2 2>/dev/null || echo "(no file)" >&2
    fail "$(basename "$file") does not hold the expected text"
}

# Waits up to $1 s (30) for the program's window until it is on the screen, and gives it the
# keyboard focus; sets `window`. It asks again and again rather than have xdotool wait: xdotool
# fails on a window that goes while it looks (Wine's come and go as it starts). There is no
# window manager: windowactivate would fail, windowfocus sets the focus directly.
wait_for_window() {
    window=""
    for _ in $(seq $((${1:-30} * 10))); do
        window=$(xdotool search --name "^$(literal "$app_title")\$" 2>/dev/null | head -n 1) || true
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window titled $app_title appeared"
    for _ in $(seq 100); do
        xwininfo -id "$window" | grep -q 'Map State: IsViewable' && break
        sleep 0.1
    done
    xdotool windowfocus --sync "$window" || fail "could not focus the window"
}
