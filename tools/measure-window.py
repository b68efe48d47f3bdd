#!/usr/bin/env python3
"""Measures the window build under a virtual X display (Xvfb), several runs on fresh
X servers, and prints the median, min and max of each figure:

  first frame     ms from start to the first non-blank pixels on screen, with a new store
                  (the first start ever) and, after the run, once more with the store the
                  run left (a later start)
  idle cpu        % of one core over 5 s of the main menu, 5 s after it settled
  game idle cpu   % of one core over 5 s of the game screen, 3 s after it opened
  pop N cpu       ms of CPU over the 3 s after clicking a group of N blocks (the first
                  move, N = 4), all threads, as the scheduler counts it (in the kernel's clock
                  ticks, CLK_TCK, where /proc has no schedstat); the CPU ms of the frames drawn
                  in those 3 s, summed to the microsecond; and the longest drawn frame in CPU
                  ms and in wall ms (which includes waiting for the X server to take the
                  picture), as the game's ZENBLOC_FRAME_LOG reports each frame it drew
  big pop N       the same for a group of N = 14, reached by a fixed line of moves
  rss / peak      resident memory (VmRSS / VmHWM) after start-up, after the pops, and after
                  playing on: eight sweeps of clicks over every cell of the board, bottom row
                  first (clicks during a move's animation are lost); --no-play skips it

The group sizes are those of the board dealt by seed 1; before the window runs, the same
moves are played headless (the driver) and each group's size is checked.

--first-frame measures the two first frames alone.

Needs Xvfb and xdotool (Debian packages xvfb, xdotool); says so and exits 0 when they
are missing. Usage: tools/measure-window.py [--runs N] [--bin PATH] [--no-play] [--first-frame]
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import json
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def cpu_ms(pid):
    """CPU time of the process's threads in ms, to the nanosecond the scheduler counts
    (/proc/PID/task/*/schedstat); the clock ticks of /proc/PID/stat where that is missing."""
    total, found = 0, False
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
                found = True
            except (FileNotFoundError, ProcessLookupError):
                pass  # a thread that ended meanwhile
    except FileNotFoundError:
        pass
    return total / 1e6 if found else 1000.0 * cpu_ticks(pid) / CLK_TCK


def memory_kb(pid):
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                out[key] = int(value.split()[0])
    return out


def cpu_percent(pid, seconds):
    t0, w0 = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    t1, w1 = cpu_ticks(pid), time.monotonic()
    return 100.0 * (t1 - t0) / CLK_TCK / (w1 - w0)


class Screen:
    """Reads pixels of the X root window through libX11."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def any_lit(self, cx, cy, size=48, step=6):
        img = self.x.XGetImage(self.dpy, self.root, cx - size // 2, cy - size // 2, size, size,
                               0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return False
        try:
            return any(self.x.XGetPixel(img, i, j) & 0xFFFFFF
                       for i in range(0, size, step) for j in range(0, size, step))
        finally:
            self.x.XDestroyImage(img)


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display number")


def window_geometry(env, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Zenbloc"], env=env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]], env=env,
                               capture_output=True, text=True).stdout
            vals = dict(line.split("=", 1) for line in g.split() if "=" in line)
            return ids[0], int(vals["X"]), int(vals["Y"]), int(vals["WIDTH"]), int(vals["HEIGHT"])
        time.sleep(0.05)
    raise RuntimeError("the game window did not appear")


def click(env, wid, ww, wh, cx, cy, content=(800, 1200)):
    """Clicks a point given in content units of the default 640x960 device."""
    scale = min(ww / content[0], wh / content[1])
    ox, oy = (ww - content[0] * scale) / 2, (wh - content[1] * scale) / 2
    x, y = int(ox + cx * scale), int(oy + cy * scale)
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"], env=env, check=True)


def cell_centre(col, row):
    """Content point of a board cell (columns 1-10, rows 11-20) on the default device."""
    return 94 + (col - 1) * 68, 389.5 + (row - 11) * 68


# Moves on the board dealt by seed 1, as (column, row) of a cell of the group: the first
# pops a group of 4; after the next 23, a group of 14 is at column 2, row 19.
FIRST_POP = ((2, 20), 4)
TO_BIG_POP = [(5, 20), (2, 16), (9, 18), (3, 14), (4, 20), (5, 18), (2, 20), (1, 19), (1, 17), (3, 17), (1, 16),
              (9, 16), (7, 20), (5, 16), (8, 19), (6, 19), (8, 18), (6, 19), (9, 19), (10, 16), (6, 19), (9, 20),
              (7, 18)]
BIG_POP = ((2, 19), 14)
MOVE_PAUSE_S = 1.5  # a move's burst and fall are over by then


def group_size(matrix, col, row):
    """Size of the group holding the cell in the driver's matrix (columns of rows 11-20)."""
    kind = matrix[col - 1][row - 11]
    if not kind:
        return 0
    seen, todo = {(col, row)}, [(col, row)]
    while todo:
        c, r = todo.pop()
        for nc, nr in ((c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)):
            if 1 <= nc <= 10 and 11 <= nr <= 20 and (nc, nr) not in seen and matrix[nc - 1][nr - 11] == kind:
                seen.add((nc, nr))
                todo.append((nc, nr))
    return len(seen) if len(seen) >= 2 else 0


def check_moves(binary):
    """Plays the measured moves headless with seed 1; raises unless every click pops a
    group and the two measured groups have their stated sizes."""
    data = tempfile.mkdtemp(prefix="zen-measure-")
    lines = [{"cmd": "advance", "ms": 3000}, {"cmd": "tap_control", "name": "btn_play"}, {"cmd": "advance", "ms": 3000}]
    moves = [FIRST_POP[0]] + TO_BIG_POP + [BIG_POP[0]]
    for col, row in moves:
        lines += [{"cmd": "state"}, {"cmd": "tap_cell", "col": col, "row": row}, {"cmd": "advance", "ms": 1500}]
    try:
        out = subprocess.run([binary, "--headless", "--driver", "--seed", "1", "--data-dir", data],
                             input="".join(json.dumps(l) + "\n" for l in lines), capture_output=True, text=True,
                             timeout=120).stdout
    finally:
        shutil.rmtree(data, ignore_errors=True)
    states = [a for a in map(json.loads, out.splitlines()) if "grid" in a]
    if len(states) != len(moves):
        raise RuntimeError("the headless game did not answer every move")
    sizes = [group_size(s["grid"]["matrix"], col, row) for s, (col, row) in zip(states, moves)]
    if 0 in sizes or sizes[0] != FIRST_POP[1] or sizes[-1] != BIG_POP[1]:
        raise RuntimeError("the moves no longer pop the groups measured: sizes %s" % sizes)


class FrameLog:
    """Reads the game's drawn-frame lines (ZENBLOC_FRAME_LOG) as they come."""

    def __init__(self, stream):
        self.frames = []  # (monotonic time read, wall ms, CPU ms)
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            parts = line.split()
            if len(parts) >= 7 and parts[:3] == ["frame", "drawn", "wall"] and parts[5] == "cpu":
                self.frames.append((time.monotonic(), float(parts[3]), float(parts[6])))

    def between(self, t0, t1):
        """The drawn frames read between t0 and t1: (their CPU ms in all, the longest in CPU
        ms, the longest in wall ms)."""
        seen = [f for f in list(self.frames) if t0 <= f[0] <= t1]
        return (sum(f[2] for f in seen), max((f[2] for f in seen), default=0.0),
                max((f[1] for f in seen), default=0.0))


def pop_cost(game, frames, env, wid, ww, wh, cell, seconds=3):
    """CPU ms over `seconds` after clicking `cell`, and the drawn frames in them (their CPU
    ms in all, the longest in CPU ms and in wall ms)."""
    t0, c0 = time.monotonic(), cpu_ms(game.pid)
    click(env, wid, ww, wh, *cell_centre(*cell))
    time.sleep(seconds)
    t1, c1 = time.monotonic(), cpu_ms(game.pid)
    time.sleep(0.1)  # the last frame's line
    return c1 - c0, frames.between(t0, t1)


def play_out(env, wid, ww, wh, sweeps=8):
    """Clicks every cell, bottom row first, `sweeps` times: a group under the click pops,
    a lone block or an empty cell does nothing. Once no group is left the stage ends; a
    stage short of its target ends the game."""
    for _ in range(sweeps):
        for row in range(20, 10, -1):
            for col in range(1, 11):
                click(env, wid, ww, wh, *cell_centre(col, row))
                time.sleep(0.12)
        time.sleep(2)


def start_game(binary, data, env, screen, screen_w, screen_h):
    """Starts the window; returns it and the ms until its first non-blank pixels."""
    t0 = time.monotonic()
    game = subprocess.Popen([binary, "--seed", "1", "--data-dir", data], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    while time.monotonic() - t0 < 20:
        if screen.any_lit(screen_w // 2, screen_h // 2):
            return game, (time.monotonic() - t0) * 1000
        time.sleep(0.002)
    stop(game)
    raise RuntimeError("nothing was drawn within 20 s")


def stop(game):
    game.terminate()
    try:
        game.wait(5)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()


def one_run(binary, play, first_frame_only=False, screen_w=1280, screen_h=1024):
    n = free_display()
    display = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", f"{screen_w}x{screen_h}x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data = tempfile.mkdtemp(prefix="zen-measure-")
    game = None
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb did not start")
            time.sleep(0.02)
        screen = Screen(display)
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"),
                   ZENBLOC_FRAME_LOG="1")
        game, first = start_game(binary, data, env, screen, screen_w, screen_h)
        if first_frame_only:
            time.sleep(1)  # start-up's writes are done
            stop(game)
            game, later = start_game(binary, data, env, screen, screen_w, screen_h)
            return {"first frame ms": first, "first frame, later start ms": later}
        frames = FrameLog(game.stderr)
        time.sleep(5)  # the menu settles
        idle = cpu_percent(game.pid, 5)
        mem_start = memory_kb(game.pid)
        wid, _, _, ww, wh = window_geometry(env)
        click(env, wid, ww, wh, 400, 706)  # Play
        time.sleep(3)
        game_idle = cpu_percent(game.pid, 5)
        pop_cpu, pop_frame = pop_cost(game, frames, env, wid, ww, wh, FIRST_POP[0])
        for cell in TO_BIG_POP:
            click(env, wid, ww, wh, *cell_centre(*cell))
            time.sleep(MOVE_PAUSE_S)
        big_cpu, big_frame = pop_cost(game, frames, env, wid, ww, wh, BIG_POP[0])
        mem_move = memory_kb(game.pid)
        r = {"first frame ms": first, "idle cpu %": idle, "game idle cpu %": game_idle,
             "pop %d cpu ms" % FIRST_POP[1]: pop_cpu, "pop %d drawn frames cpu ms" % FIRST_POP[1]: pop_frame[0],
             "pop %d longest frame cpu ms" % FIRST_POP[1]: pop_frame[1],
             "pop %d longest frame wall ms" % FIRST_POP[1]: pop_frame[2],
             "pop %d cpu ms" % BIG_POP[1]: big_cpu, "pop %d drawn frames cpu ms" % BIG_POP[1]: big_frame[0],
             "pop %d longest frame cpu ms" % BIG_POP[1]: big_frame[1],
             "pop %d longest frame wall ms" % BIG_POP[1]: big_frame[2],
             "rss after start MB": mem_start["VmRSS"] / 1024, "peak after start MB": mem_start["VmHWM"] / 1024,
             "rss after pops MB": mem_move["VmRSS"] / 1024, "peak after pops MB": mem_move["VmHWM"] / 1024}
        if play:
            play_out(env, wid, ww, wh)
            mem_game = memory_kb(game.pid)
            r.update({"rss after game MB": mem_game["VmRSS"] / 1024, "peak after game MB": mem_game["VmHWM"] / 1024})
        stop(game)
        game, r["first frame, later start ms"] = start_game(binary, data, env, screen, screen_w, screen_h)
        return r
    finally:
        if game:
            stop(game)
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(data, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "bin", "zenbloc"))
    ap.add_argument("--no-play", action="store_true", help="skip playing on after the pops")
    ap.add_argument("--first-frame", action="store_true", help="measure the first frames only (first and later start)")
    args = ap.parse_args()
    missing = [t for t in ("Xvfb", "xdotool") if not shutil.which(t)]
    if missing:
        print("measure-window: skipped, %s not installed (Debian packages xvfb, xdotool)" % ", ".join(missing))
        return 0
    binary = os.path.abspath(args.bin)
    if not args.first_frame:
        check_moves(binary)
        print("groups popped: %d blocks (first move), %d blocks (after %d more moves)"
              % (FIRST_POP[1], BIG_POP[1], len(TO_BIG_POP)))
    runs = []
    for i in range(args.runs):
        r = one_run(binary, not args.no_play, args.first_frame)
        print("run %d: %s" % (i + 1, ", ".join("%s %.1f" % kv for kv in r.items())), flush=True)
        runs.append(r)
    print("%d runs:%s median      min      max" % (len(runs), " " * 23))
    for key in runs[0]:
        values = [r[key] for r in runs]
        print("  %-32s %8.1f %8.1f %8.1f" % (key, statistics.median(values), min(values), max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
