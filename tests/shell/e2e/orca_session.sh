# Orca beside the program, sourced after lib.sh (or tools/x-session.sh) inside a session bus of
# the script's own: the accessibility bus, then Orca with a home of its own whose customizations
# (orca_customizations.py) send speech nowhere and keep a line-buffered log of it.
# Orca's log is $orca_log; orca_heard.py reads what Orca said from it. Sourced before $work is
# there, it offers orca_missing alone.
orca_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$orca_tools/accessibility_bus.sh"
orca_pid=""
orca_log=${work:-}/orca.log

# Whether Orca and the buses can run here; prints why not.
orca_missing() {
    local tool
    for tool in /usr/bin/orca "$bus_launcher"; do
        [[ -x $tool ]] || { echo "no $tool"; return 0; }
    done
    for tool in dbus-run-session dbus-send; do
        command -v "$tool" >/dev/null || { echo "no $tool"; return 0; }
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "no pyatspi"; return 0; }
    return 1
}

# Orca 43 sits in GLib's loop and never gets to its SIGTERM handler: it is killed, with whatever
# it started (its own group). It keeps nothing the tests need but its log, written line by line.
stop_orca() {
    [[ -n $orca_pid ]] || return 0
    { kill -KILL -- "-$orca_pid" || kill -KILL "$orca_pid"; wait "$orca_pid"; } 2>/dev/null || true
    orca_pid=""
}
cleanup_more() {
    stop_orca
    stop_accessibility_bus
}

# Starts Orca and waits up to $1 s (60) until it listens to the accessibility bus and has said it
# is on. Its home, runtime folder and settings are fresh; it speaks English (the locale), so
# roles and its own messages are English while the program's names stay Russian.
start_orca() {
    local home=$work/orca-home
    mkdir -p "$home/.local/share/orca" "$home/.config" "$home/.cache" "$work/orca-runtime"
    chmod 700 "$work/orca-runtime"
    cp "$orca_tools/orca_customizations.py" "$home/.local/share/orca/orca-customizations.py"
    : >"$orca_log"
    # setsid: a group of its own, so that stop_orca ends whatever Orca started too.
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
        XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$work/orca-runtime GSETTINGS_BACKEND=memory \
        NO_AT_BRIDGE=1 setsid /usr/bin/orca --debug-file="$orca_log" >"$work/orca.out" 2>&1 &
    orca_pid=$!
    for _ in $(seq $((${1:-60} * 10))); do
        grep -q 'ORCA: Starting registry' "$orca_log" 2>/dev/null && return 0
        kill -0 "$orca_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "--- Orca's output:" >&2
    cat "$work/orca.out" >&2
    tail -n 30 "$orca_log" >&2
    fail "Orca did not start"
}

# Waits up to $1 s for Orca to say, from where the last wait stopped, what each further argument
# matches (a Python regex), in this order: anything may be said between them, and one utterance
# may hold several. Fails with what Orca said instead.
heard() {
    local seconds=$1
    shift
    /usr/bin/python3 "$orca_tools/orca_heard.py" wait "$orca_log" "$work/orca.cursor" "$seconds" "$@" ||
        fail "Orca did not say what was expected"
}

# Presses Tab until Orca names the control that $1 matches (a Python regex), as a user walks to it
# past whatever else stands on the way, then waits for the further arguments as heard does; at
# most 12 presses, each answered within 20 s.
tab_until_heard() {
    local status
    for _ in $(seq 12); do
        xdotool key Tab
        status=0
        /usr/bin/python3 "$orca_tools/orca_heard.py" focus "$orca_log" "$work/orca.cursor" 20 "$@" || status=$?
        [[ $status -eq 0 ]] && return 0
        [[ $status -eq 2 ]] || fail "Orca did not say what was expected after Tab"
    done
    fail "Tab never took Orca to /$1/"
}

# Everything Orca said so far, one utterance a line.
orca_transcript() {
    /usr/bin/python3 "$orca_tools/orca_heard.py" transcript "$orca_log"
}
