#!/usr/bin/env bash
# Тамбрик side by side with Dear ImGui's own GLFW + OpenGL 3 example under a private Xvfb: medians
# and ratios of interleaved runs. Prints figures; never fails on a figure.
# Usage: bench/side_by_side/run.sh TAMBRIK BARE_EXAMPLE FRAME_PROBE [RUNS [LOAD_FILE [BASELINE]]]
# (each also from the environment: RUNS, 9 if unset; LOAD_FILE, bench/store/load_file, which reads
# the largest data file alone; BASELINE, another build of tambrik whose figures get a column)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/x-session.sh"
runs=${4:-${RUNS:-9}}
load_file=${5:-${LOAD_FILE:-}}
baseline=${6:-${BASELINE:-}}
start_x_server
/usr/bin/python3 "$here/side_by_side.py" "$work" "$1" "$2" "$3" "$runs" "$load_file" "$baseline"
