#!/usr/bin/env bash
# Тамбрик side by side with Dear ImGui's own GLFW + OpenGL 3 example under a private Xvfb: medians
# and ratios of interleaved runs. Prints figures; never fails on a figure.
# Usage: bench/side_by_side/run.sh TAMBRIK BARE_EXAMPLE FRAME_PROBE [RUNS]   (RUNS: 9, or $RUNS)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tools/x-session.sh"
runs=${4:-${RUNS:-9}}
start_x_server
/usr/bin/python3 "$here/side_by_side.py" "$work" "$1" "$2" "$3" "$runs"
