#!/usr/bin/python3
"""Тамбрик side by side with Dear ImGui's own GLFW + OpenGL 3 example: medians of interleaved runs.

Usage: side_by_side.py WORK TAMBRIK BARE_EXAMPLE FRAME_PROBE RUNS [LOAD_FILE [BASELINE]], with
DISPLAY set to an X server of its own (run.sh starts one). Each case runs in a folder of WORK with
a copy of the program and its data file. frame_probe (LD_PRELOAD) reports the first frame, the
frames drawn, CPU time and peak memory; a run goes:

  start ─ first frame ─ 1 s ─ reading A ─ [pointer moves over the window] ─ reading B ─ close

Start-up figures come from the first frame and reading A; the figures under input from A to B.
LOAD_FILE (bench/store/load_file) reads and parses the largest data file alone, in a process of its
own, with the program's own reader and with simdjson's DOM, in the same rounds: the yardstick of
the start. BASELINE, another build of Тамбрик (an earlier commit, say), runs the same cases in the
same rounds and gets a column of its own. More cases go into CASES, more figures into FIGURES and
ROWS.
"""
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

SETTLE_S = 1.0  # after the first frame, before reading A
MOVE_S = 4.0  # the pointer's path over the window
MOVE_HZ = 100  # pointer motions per second
TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")

# name, program ("tambrik" or "bare"), records in its data file (None: no file), pointer moves
CASES = [
    ("bare", "bare", None, True),
    ("no data file", "tambrik", None, False),
    ("10 records", "tambrik", 10, True),
    ("1,000 records", "tambrik", 1_000, False),
    ("1,000,000 records", "tambrik", 1_000_000, True),
]


def start_ms(readings):
    return readings["first"]["us"] / 1000


def start_cpu_ms(readings):
    return readings["first"]["cpu_us"] / 1000


def peak_mb(readings):
    return readings["A"]["peak_rss_kb"] / 1024


def cpu_per_frame_ms(readings):
    frames = readings["B"]["swaps"] - readings["A"]["swaps"]
    return (readings["B"]["cpu_us"] - readings["A"]["cpu_us"]) / 1000 / frames if frames else math.nan


def frames_per_second(readings):
    seconds = (readings["B"]["us"] - readings["A"]["us"]) / 1e6
    return (readings["B"]["swaps"] - readings["A"]["swaps"]) / seconds


# figure: (how it is read, unit, decimals); figures under input only for the cases that move
FIGURES = {
    "start": (start_ms, "ms", 0),
    "start cpu": (start_cpu_ms, "ms", 0),
    "peak": (peak_mb, "MB", 1),
    "cpu/frame": (cpu_per_frame_ms, "ms", 2),
    "fps": (frames_per_second, "", 0),
}
UNDER_INPUT = {"cpu/frame", "fps"}

# The table: text, figure, our case. The bare example's column is its own median of that figure.
ROWS = [
    ("start to first frame, no data file", "start", "no data file"),
    ("start to first frame, 1,000 records", "start", "1,000 records"),
    ("start to first frame, 1,000,000 records", "start", "1,000,000 records"),
    ("CPU time to first frame, no data file", "start cpu", "no data file"),
    ("CPU time to first frame, 1,000 records", "start cpu", "1,000 records"),
    ("CPU time to first frame, 1,000,000 records", "start cpu", "1,000,000 records"),
    ("peak memory, no data file", "peak", "no data file"),
    ("peak memory, 1,000 records", "peak", "1,000 records"),
    ("peak memory, 1,000,000 records", "peak", "1,000,000 records"),
    ("CPU per frame while the mouse moves, 10 records", "cpu/frame", "10 records"),
    ("CPU per frame while the mouse moves, 1,000,000 records", "cpu/frame", "1,000,000 records"),
    ("frames per second while the mouse moves, 10 records", "fps", "10 records"),
    ("frames per second while the mouse moves, 1,000,000 records", "fps", "1,000,000 records"),
]


def load_alone_ms(readings):
    return readings["load"]["wall_us"] / 1000


def load_alone_peak_rise_mb(readings):
    return readings["load"]["peak_rise_kb"] / 1024


# The figures of a data file read and parsed alone (LOAD_FILE), and their cases.
LOAD_FIGURES = {"alone": (load_alone_ms, "ms", 0), "alone peak rise": (load_alone_peak_rise_mb, "MB", 1)}
LOAD_CASES = [("read and parse alone", []), ("simdjson DOM alone", ["--simdjson"])]
LOADED = "1,000,000 records"  # the data file they read

# The goals: text, (figure, case) over (figure, case), the target ratio. "file" is the data
# file's size; "peak above empty" the peak with the file less the peak with no data file.
GOALS = [
    ("CPU per frame while the mouse moves, 10 records, over the bare example's",
     ("cpu/frame", "10 records"), ("cpu/frame", "bare"), 0.8),
    ("CPU per frame while the mouse moves, 1,000,000 records, over the bare example's",
     ("cpu/frame", "1,000,000 records"), ("cpu/frame", "bare"), 0.8),
    ("peak memory above the empty window, 1,000,000 records, over the data file's size",
     ("peak above empty", LOADED), ("file", LOADED), 2.0),
    ("start to first frame, 1,000,000 records, over reading and parsing the file alone",
     ("start", LOADED), ("alone", "read and parse alone"), 1.5),
    ("start to first frame, 1,000,000 records, over simdjson's DOM reading and parsing it alone",
     ("start", LOADED), ("alone", "simdjson DOM alone"), 1.5),
]


def write_data_file(path, count):
    """Titles like bench/shell/run.sh's: "Запись номер N"."""
    with open(path, "w", encoding="utf-8") as f:
        f.write('{\n  "schema": 1,\n  "next_id": %d,\n  "items": [' % (count + 1))
        for i in range(1, count + 1):
            f.write('%s\n    {\n      "id": %d,\n      "title": "Запись номер %d"\n    }' % ("," if i > 1 else "", i, i))
        f.write('\n  ],\n  "dark": true\n}')


def prepare(work, programs, cases):
    """One folder per case with a copy of its program and its data file; returns the programs, the
    data files and their sizes in MB."""
    copies, data_files, sizes, shown = {}, {}, {}, []
    for number, (name, program, records, _) in enumerate(cases):
        folder = os.path.join(work, f"case-{number}")
        os.mkdir(folder)
        copies[name] = shutil.copy2(programs[program], folder)
        if records is not None:
            data_file = os.path.join(folder, "app_data.json")
            write_data_file(data_file, records)
            size = os.path.getsize(data_file)
            data_files[name], sizes[name] = data_file, size / 2**20
            if program == "tambrik":
                shown.append(f"{name} {size / 2**20:.1f} MB" if size >= 2**20 else f"{name} {size / 2**10:.1f} kB")
    print("Data files: " + ", ".join(shown) + ".", flush=True)
    return copies, data_files, sizes


def load_alone(tool, options, data_file):
    """One read and parse of the data file by LOAD_FILE, in a process of its own."""
    line = subprocess.run([tool, *options, data_file], check=True, capture_output=True, text=True).stdout
    return {"load": {k: int(v) for k, v in (field.split("=") for field in line.split())}}


def wait_for(process, condition, what, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        if process.poll() is not None:
            raise RuntimeError(f"{process.args[0]} ended with status {process.returncode} before its {what}")
        time.sleep(0.005)
    raise RuntimeError(f"no {what} within {timeout} s")


def read_probe(path):
    """{reading: {field: int}}; the marks are named A, B in order."""
    readings, marks = {}, iter("AB")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if not line.endswith("\n"):
                    break
                name, *fields = line.split()
                if name == "mark":
                    name = next(marks, "more")
                readings[name] = {k: int(v) for k, v in (field.split("=") for field in fields)}
    return readings


def window_of(screen, pid):
    """The top-level window whose _NET_WM_PID is pid (GLFW sets it), with its place on the screen."""
    pid_atom = screen.intern_atom("_NET_WM_PID")
    root = screen.screen().root
    for child in root.query_tree().children:
        prop = child.get_full_property(pid_atom, X.AnyPropertyType)
        if prop is not None and prop.value[0] == pid and child.get_attributes().map_state == X.IsViewable:
            geometry = child.get_geometry()
            origin = child.translate_coords(root, 0, 0)
            return child, (-origin.x, -origin.y, geometry.width, geometry.height)
    return None


def move_pointer(screen, place):
    """A fixed figure-of-eight over the window's middle at MOVE_HZ, for MOVE_S seconds."""
    x0, y0, width, height = place
    steps = int(MOVE_S * MOVE_HZ)
    started = time.monotonic()
    for step in range(steps):
        phase = 2 * math.pi * step / MOVE_HZ / 2.0  # one loop every 2 s
        x = x0 + width / 2 + 0.4 * width * math.sin(phase)
        y = y0 + height / 2 + 0.4 * height * math.sin(2 * phase)
        xtest.fake_input(screen, X.MotionNotify, x=int(x), y=int(y))
        screen.sync()
        pause = started + (step + 1) / MOVE_HZ - time.monotonic()
        if pause > 0:
            time.sleep(pause)


def one_run(screen, program, probe, out, moves):
    if os.path.exists(out):
        os.remove(out)
    # The pointer waits outside the window, so only the path below moves over it.
    xtest.fake_input(screen, X.MotionNotify, x=screen.screen().width_in_pixels - 1,
                     y=screen.screen().height_in_pixels - 1)
    screen.sync()
    env = dict(os.environ, LD_PRELOAD=probe, FRAME_PROBE_OUT=out)
    env["FRAME_PROBE_START_NS"] = str(time.monotonic_ns())
    process = subprocess.Popen([program], cwd=os.path.dirname(program), env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(process, lambda: "first" in read_probe(out), "first frame")
        window, place = wait_for(process, lambda: window_of(screen, process.pid), "window")
        time.sleep(SETTLE_S)
        process.send_signal(signal.SIGUSR1)
        wait_for(process, lambda: "A" in read_probe(out), "reading A")
        if moves:
            move_pointer(screen, place)
            process.send_signal(signal.SIGUSR1)
            wait_for(process, lambda: "B" in read_probe(out), "reading B")
        subprocess.run(["/usr/bin/python3", os.path.join(TOOLS, "close_window.py"), str(window.id)], check=True)
        if process.wait(timeout=60) != 0:
            print(f"note: {program} ended with status {process.returncode}", file=sys.stderr)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return read_probe(out)


def cell(value, decimals, unit=""):
    if value is None or math.isnan(value):
        return "–"
    return f"{value:,.{decimals}f}" + (f" {unit}" if unit else "")


def main():
    work, tambrik, bare, probe = (os.path.abspath(path) for path in sys.argv[1:5])
    runs = int(sys.argv[5])
    load_file = os.path.abspath(sys.argv[6]) if len(sys.argv) > 6 and sys.argv[6] else None
    baseline = os.path.abspath(sys.argv[7]) if len(sys.argv) > 7 and sys.argv[7] else None
    cases = list(CASES)
    if baseline:
        cases += [("before: " + name, "baseline", records, moves)
                  for name, program, records, moves in CASES if program == "tambrik"]
    copies, data_files, sizes = prepare(work, {"tambrik": tambrik, "bare": bare, "baseline": baseline}, cases)
    screen = display.Display()
    figures = {name: {figure: [] for figure in FIGURES} for name, *_ in cases}
    figures.update({name: {figure: [] for figure in LOAD_FIGURES} for name, _ in LOAD_CASES})
    for run in range(runs):
        for number, (name, _, _, moves) in enumerate(cases):
            readings = one_run(screen, copies[name], probe, os.path.join(work, f"probe-{number}.txt"), moves)
            for figure, (read, _, _) in FIGURES.items():
                if moves or figure not in UNDER_INPUT:
                    figures[name][figure].append(read(readings))
        if load_file:
            for name, options in LOAD_CASES:
                readings = load_alone(load_file, options, data_files[LOADED])
                for figure, (read, _, _) in LOAD_FIGURES.items():
                    figures[name][figure].append(read(readings))
        print(f"run {run + 1} of {runs} done", file=sys.stderr, flush=True)

    def median(name, figure):
        if figure == "file":
            return sizes.get(name)
        if figure == "peak above empty":
            with_file, empty = median(name, "peak"), median(name.replace(LOADED, "no data file"), "peak")
            return with_file - empty if with_file is not None and empty is not None else None
        values = figures.get(name, {}).get(figure, [])
        return statistics.median(values) if values else None

    print(f"Medians of {runs} interleaved runs; the pointer's path {MOVE_S:g} s at {MOVE_HZ} motions/s;"
          " 1 MB = 2^20 bytes.")
    before = "| before " if baseline else ""
    print(f"| figure | Тамбрик {before}| bare example | ratio |")
    print("|---|---|---|---|" + ("---|" if baseline else ""))
    for text, figure, case in ROWS:
        _, unit, decimals = FIGURES[figure]
        ours, theirs = median(case, figure), median("bare", figure)
        ratio = f"{ours / theirs:.2f}×" if ours is not None and theirs else "–"
        earlier = f"| {cell(median('before: ' + case, figure), decimals, unit)} " if baseline else ""
        print(f"| {text} | {cell(ours, decimals, unit)} {earlier}| {cell(theirs, decimals, unit)} | {ratio} |")
    print("The bare example has no data file: its column is the same runs in every row.")
    if load_file:
        print()
        print(f"The {LOADED} data file ({sizes[LOADED]:.1f} MB) read and parsed alone, in the same rounds:")
        print("| figure | time | peak memory rise |")
        print("|---|---|---|")
        for name, _ in LOAD_CASES:
            print(f"| {name} | {cell(median(name, 'alone'), 0, 'ms')} | {cell(median(name, 'alone peak rise'), 1, 'MB')} |")
    print()
    print("| goal | Тамбрик " + ("| before " if baseline else "") + "| target |")
    print("|---|---|---|" + ("---|" if baseline else ""))
    for text, (figure, case), (base_figure, base_case), target in GOALS:
        if base_figure == "alone" and not load_file:
            continue

        def ratio(prefix):
            if prefix and case == "bare":
                return None
            ours = median(prefix + case, figure)
            base_name = base_case if base_case in ("bare",) or base_figure == "alone" else prefix + base_case
            theirs = median(base_name, base_figure)
            return ours / theirs if ours is not None and theirs else None

        earlier = f"| {cell(ratio('before: '), 2)}× " if baseline else ""
        print(f"| {text} | {cell(ratio(''), 2)}× {earlier}| ≤ {target:g}× |")


if __name__ == "__main__":
    main()
