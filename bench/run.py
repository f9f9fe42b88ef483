#!/usr/bin/env python3
"""Runs every benchmark against the mpv player (or the named reference) and prints one table.

Usage: run.py BUILD_DIR [--quick] [--markdown FILE] [--only NAME,...]

DISPLAY must name an X server with a window manager; the media are made here with ffmpeg.
loopwall and its reference run one after the other, pair by pair (A B A B ...), so that both
see the same machine at nearly the same moment; each ratio is taken within its pair.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE_KB = os.sysconf("SC_PAGE_SIZE") // 1024
CLIP_SECONDS = 2.0
FRAME_MS = 1000.0 / 30.0

# The options every loopwall handle starts with, given to mpv as well, so that both do the same work.
MPV_COMMON = [
    "--no-config", "--load-scripts=no", "--ytdl=no", "--input-default-bindings=no",
    "--input-vo-keyboard=no", "--input-cursor=no", "--cursor-autohide=no", "--osc=no",
    "--load-stats-overlay=no", "--load-osd-console=no", "--load-auto-profiles=no",
    "--keep-open=yes", "--keep-open-pause=no", "--audio-fallback-to-null=yes", "--audio-display=no",
    "--cover-art-auto=no", "--sub-auto=no", "--audio-file-auto=no", "--keepaspect=no",
    "--vo=x11", "--hwdec=no", "--really-quiet", "--border=no",
]


# ---------------------------------------------------------------------------------------------
# Processes and what /proc says of them


def proc_cpu(pid):
    """utime + stime of every thread of the process, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def proc_wakeups(pid):
    """Voluntary and involuntary context switches summed over the threads alive now."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def proc_wakeups_outside_mpv(pid):
    """The same, for the threads that are not libmpv's own (those are named mpv/...)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if f.read().startswith("mpv"):
                    continue
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def proc_status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


class Process:
    """A program under measurement; ended with SIGTERM, as a desktop session ends it."""

    def __init__(self, argv, env=None):
        self.argv = argv
        self.out = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(argv, stdout=self.out, stderr=subprocess.DEVNULL, env=env)
        self.pid = self.proc.pid

    def lines(self):
        self.out.seek(0)
        return self.out.read().splitlines()

    def value(self, key):
        for line in self.lines():
            if line.startswith(key + " "):
                return line.split(" ", 1)[1]
        return None

    def wait_for(self, key, timeout=15):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            v = self.value(key)
            if v is not None:
                return v
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        raise RuntimeError(f"{self.argv[0]} never said {key!r}")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def measure_window(pid, seconds):
    """CPU-seconds and wakeups over the next seconds."""
    cpu0, wake0, t0 = proc_cpu(pid), proc_wakeups(pid), time.monotonic()
    time.sleep(seconds)
    cpu1, wake1, t1 = proc_cpu(pid), proc_wakeups(pid), time.monotonic()
    return cpu1 - cpu0, wake1 - wake0, t1 - t0


def measure_idle(pid, seconds):
    """CPU-seconds, all wakeups, and the wakeups of threads other than libmpv's, over seconds."""
    cpu0, wake0, ours0 = proc_cpu(pid), proc_wakeups(pid), proc_wakeups_outside_mpv(pid)
    time.sleep(seconds)
    cpu1, wake1, ours1 = proc_cpu(pid), proc_wakeups(pid), proc_wakeups_outside_mpv(pid)
    return cpu1 - cpu0, wake1 - wake0, ours1 - ours0


# ---------------------------------------------------------------------------------------------
# Media


def make_media(folder):
    def ffmpeg(*args):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *args], check=True)

    media = {"clip720": os.path.join(folder, "clip720.mp4"), "colours": []}
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-t", "10", "-c:v", "libx264",
           "-preset", "veryfast", "-pix_fmt", "yuv420p", media["clip720"])
    for colour in ("red", "lime", "blue", "yellow"):
        path = os.path.join(folder, f"{colour}.mp4")
        ffmpeg("-f", "lavfi", "-i", f"color=c={colour}:size=320x240:rate=30", "-t", str(CLIP_SECONDS),
               "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", path)
        media["colours"].append(path)
    return media


COUNTING_CLIPS = {"video1080": (1920, 1080, False), "video4k": (3840, 2160, False), "sound1080": (1920, 1080, True)}


def make_counting_clip(folder, name):
    """A moving picture whose frame number shows in twelve blocks across its bottom ninth (white: a
    bit set; the main window lies over the top), so that screen pixels tell which frame shows."""
    w, h, sound = COUNTING_CLIPS[name]
    path = os.path.join(folder, f"{name}.mp4")
    audio = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"] if sound else []
    code = (f"nullsrc=s=12x2:r=30,geq=lum='255*mod(floor(N/pow(2\\,X))\\,2)':cb=128:cr=128,"
            f"scale={w}x{h // 9}:flags=neighbor")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"testsrc2=size={w}x{h}:rate=30",
                    "-f", "lavfi", "-i", code, *audio, "-filter_complex", "[0][1]overlay=0:main_h-overlay_h",
                    "-t", "10", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                    *(["-c:a", "aac", "-shortest"] if sound else []), path], check=True)
    return path


WRAP_SIZES = {"720p": (1280, 720), "1080p": (1920, 1080), "4K": (3840, 2160)}
MEMORY_SIZES = {**WRAP_SIZES, "8K": (7680, 4320)}
WRAP_SECONDS = 2.0


def make_wrap_clip(folder, name):
    """A 2 s, 30 fps clip of the moving test picture whose top-left quarter changes colour every
    frame and is white in the first frame only, so that a watched pixel tells every frame and the
    start of each loop."""
    path = os.path.join(folder, f"wrap-{name}.mp4")
    if os.path.exists(path):
        return path
    w, h = WRAP_SIZES[name]
    graph = (f"testsrc2=size={w}x{h}:rate=30[t];"
             f"color=c=red:size={w // 2}x{h // 2}:rate=30,hue=h=t*2520,"
             f"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='eq(n,0)'[c];"
             f"[t][c]overlay=0:0,format=yuv420p")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph, "-t", str(WRAP_SECONDS),
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "30", path], check=True)
    return path


# ---------------------------------------------------------------------------------------------
# The benchmarks


class Bench:
    def __init__(self, build, media, quick, screen=None):
        self.build = build
        self.media = media
        self.quick = quick
        self.bench = os.path.join(build, "bench", "loopwall_bench")
        self.loopwall = os.path.join(build, "src", "program", "loopwall")
        self.pixels = os.path.join(build, "bench", "bench_pixels")
        self.mapwatch = os.path.join(build, "bench", "bench_mapwatch")
        self.minimal = os.path.join(build, "bench", "bench_minimal_window")
        self.openlatency = os.path.join(build, "bench", "bench_openlatency")
        self.screen = screen or screen_size()
        self.rows = []
        self.notes = []

    def row(self, figure, ours, theirs, ratio, target, ok):
        self.rows.append((figure, ours, theirs, ratio, target, "yes" if ok else "NO"))
        print(f"  {figure}: {ours} | {theirs} | {ratio} | {target} | {'met' if ok else 'MISSED'}",
              flush=True)

    def ours(self, args):
        return Process(args)

    def mpv(self, files, geometry, extra=()):
        return Process(["mpv", *MPV_COMMON, f"--geometry={geometry}", *extra, *files])

    def whole_screen(self):
        """mpv's geometry for a picture that covers the screen."""
        return f"{self.screen[0]}x{self.screen[1]}+0+0"

    def covered(self):
        """The rectangle the program covers with a 16:9 picture on this screen."""
        w, h = self.screen
        r = 720 / 1280
        cw, ch = w, int(w * r)
        if ch < h:
            ch, cw = h, int(h / r)
        return cw, ch, (w - cw) // 2, (h - ch) // 2

    # CPU while playing ---------------------------------------------------------------------

    def cpu_pair(self, window_mode, settle, seconds, composited=False):
        args = [self.bench, "play"] + (["--window"] if window_mode else []) + [self.media["clip720"]]
        ours = Process(args)
        size = ours.wait_for("panel")
        time.sleep(settle)
        cpu, wake, span = measure_window(ours.pid, seconds)
        ours_hwm = proc_status_kb(ours.pid, "VmHWM")
        ours.stop()
        if window_mode:
            w, h = (int(v) for v in size.split("x"))
            geometry = f"{w}x{h}"
        else:
            cw, ch, x, y = self.covered()
            geometry = f"{cw}x{ch}{x:+d}{y:+d}"
        theirs = self.mpv([self.media["clip720"]], geometry)
        time.sleep(settle + 0.3)
        tcpu, twake, tspan = measure_window(theirs.pid, seconds)
        theirs_hwm = proc_status_kb(theirs.pid, "VmHWM")
        theirs.stop()
        return (cpu / span, tcpu / tspan, wake / span, twake / tspan, ours_hwm, theirs_hwm)

    def cpu_and_memory(self):
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 7
        hwm = []
        # sway hands a fullscreen window's buffer to the output as it is, and composites everything
        # else, layers included: the second wallpaper row compares with mpv composited the same way.
        for mode, composited, name in ((False, False, "wallpaper mode"),
                                       (False, True, "wallpaper mode, against mpv in a window of the output's size"),
                                       (True, False, "window mode (Panel3)")):
            results = [self.cpu_pair(mode, 1.2, seconds, composited) for _ in range(pairs)]
            ours = statistics.median(r[0] for r in results)
            theirs = statistics.median(r[1] for r in results)
            ratio = statistics.median(r[0] / r[1] for r in results)
            self.row(f"CPU while playing, {name} (CPU-s/s)", f"{ours:.3f}", f"{theirs:.3f}", f"{ratio:.2f}",
                     "ratio <= 1.00", ratio <= 1.0)
            self.notes.append(f"wakeups/s while playing, {name}: loopwall "
                              f"{statistics.median(r[2] for r in results):.0f}, mpv "
                              f"{statistics.median(r[3] for r in results):.0f}")
            if not mode:
                hwm = results
        ours = statistics.median(r[4] for r in hwm) / 1024
        theirs = statistics.median(r[5] for r in hwm) / 1024
        ratio = statistics.median(r[4] / r[5] for r in hwm)
        self.row("memory: peak RSS playing 720p, wallpaper mode (MiB)", f"{ours:.1f}", f"{theirs:.1f}",
                 f"{ratio:.2f}", "ratio <= 1.1", ratio <= 1.1)

    # While nobody sees the picture -------------------------------------------------------------

    def cover(self):
        """A maximized window on top of everything; returns it to be stopped."""
        cover = Process([self.minimal])
        window = ""
        for _ in range(100):
            window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(cover.pid)], capture_output=True,
                                    text=True, timeout=10).stdout.split()
            if window:
                break
            time.sleep(0.05)
        subprocess.run(["wmctrl", "-i", "-r", window[-1], "-b", "add,maximized_vert,maximized_horz"], check=False)
        subprocess.run(["wmctrl", "-i", "-a", window[-1]], check=False)
        time.sleep(0.5)
        return cover

    def hidden(self):
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 6
        w, h = self.screen
        folder = os.path.dirname(self.media["clip720"])
        for key, name in (("video1080", "1080p30 without sound"), ("video4k", "4K 30 fps without sound"),
                          ("sound1080", "1080p30 with sound")):
            self.media.setdefault(key, make_counting_clip(folder, key))
            results = []
            for _ in range(pairs):
                figures = []
                for covered in (False, True):
                    for start in (lambda: Process([self.bench, "play", self.media[key]]),
                                  lambda: self.mpv([self.media[key]], f"{w}x{h}+0+0", ["--loop-file=inf"])):
                        player = start()
                        time.sleep(1.0)
                        cover = self.cover() if covered else None
                        time.sleep(0.5)
                        cpu, _, span = measure_window(player.pid, seconds)
                        player.stop()
                        if cover:
                            cover.stop()
                        figures.append(cpu / span)
                results.append(figures)
            seen, seen_mpv, hid, hid_mpv = (statistics.median(r[i] for r in results) for i in range(4))
            share = hid / seen if seen else 0
            if "without" in name:
                self.row(f"CPU covered by a maximized window, {name} (CPU-s/s; uncovered {seen:.3f} / mpv {seen_mpv:.3f})",
                         f"{hid:.3f}", f"{hid_mpv:.3f}", f"{share:.2f} of uncovered", "<= 0.05 of uncovered",
                         share <= 0.05)
            else:
                sound = self.sound_alone(key, f"{w}x{h}+0+0", seconds)
                # Close to it: within a twentieth of the uncovered figure of it.
                self.row(f"CPU covered by a maximized window, {name} (CPU-s/s; uncovered {seen:.3f} / mpv {seen_mpv:.3f}; "
                         f"its sound alone, mpv --vid=no, {sound:.3f})", f"{hid:.3f}", f"{hid_mpv:.3f}",
                         f"{share:.2f} of uncovered", "<= its sound alone + 0.05 of uncovered",
                         hid <= sound + 0.05 * seen)
            self.uncover_rows(key, name, pairs)

    def sound_alone(self, key, geometry, seconds):
        """CPU-s/s of mpv playing the file's sound alone (--vid=no)."""
        player = self.mpv([self.media[key]], geometry, ["--loop-file=inf", "--vid=no"])
        time.sleep(1.5)
        cpu, _, span = measure_window(player.pid, seconds)
        player.stop()
        return cpu / span

    def uncover_rows(self, key, name, pairs):
        """The rows of the time from uncovering to the right frame, ours against mpv's."""
        w, h = self.screen
        ours = [self.uncover(lambda: self.ours([self.bench, "play", self.media[key]])) for _ in range(pairs)]
        theirs = [self.uncover(lambda: self.mpv([self.media[key]], f"{w}x{h}+0+0")) for _ in range(pairs)]
        for n, when in ((0, "first"), (1, "second")):
            mine = [r[n] for r in ours]
            ref = [r[n] for r in theirs]
            self.row(f"uncovered to the right frame, {name}, {when} time in a run (ms; blank samples)",
                     f"{statistics.median(r[0] for r in mine):.0f}; {sum(r[1] for r in mine)}",
                     f"{statistics.median(r[0] for r in ref):.0f}; {sum(r[1] for r in ref)}", "-",
                     "a few frames; 0 blank", all(r[0] <= 4 * FRAME_MS and r[1] == 0 for r in mine))

    def uncover(self, start):
        """Plays, then twice covers for 2 s and uncovers: for each uncovering, ms from then to the
        frame the play has reached, and the samples in between that showed no picture."""
        points = [f"{80 + 160 * i},{self.screen[1] - 40}" for i in range(12)]
        watch = subprocess.Popen([self.pixels, "12", *points], stdout=subprocess.PIPE, text=True)
        player = start()
        time.sleep(1.5)
        covered = time.monotonic()
        uncoverings = []
        for _ in range(2):
            cover = self.cover()
            time.sleep(2.0)
            uncoverings.append(time.monotonic())
            cover.stop()
            time.sleep(1.5)
        player.stop()
        out, _ = watch.communicate()
        samples = []  # (seconds, frame or None for no picture)
        for line in out.splitlines():
            if line.startswith("#"):
                continue
            fields = [int(v) for v in line.split()]
            rgb = [fields[1 + 3 * i:4 + 3 * i] for i in range(12)]
            frame = sum(1 << i for i, c in enumerate(rgb) if sum(c) / 3 > 128)
            samples.append((fields[0] / 1e9, None if all(max(c) < 40 for c in rgb) else frame))
        seen = [f - t * 30 for t, f in samples if covered - 1.0 < t < covered and f is not None]
        offset = statistics.median(seen) if seen else 0
        results = []
        for uncovering in uncoverings:
            after = [(t, f) for t, f in samples if uncovering <= t < uncovering + 1.5]
            if not after:
                results.append((float("inf"), 0))
                continue
            gone = after[0][0]  # the cover's pixels leave the screen
            right = next((t for t, f in after if f is not None and abs(f - (t * 30 + offset)) <= 1.5), None)
            blank = sum(1 for t, f in after if f is None and (right is None or t < right))
            results.append(((right - gone) * 1000 if right else float("inf"), blank))
        return results

    # Idle ------------------------------------------------------------------------------------

    def idle(self):
        seconds = 5 if self.quick else 10
        cw, ch, x, y = self.covered()
        cases = (
            ("nothing opened", [self.bench, "idle"], "window",
             ["--idle=yes", "--force-window=yes"], []),
            ("paused", [self.bench, "play", "--pause-after", "500", self.media["clip720"]], "paused",
             ["--pause"], [self.media["clip720"]]),
        )
        for name, args, ready, mpv_extra, mpv_files in cases:
            ours = Process(args)
            ours.wait_for(ready)
            time.sleep(1.0)
            cpu, wake, own = measure_idle(ours.pid, seconds)
            ours.stop()
            theirs = self.mpv(mpv_files, f"{cw}x{ch}{x:+d}{y:+d}", mpv_extra)
            time.sleep(2.0)
            tcpu, twake, _ = measure_idle(theirs.pid, seconds)
            theirs.stop()
            # libmpv's own threads (named mpv/...) keep a few timers of their own while paused.
            self.row(f"idle {seconds:g} s, {name} (CPU-s; wakeups, of them outside libmpv)",
                     f"{cpu:.2f}; {wake}, {own}", f"{tcpu:.2f}; {twake}", "-", "0.00 s; 0 of ours",
                     cpu < 0.005 and own == 0)

    # Hand-over -------------------------------------------------------------------------------

    @staticmethod
    def classify(r, g, b):
        return {(1, 0, 0): "red", (0, 1, 0): "lime", (0, 0, 1): "blue", (1, 1, 0): "yellow"}.get(
            (int(r > 128), int(g > 128), int(b > 128)), "other")

    def watcher(self, seconds, point):
        """The command that prints the point's changes for seconds."""
        return [self.pixels, str(seconds), f"{point[0]},{point[1]}"]

    def watch(self, player, seconds, point):
        """Starts player, watches the point; returns [(seconds, class)] changes."""
        watcher = subprocess.Popen(self.watcher(seconds, point), stdout=subprocess.PIPE, text=True)
        proc = player()
        out, _ = watcher.communicate()
        proc.stop()
        changes = []
        for line in out.splitlines():
            if line.startswith("#"):
                continue
            t, r, g, b = line.split()
            cls = self.classify(int(r), int(g), int(b))
            if not changes or changes[-1][1] != cls:
                changes.append((int(t) / 1e9, cls))
        return changes

    @staticmethod
    def handovers(changes):
        """For each change of picture: milliseconds past the end of the one before, and the time
        in which neither picture showed (from the last of one to the first of the next, and any
        break in the first second of the next)."""
        order = ["red", "lime", "blue", "yellow"]
        starts = []  # (time, colour) of each picture's first appearance
        for t, cls in changes:
            if cls != "other" and (not starts or starts[-1][1] != cls):
                starts.append((t, cls))
        results = []
        for (t0, c0), (t1, c1) in zip(starts, starts[1:]):
            if order[(order.index(c0) + 1) % len(order)] != c1:
                continue  # not a hand-over from one file to the next (a partial first one, say)
            blank = 0.0
            for i, (t, cls) in enumerate(changes):
                end = changes[i + 1][0] if i + 1 < len(changes) else t
                if cls == "other" and t0 < t < t1 + 1.0:
                    blank += end - t
            results.append(((t1 - t0 - CLIP_SECONDS) * 1000, blank * 1000))
        # The first picture may have started before the watch: only whole ones count.
        return results[1:]

    def handover_point(self):
        """Beside the main window, inside the picture."""
        w, h = self.screen
        return (w // 8, h // 8)

    def handover(self, where=""):
        count = 10 if self.quick else 20
        rounds = 2
        per_round = count // rounds
        files = self.media["colours"]
        # The first time round the list is left out on both sides: a list that loops for hours is
        # measured as it plays then.
        seconds = (per_round + 2 + len(files)) * CLIP_SECONDS + 1.0
        point = self.handover_point()
        ours_all, theirs_all = [], []
        for _ in range(rounds):
            ours = self.watch(lambda: self.ours([self.bench, "play", *files]), seconds, point)
            ours_all += self.handovers(ours)[len(files) - 1:]
            theirs = self.watch(lambda: self.mpv(files, self.whole_screen(), ["--loop-playlist=inf"]), seconds, point)
            theirs_all += self.handovers(theirs)[len(files) - 1:]
        ours_all, theirs_all = ours_all[:count], theirs_all[:count]

        def summary(results):
            lat = statistics.median(r[0] for r in results)
            blanks = sum(1 for r in results if r[1] > 0)
            worst = max(r[1] for r in results)
            return lat, blanks, worst

        lat, blanks, worst = summary(ours_all)
        tlat, tblanks, tworst = summary(theirs_all)
        ratio = f"{lat / tlat:.2f}" if tlat > 0 else "-"
        self.row(f"hand-over{where}, median of {len(ours_all)} / {len(theirs_all)} (ms past the end)", f"{lat:.1f}",
                 f"{tlat:.1f}", ratio, f"<= {FRAME_MS:.0f} ms", lat <= FRAME_MS)
        self.row(f"hand-overs{where} with a frame of neither picture (count; longest ms)", f"{blanks}; {worst:.0f}",
                 f"{tblanks}; {tworst:.0f}", "-", "0", blanks == 0)
        # The rhythm: a hand-over a frame earlier than the others leaves the file before a frame short
        # and its own a frame long.
        off = [r[0] - lat for r in ours_all]
        toff = [r[0] - tlat for r in theirs_all]
        odd = sum(1 for v in off if abs(v) > FRAME_MS / 2)
        todd = sum(1 for v in toff if abs(v) > FRAME_MS / 2)
        self.row(f"hand-overs{where} half a frame or more off their median (count; widest ms)",
                 f"{odd}; {max(abs(v) for v in off):.0f}", f"{todd}; {max(abs(v) for v in toff):.0f}", "-", "0",
                 odd == 0)
        self.notes.append(f"hand-overs{where}, ms off their median, in order: " + " ".join(f"{v:+.0f}" for v in off))

    def handover_composited(self):
        """The hand-over under a compositing manager (picom drawing with XRender, as without a GPU)."""
        picom = subprocess.Popen(["picom", "--backend", "xrender", "--config", "/dev/null"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
                if '"picom"' in tree:
                    break
                time.sleep(0.05)
            else:
                raise RuntimeError("picom did not start")
            self.handover(" under picom")
        finally:
            picom.terminate()
            picom.wait()

    # One-entry wrap ---------------------------------------------------------------------------

    def watch_raw(self, player, seconds, point):
        """Starts player, watches the point; returns [(seconds, (r, g, b))] changes, and the player's
        peak RSS in KiB."""
        watcher = subprocess.Popen([self.pixels, str(seconds), f"{point[0]},{point[1]}"], stdout=subprocess.PIPE,
                                   text=True)
        proc = player()
        out, _ = watcher.communicate()
        hwm = proc_status_kb(proc.pid, "VmHWM")
        proc.stop()
        changes = []
        for line in out.splitlines():
            if not line.startswith("#"):
                t, r, g, b = (int(v) for v in line.split())
                changes.append((t / 1e9, (r, g, b)))
        return changes, hwm

    @staticmethod
    def wraps(changes):
        """For each start of a loop after the first (the white frame): how long the frame before
        it stayed beyond one frame interval (ms), and whether a sample between them showed neither
        (black, the key colour or the desktop: dark, unsaturated)."""
        def white(c):
            return min(c) > 200

        def blank(c):
            return max(c) < 60
        results = []
        seen_frames = False
        for i in range(1, len(changes)):
            t, c = changes[i]
            if not white(c) or white(changes[i - 1][1]):
                if not white(c) and not blank(c):
                    seen_frames = True
                continue
            if not seen_frames:
                continue  # the first picture of all
            # The last change before the white frame that showed a frame of the loop before.
            j = i - 1
            gap_blank = False
            while j > 0 and blank(changes[j][1]):
                gap_blank = True
                j -= 1
            results.append(((t - changes[j][0]) * 1000 - FRAME_MS, gap_blank))
        return results

    def wrap(self):
        wraps = 6 if self.quick else 10
        seconds = (wraps + 1.5) * WRAP_SECONDS + 1.0
        w, h = self.screen
        point = (w // 8, h // 8)  # inside the quarter that changes, beside the main window
        folder = os.path.dirname(self.media["clip720"])
        for name in WRAP_SIZES:
            clip = make_wrap_clip(folder, name)
            ours_all, theirs_all, ours_hwm, theirs_hwm = [], [], [], []
            for _ in range(1 if self.quick else 2):
                changes, hwm = self.watch_raw(lambda: Process([self.bench, "play", clip]), seconds, point)
                ours_all += self.wraps(changes)
                ours_hwm.append(hwm)
                changes, hwm = self.watch_raw(
                    lambda: self.mpv([clip], f"{w}x{h}+0+0", ["--loop-file=inf"]), seconds, point)
                theirs_all += self.wraps(changes)
                theirs_hwm.append(hwm)
            if not ours_all or not theirs_all:
                self.row(f"one-entry wrap, {name}: frozen beyond one frame (ms, median)", "no wrap seen", "-", "-",
                         "-", False)
                continue
            ours = statistics.median(r[0] for r in ours_all)
            theirs = statistics.median(r[0] for r in theirs_all)
            blanks = sum(1 for r in ours_all if r[1])
            self.row(f"one-entry wrap, {name}: frozen beyond one frame, median of {len(ours_all)} / "
                     f"{len(theirs_all)} (ms; blank wraps)", f"{ours:.1f}; {blanks}",
                     f"{theirs:.1f}; {sum(1 for r in theirs_all if r[1])}", f"{ours - theirs:+.1f}",
                     f"<= mpv + {FRAME_MS:.0f} ms; 0", ours <= theirs + FRAME_MS and blanks == 0)
            self.notes.append(f"one-entry wrap, {name}: frozen ms, loopwall "
                              + " ".join(f"{r[0]:.0f}" for r in ours_all) + "; mpv "
                              + " ".join(f"{r[0]:.0f}" for r in theirs_all))
            if name == "4K":
                o, t = max(ours_hwm) / 1024, max(theirs_hwm) / 1024
                self.row(f"memory: peak RSS over {wraps} wraps of a 4K entry (MiB)", f"{o:.1f}", f"{t:.1f}",
                         f"{o / t:.2f}", "ratio <= 1.1", o / t <= 1.1)

    # Window mode -----------------------------------------------------------------------------

    def watch_panel(self, files, seconds, where):
        """Plays files in window mode and watches a point of the panel (where: its fraction of the
        panel's width and height) from the moment the window has settled; returns [(seconds, (r, g, b))]
        changes and the panel's size."""
        ours = Process([self.bench, "play", "--window", *files])
        size = ours.wait_for("panel")
        at = ours.wait_for("panel_in")
        window = ours.wait_for("window")
        time.sleep(1.0)  # the window manager has placed the window, the program has grown it
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        ox = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        oy = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        w, h = (int(v) for v in size.split("x"))
        px, py = (int(v) for v in at.split(","))
        point = (ox + px + int(w * where[0]), oy + py + int(h * where[1]))
        changes, _ = self.watch_raw(lambda: ours, seconds, point)
        return changes, (w, h)

    def watch_mpv_window(self, files, size, seconds, where, extra):
        """mpv in a borderless window of size at (100, 100), watched at the same fraction."""
        w, h = size
        point = (100 + int(w * where[0]), 100 + int(h * where[1]))
        changes, _ = self.watch_raw(lambda: self.mpv(files, f"{w}x{h}+100+100", extra), seconds, point)
        return changes

    def window_mode(self):
        """The one-entry wrap and the hand-over in the panel, against mpv in a window of the panel's
        size."""
        passes = 1 if self.quick else 2
        folder = os.path.dirname(self.media["clip720"])
        clip = make_wrap_clip(folder, "720p")
        seconds = 8 * WRAP_SECONDS
        # Each round's longest freeze (the watched quarter changes every frame) and whether the
        # round's first, white, frame showed.
        ours_freeze, theirs_freeze, ours_first, theirs_first = [], [], [], []
        for _ in range(passes):
            changes, size = self.watch_panel([clip], seconds, (0.25, 0.25))
            ours_freeze += self.freezes(changes)
            ours_first += self.wraps(changes)
            theirs = self.watch_mpv_window([clip], size, seconds, (0.25, 0.25), ["--loop-file=inf"])
            theirs_freeze += self.freezes(theirs)
            theirs_first += self.wraps(theirs)
        ours = statistics.median(ours_freeze)
        theirs = statistics.median(theirs_freeze)
        self.row(f"window mode ({size[0]}x{size[1]} panel): one-entry wrap, 720p, longest freeze of a round beyond one "
                 f"frame, median of {len(ours_freeze)} / {len(theirs_freeze)} (ms)", f"{ours:.1f}", f"{theirs:.1f}",
                 f"{ours - theirs:+.1f}", f"<= mpv + {FRAME_MS:.0f} ms", ours <= theirs + FRAME_MS)
        blanks = sum(1 for r in ours_first if r[1])
        self.row("window mode: first frames of a round seen (white frames / whole rounds watched; wraps with a blank)",
                 f"{len(ours_first)} / {len(ours_freeze)}; {blanks}",
                 f"{len(theirs_first)} / {len(theirs_freeze)}; {sum(1 for r in theirs_first if r[1])}", "-",
                 "all; 0", len(ours_first) >= len(ours_freeze) - passes and blanks == 0)
        self.notes.append("window mode, one-entry wrap: longest freeze beyond a frame, ms, loopwall "
                          + " ".join(f"{v:.0f}" for v in ours_freeze) + "; mpv "
                          + " ".join(f"{v:.0f}" for v in theirs_freeze))

        files = self.media["colours"]
        seconds = (8 + len(files)) * CLIP_SECONDS
        ours_all, theirs_all = [], []
        for _ in range(passes):
            changes, size = self.watch_panel(files, seconds, (0.5, 0.5))
            ours_all += self.handovers(self.classified(changes))
            theirs = self.watch_mpv_window(files, size, seconds, (0.5, 0.5), ["--loop-playlist=inf"])
            theirs_all += self.handovers(self.classified(theirs))
        if not ours_all or not theirs_all:
            self.row("window mode: hand-over (ms past the end)", "no hand-over seen", "-", "-", "-", False)
            return
        lat = statistics.median(r[0] for r in ours_all)
        tlat = statistics.median(r[0] for r in theirs_all)
        blanks = sum(1 for r in ours_all if r[1] > 0)
        tblanks = sum(1 for r in theirs_all if r[1] > 0)
        self.row(f"window mode: hand-over, median of {len(ours_all)} / {len(theirs_all)} (ms past the end; "
                 f"with a frame of neither picture)", f"{lat:.1f}; {blanks}", f"{tlat:.1f}; {tblanks}",
                 f"{lat - tlat:+.1f}", f"<= {FRAME_MS:.0f} ms; 0", lat <= FRAME_MS and blanks == 0)
        self.notes.append("window mode, hand-over: ms past the end, loopwall "
                          + " ".join(f"{r[0]:.0f}" for r in ours_all) + "; mpv "
                          + " ".join(f"{r[0]:.0f}" for r in theirs_all))

    @staticmethod
    def freezes(changes):
        """The longest time a round (WRAP_SECONDS from the first change) held one frame beyond one frame
        interval, ms, for each whole round watched."""
        if len(changes) < 2:
            return []
        start = changes[0][0]
        longest = {}
        for (t0, _), (t1, _) in zip(changes, changes[1:]):
            index = int((t0 - start) // WRAP_SECONDS)
            longest[index] = max(longest.get(index, 0.0), (t1 - t0) * 1000 - FRAME_MS)
        whole = int((changes[-1][0] - start) // WRAP_SECONDS)
        return [longest[i] for i in sorted(longest) if i < whole]

    def classified(self, changes):
        """Raw changes as changes of picture class, as watch gives them."""
        result = []
        for t, (r, g, b) in changes:
            cls = self.classify(r, g, b)
            if not result or result[-1][1] != cls:
                result.append((t, cls))
        return result
    # Memory ----------------------------------------------------------------------------------

    def memory_clip(self, name, hue, seconds=3):
        """A 30 fps clip of the moving test picture at one of MEMORY_SIZES, its colours turned by
        hue: two of a size are two files, as a list holds them."""
        path = os.path.join(os.path.dirname(self.media["clip720"]), f"memory-{name}-{hue}-{seconds}.mp4")
        if not os.path.exists(path):
            w, h = MEMORY_SIZES[name]
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"testsrc2=size={w}x{h}:rate=30,hue=h={hue}", "-t", str(seconds), "-c:v", "libx264",
                            "-preset", "veryfast", "-pix_fmt", "yuv420p", path], check=True)
        return path

    def peak_rss(self, proc, seconds):
        """The process's peak RSS in MiB once it has run for seconds."""
        time.sleep(seconds)
        hwm = proc_status_kb(proc.pid, "VmHWM")
        proc.stop()
        return hwm / 1024

    def resident_after(self, proc, seconds):
        """The process's RSS in MiB once it has run for seconds."""
        time.sleep(seconds)
        rss = proc_status_kb(proc.pid, "VmRSS")
        proc.stop()
        return rss / 1024

    def memory(self):
        """Peak RSS of a looping list of two files (the next one is loaded beforehand beside the
        one playing) against mpv's own looping playlist of them, and what stays resident once a
        big file has given way to a small one, against a fresh start with the small one."""
        pairs = 1 if self.quick else 2
        seconds = 14.0  # four hand-overs, the first lap among them
        for name in ("1080p", "4K"):
            files = [self.memory_clip(name, 0), self.memory_clip(name, 180)]
            results = []
            for _ in range(pairs):
                ours = self.peak_rss(self.ours([self.bench, "play", *files]), seconds)
                theirs = self.peak_rss(self.mpv(files, self.whole_screen(), ["--loop-playlist=inf"]), seconds)
                results.append((ours, theirs))
            ours = statistics.median(r[0] for r in results)
            theirs = statistics.median(r[1] for r in results)
            ratio = statistics.median(r[0] / r[1] for r in results)
            self.row(f"memory: peak RSS, a looping list of two {name} files (MiB)", f"{ours:.1f}", f"{theirs:.1f}",
                     f"{ratio:.2f}", "ratio <= 1.25", ratio <= 1.25)
        # Measured before the small file's first wrap: the player of the big one goes at the latest then.
        small = self.memory_clip("720p", 0, seconds=10)
        for name in ("4K",) if self.quick else ("4K", "8K"):
            big = self.memory_clip(name, 0)
            results = []
            for _ in range(pairs):
                after = self.resident_after(self.ours([self.bench, "then", "2000", big, small]), 7.0)
                fresh = self.resident_after(self.ours([self.bench, "play", small]), 5.0)
                results.append((after, fresh))
            after = statistics.median(r[0] for r in results)
            fresh = statistics.median(r[1] for r in results)
            self.row(f"memory: RSS playing 720p after a {name} file, against a fresh start with it (MiB; "
                     "reference: loopwall)", f"{after:.1f}", f"{fresh:.1f}", f"{after - fresh:+.1f}",
                     "<= +50 MiB", after - fresh <= 50)

    # First picture ---------------------------------------------------------------------------

    def first_picture(self):
        """Two files of other proportions in a loop, watched at two points from the first moment:
        a 16:9 file with a red left and a blue right half, and a 4:3 one with a green top third
        and a yellow rest. Covering the screen, the first shows red at P1 and blue at P2, the
        second yellow at both; at its natural size in the corner, or stretched to the place of
        the file before, a picture shows blue or green at P1, or nothing at P2."""
        folder = os.path.dirname(self.media["clip720"])
        halves = os.path.join(folder, "halves.mp4")
        thirds = os.path.join(folder, "thirds.mp4")

        def ffmpeg(graph, path):
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", graph, "-t",
                            str(CLIP_SECONDS), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                            path], check=True)
        ffmpeg("color=c=red:s=640x720:r=30[l];color=c=blue:s=640x720:r=30[r];[l][r]hstack", halves)
        ffmpeg("color=c=0x00ff00:s=960x240:r=30[t];color=c=yellow:s=960x480:r=30[b];[t][b]vstack", thirds)
        w, h = self.screen
        p1, p2 = (w * 800 // 1920, h * 330 // 1080), (w * 1500 // 1920, h * 900 // 1080)

        def cls(r, g, b):
            if max(r, g, b) < 60:
                return "none"
            return self.classify(r, g, b)

        def count(run):
            watcher = subprocess.Popen([self.pixels, str(seconds), f"{p1[0]},{p1[1]}", f"{p2[0]},{p2[1]}"],
                                       stdout=subprocess.PIPE, text=True)
            proc = run()
            out, _ = watcher.communicate()
            proc.stop()
            samples, before = [], None
            for line in out.splitlines():
                if not line.startswith("#"):
                    v = [int(x) for x in line.split()]
                    # The first sample is the desktop before the player started (on Wayland the
                    # harness's wallpaper colour): what the screen showed before is no wrong picture.
                    before = before or (tuple(v[1:4]), tuple(v[4:7]))
                    a = "none" if tuple(v[1:4]) == before[0] else cls(*v[1:4])
                    b = "none" if tuple(v[4:7]) == before[1] else cls(*v[4:7])
                    samples.append((v[0] / 1e9, a, b))
            # Samples that show a picture where it does not belong: a colour at a point the
            # placed picture does not have there, or garbage. Nothing at a point (the desktop, not
            # drawn yet) is what the screen showed before.
            wrong, later, longest, started, opens, round_end = 0, 0, 0.0, False, 0, None
            for i, (t, a, b) in enumerate(samples):
                end = samples[i + 1][0] if i + 1 < len(samples) else t
                if not started and (a, b) == ("none", "none"):
                    continue
                if not started or (a == "yellow") != (samples[i - 1][1] == "yellow"):
                    opens += 1
                    if opens == 3:
                        round_end = t  # both files have been opened once
                started = True
                if a not in ("red", "yellow", "none") or b not in ("blue", "yellow", "none"):
                    if os.environ.get("BENCH_DEBUG"):
                        print(f"    wrong at {t - samples[0][0]:.3f}: {a} {b} for {(end - t) * 1000:.1f} ms")
                    wrong += 1
                    later += 1 if round_end is not None else 0
                    longest = max(longest, end - t)
            return wrong, later, longest * 1000, opens

        seconds = 6 * CLIP_SECONDS + 1.0
        results = {"loopwall": [], "mpv": []}
        for _ in range(1 if self.quick else 2):
            results["loopwall"].append(count(lambda: Process([self.bench, "play", halves, thirds])))
            results["mpv"].append(count(lambda: self.mpv([halves, thirds], f"{w}x{h}+0+0",
                                                          ["--loop-playlist=inf", "--keepaspect=yes",
                                                           "--panscan=1.0"])))
        ours, theirs = results["loopwall"], results["mpv"]
        wrong, later = sum(r[0] for r in ours), sum(r[1] for r in ours)
        self.row(f"first picture: samples at a wrong place over {sum(r[3] for r in ours)} opens, all; after the "
                 f"first time round (count; longest ms)", f"{wrong}; {later}; {max(r[2] for r in ours):.0f}",
                 f"{sum(r[0] for r in theirs)}; {sum(r[1] for r in theirs)}; {max(r[2] for r in theirs):.0f}", "-",
                 "0", wrong == 0)

    # Start-up --------------------------------------------------------------------------------

    def startup(self):
        pairs = 5 if self.quick else 31
        results = []
        for _ in range(pairs):
            ours = float(subprocess.run([self.mapwatch, self.loopwall], capture_output=True, text=True,
                                        check=True).stdout)
            theirs = float(subprocess.run([self.mapwatch, self.minimal], capture_output=True, text=True,
                                          check=True).stdout)
            results.append((ours, theirs))
        ours = statistics.median(r[0] for r in results)
        theirs = statistics.median(r[1] for r in results)
        ratio = statistics.median(r[0] / r[1] for r in results)
        self.row("start-up to main window mapped (ms; reference: minimal Qt window)", f"{ours:.1f}",
                 f"{theirs:.1f}", f"{ratio:.2f}", "ratio <= 1.2", ratio <= 1.2)

    # Long run --------------------------------------------------------------------------------

    def long_run(self):
        count = 200 if self.quick else 500
        ours = Process([self.bench, "longrun", str(count), *self.media["colours"]])
        ours.proc.wait(300)
        rss = int(ours.value(f"rss_kb@{count}")) - int(ours.value("rss_kb@10"))
        fds = int(ours.value(f"fds@{count}")) - int(ours.value("fds@10"))
        half = int(ours.value(f"rss_kb@{count // 2}")) - int(ours.value("rss_kb@10"))
        self.row(f"long run: after {count} hand-overs minus after 10 (RSS KiB; descriptors)", f"{rss:+d}; {fds:+d}",
                 "-", "-", "<= 1024 KiB; 0", rss <= 1024 and fds == 0)
        self.notes.append(f"long run: RSS growth after {count // 2} hand-overs {half:+d} KiB, after {count} "
                          f"{rss:+d} KiB")

    # A long playlist --------------------------------------------------------------------------

    def playlist(self):
        sizes = (10000, 20000, 40000)
        folder = tempfile.mkdtemp(prefix="loopwall-list-")
        try:
            first = os.path.join(folder, "entry-00000.mp4")
            shutil.copy(self.media["colours"][0], first)
            growth = {}
            times = {}
            after = {}
            for n in sizes:
                ours = Process([self.bench, "playlist", str(n), first])
                ours.proc.wait(120)
                growth[n] = (int(ours.value("rss_after_kb")) - int(ours.value("rss_before_kb"))) * 1024
                after[n] = int(ours.value("rss_after_kb")) / 1024
                times[n] = (float(ours.value("add_ms")), float(ours.value("one_path_ms")))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        total, one = times[10000]
        # What each further entry costs, between the sizes: equal steps mean linear growth.
        steps = [(growth[b] - growth[a]) / (b - a) for a, b in zip(sizes, sizes[1:])]
        linear = all(s > 0 for s in steps) and max(steps) <= 1.5 * min(steps)
        self.row("a long playlist: add 10,000 paths (ms, whole handler)", f"{total:.1f}", "-", "-", "<= 100 ms",
                 total <= 100)
        self.row("a long playlist: RSS after 10,000 (MiB); bytes per entry 10k-20k / 20k-40k",
                 f"{after[10000]:.1f}; " + " / ".join(f"{s:.0f}" for s in steps), "-", "-", "linear growth",
                 linear)
        self.notes.append(f"a long playlist: the same handler with one path takes {one:.1f} ms (the open and "
                          f"play of the first new entry)")

    # Open latency -----------------------------------------------------------------------------

    def open_latency(self):
        """The libmpv device through the command API, without the program: five opens with no
        window, and four ends of a file in a control to the next file's first frame there (close,
        open, first frame). Figures for the record: the parts of a hand-over."""
        folder = os.path.dirname(self.media["clip720"])
        clips = []
        for name, colour in (("open-red", "red"), ("open-green", "0x00ff00")):
            clips.append(os.path.join(folder, f"{name}.mp4"))
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            f"color=c={colour}:s=320x240:r=25:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", clips[-1]], check=True)
        runs = []
        for _ in range(1 if self.quick else 3):
            out = subprocess.run([self.openlatency, *clips], capture_output=True, text=True, check=True,
                                 timeout=120).stdout
            runs.append({line.split()[0]: [float(v) for v in line.split()[1:]] for line in out.splitlines()})

        def spread(key):
            """Lowest, median of the medians and highest over the runs."""
            return (f"{min(r[key][0] for r in runs):.1f} / {statistics.median(r[key][1] for r in runs):.1f} / "
                    f"{max(r[key][2] for r in runs):.1f}")

        self.row(f"open latency, libmpv device, no window, {5 * len(runs)} opens (ms: min / median / max)",
                 spread("open"), "-", "-", "none: for the record", True)
        self.row(f"end of a file in a control to the next file's first frame, {4 * len(runs)} ends "
                 "(ms: min / median / max; of it close, open: medians)",
                 f"{spread('gap')}; {statistics.median(r['close'][0] for r in runs):.1f}, "
                 f"{statistics.median(r['reopen'][0] for r in runs):.1f}", "-", "-", "none: for the record", True)

    def table(self):
        head = ("figure", "loopwall", "mpv", "ratio", "target", "met")
        widths = [max(len(str(r[i])) for r in [head, *self.rows]) for i in range(len(head))]
        lines = [" | ".join(str(c).ljust(w) for c, w in zip(head, widths)),
                 "-+-".join("-" * w for w in widths)]
        lines += [" | ".join(str(c).ljust(w) for c, w in zip(r, widths)) for r in self.rows]
        return "\n".join(lines)

    def markdown(self):
        head = ("figure", "loopwall", "mpv", "ratio", "target", "met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(str(c) for c in r) + " |" for r in self.rows]
        return "\n".join(lines)


class WaylandBench(Bench):
    """The same figures natively on a headless sway (pixman, the software renderer), against
    mpv --vo=wlshm; CPU counts the client and the compositor, which composites every frame."""

    def __init__(self, build, media, quick, sway_pid, size):
        super().__init__(build, media, quick, size)
        self.sway_pid = sway_pid
        self.env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        # Every frame the compositor shows, through its screencopy.
        self.pixels = os.path.join(build, "bench", "bench_wayland_pixels")

    def row(self, figure, *rest):
        super().row(f"Wayland: {figure}", *rest)

    def ours(self, args):
        return Process(args, env=self.env)

    def whole_screen(self):
        """mpv's geometry for a picture that covers the screen: a fullscreen window (mpv() below)."""
        return f"{self.screen[0]}x{self.screen[1]}"

    def mpv(self, files, geometry, extra=()):
        common = [a for a in MPV_COMMON if not a.startswith("--vo=")]
        # A desktop-covering picture is a fullscreen window; a panel's one a window of its size.
        fullscreen = geometry == self.whole_screen()
        place = ["--fullscreen"] if fullscreen else [f"--geometry={geometry}"]
        return Process(["mpv", *common, "--vo=wlshm", *place, *extra, *files], env=self.env)

    def cpu_pair(self, window_mode, settle, seconds, composited=False, gl=False):
        args = [self.bench, "play"] + (["--window"] if window_mode else []) + [self.media["clip720"]]
        ours = Process(args, env={**self.env, "LOOPWALL_GL": "1"}) if gl else self.ours(args)
        size = ours.wait_for("panel")
        time.sleep(settle)
        sway0 = proc_cpu(self.sway_pid)
        cpu, wake, span = measure_window(ours.pid, seconds)
        sway = (proc_cpu(self.sway_pid) - sway0) / span
        ours.stop()
        w, h = self.screen
        geometry = size if window_mode else f"{w}x{h}+0+0" if composited else self.whole_screen()
        theirs = self.mpv([self.media["clip720"]], geometry, ["--vo=gpu", "--gpu-context=wayland"] if gl else [])
        time.sleep(settle + 0.3)
        tsway0 = proc_cpu(self.sway_pid)
        tcpu, twake, tspan = measure_window(theirs.pid, seconds)
        tsway = (proc_cpu(self.sway_pid) - tsway0) / tspan
        theirs.stop()
        return cpu / span, tcpu / tspan, sway, tsway, wake / span, twake / tspan

    def cpu_and_memory(self):
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 7
        # sway hands a fullscreen window's buffer to the output as it is, and composites everything
        # else, layers included: the second wallpaper row compares with mpv composited the same way.
        for mode, composited, name in ((False, False, "wallpaper mode"),
                                       (False, True, "wallpaper mode, against mpv in a window of the output's size"),
                                       (True, False, "window mode (Panel3)")):
            results = [self.cpu_pair(mode, 1.2, seconds, composited) for _ in range(pairs)]
            ours = statistics.median(r[0] + r[2] for r in results)
            theirs = statistics.median(r[1] + r[3] for r in results)
            ratio = statistics.median((r[0] + r[2]) / (r[1] + r[3]) for r in results)
            client = statistics.median(r[0] for r in results)
            tclient = statistics.median(r[1] for r in results)
            self.row(f"CPU while playing, {name}, client + compositor (CPU-s/s)",
                     f"{ours:.3f} ({client:.3f} + {ours - client:.3f})",
                     f"{theirs:.3f} ({tclient:.3f} + {theirs - tclient:.3f})", f"{ratio:.2f}", "ratio <= 1.00",
                     ratio <= 1.0)

    def cpu_gl(self):
        """Drawn with OpenGL on EGL (LOOPWALL_GL=1) against mpv --vo=gpu --gpu-context=wayland, on
        the desktop and in Panel3 (there our frames are read back into the widget's image). Without
        a GPU Mesa's llvmpipe draws both: a software GL's figures, and the reason the program draws
        software frames here unless forced."""
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 7
        for mode, name in ((False, "wallpaper mode"), (True, "window mode (Panel3)")):
            results = [self.cpu_pair(mode, 1.2, seconds, gl=True) for _ in range(pairs)]
            ours = statistics.median(r[0] + r[2] for r in results)
            theirs = statistics.median(r[1] + r[3] for r in results)
            ratio = statistics.median((r[0] + r[2]) / (r[1] + r[3]) for r in results)
            client = statistics.median(r[0] for r in results)
            tclient = statistics.median(r[1] for r in results)
            self.row(f"CPU while playing, {name}, OpenGL on EGL forced, software GL (llvmpipe), "
                     "against mpv --vo=gpu, client + compositor (CPU-s/s)",
                     f"{ours:.3f} ({client:.3f} + {ours - client:.3f})",
                     f"{theirs:.3f} ({tclient:.3f} + {theirs - tclient:.3f})", f"{ratio:.2f}",
                     "none: not chosen without a GPU", True)

    def idle(self):
        seconds = 5 if self.quick else 10
        ours = self.ours([self.bench, "idle"])
        ours.wait_for("window")
        time.sleep(1.0)
        sway0 = proc_cpu(self.sway_pid)
        cpu, wake, own = measure_idle(ours.pid, seconds)
        sway = proc_cpu(self.sway_pid) - sway0
        ours.stop()
        theirs = self.mpv([], "371x208", ["--idle=yes", "--force-window=yes"])
        time.sleep(2.0)
        tsway0 = proc_cpu(self.sway_pid)
        tcpu, twake, _ = measure_idle(theirs.pid, seconds)
        tsway = proc_cpu(self.sway_pid) - tsway0
        theirs.stop()
        self.row(f"idle {seconds:g} s, nothing opened (CPU-s client + compositor; wakeups, of them outside libmpv)",
                 f"{cpu:.2f} + {sway:.2f}; {wake}, {own}", f"{tcpu:.2f} + {tsway:.2f}; {twake}", "-",
                 "0.00 s; 0 of ours", cpu < 0.005 and own == 0)

    def cover_window(self, command):
        """A window of its own that sway has been told command for (once it knows the window)."""
        cover = Process([self.minimal], env={**self.env, "QT_QPA_PLATFORM": "wayland"})
        for _ in range(100):
            if subprocess.run(["swaymsg", f"[pid={cover.pid}] {command}"], env=self.env,
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.05)
        return cover

    def cover(self):
        """A window of its own, fullscreen above everything; returns it to be stopped."""
        cover = self.cover_window("fullscreen enable")
        time.sleep(0.5)
        return cover

    def hidden(self):
        """CPU of client and compositor with the picture seen and under a fullscreen window, and the
        time from uncovering to the right frame, against mpv --vo=wlshm under the same window. mpv
        gets a window of the output's size: a fullscreen one would leave fullscreen to the cover.
        What sway spends on the cover alone, measured in each round, is not the picture's."""
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 6
        w, h = self.screen
        folder = os.path.dirname(self.media["clip720"])
        for key, name in (("video1080", "1080p30 without sound"), ("video4k", "4K 30 fps without sound"),
                          ("sound1080", "1080p30 with sound")):
            self.media.setdefault(key, make_counting_clip(folder, key))
            results = []
            for _ in range(pairs):
                figures = []
                for covered in (False, True):
                    for start in (lambda: self.ours([self.bench, "play", self.media[key]]),
                                  lambda: self.mpv([self.media[key]], f"{w}x{h}+0+0", ["--loop-file=inf"])):
                        player = start()
                        time.sleep(1.0)
                        cover = self.cover() if covered else None
                        time.sleep(0.5)
                        sway0 = proc_cpu(self.sway_pid)
                        cpu, _, span = measure_window(player.pid, seconds)
                        sway = (proc_cpu(self.sway_pid) - sway0) / span
                        player.stop()
                        if cover:
                            cover.stop()
                        figures.append((cpu / span, sway))
                cover = self.cover()
                sway0, started = proc_cpu(self.sway_pid), time.monotonic()
                time.sleep(seconds)
                figures.append((0.0, (proc_cpu(self.sway_pid) - sway0) / (time.monotonic() - started)))
                cover.stop()
                results.append(figures)
            seen, seen_mpv, hid, hid_mpv, alone = (
                (statistics.median(r[i][0] for r in results), statistics.median(r[i][1] for r in results))
                for i in range(5))
            share = (hid[0] + max(0.0, hid[1] - alone[1])) / sum(seen) if sum(seen) else 0
            sound = None
            if key == "sound1080":
                sound = self.sound_alone(key, f"{w}x{h}", seconds)
                self.notes.append(f"Wayland, {name}: its sound alone (mpv --vid=no) costs {sound:.3f} CPU-s/s")
            self.row(f"CPU under a fullscreen window, {name}, client + compositor (CPU-s/s; uncovered "
                     f"{seen[0]:.3f} + {seen[1]:.3f} / mpv {seen_mpv[0]:.3f} + {seen_mpv[1]:.3f}; "
                     f"sway for the cover alone {alone[1]:.3f})",
                     f"{sum(hid):.3f} ({hid[0]:.3f} + {hid[1]:.3f})",
                     f"{sum(hid_mpv):.3f} ({hid_mpv[0]:.3f} + {hid_mpv[1]:.3f})",
                     f"{share:.2f} of uncovered, the cover's own left out",
                     "<= 0.05 of uncovered" if sound is None else "<= its sound alone + 0.05 of uncovered",
                     share <= 0.05 if sound is None
                     else hid[0] + max(0.0, hid[1] - alone[1]) <= sound + 0.05 * sum(seen))
            self.uncover_rows(key, name, pairs)

    def tiled_cover(self, count):
        """count windows of their own, tiled side by side over the whole output (the test sway floats
        every window until told); returns them to be stopped."""
        covers = [self.cover_window("floating disable") for _ in range(count)]
        time.sleep(0.5)
        return covers

    def covers(self):
        """CPU of client and compositor with the picture under windows that cover the whole output, as
        a share of what it costs seen: a fullscreen window (sway stops asking for the picture's
        frames), one window tiled over the output, two tiled side by side (sway goes on asking; its
        tree tells). Sway has no maximized state: its tiles are what covers an output there. What
        sway spends on the cover alone, measured in each round, is not the picture's."""
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 6
        folder = os.path.dirname(self.media["clip720"])
        self.media.setdefault("video1080", make_counting_clip(folder, "video1080"))
        kinds = (("a fullscreen window", lambda: [self.cover()]), ("a window tiled over it", lambda: self.tiled_cover(1)),
                 ("two windows tiled side by side", lambda: self.tiled_cover(2)))
        for name, make in kinds:
            seen, hid, alone, share = self.covered_share(make, pairs, seconds)
            self.row(f"CPU under {name}, 1080p30 without sound, client + compositor (CPU-s/s; uncovered "
                     f"{seen[0]:.3f} + {seen[1]:.3f}; sway for the cover alone {alone[1]:.3f})",
                     f"{sum(hid):.3f} ({hid[0]:.3f} + {hid[1]:.3f})", "-",
                     f"{share:.2f} of uncovered, the cover's own left out", "<= 0.05 of uncovered", share <= 0.05)

    def covered_share(self, make, pairs, seconds):
        """The 1080p clip's (client, compositor) CPU seen and under the windows make() returns, and
        the compositor's for those windows alone: medians of pairs rounds; and the share of the seen
        cost that the covered picture keeps, the cover's own left out."""
        results = []
        for _ in range(pairs):
            figures = []
            for covered in (False, True):
                player = self.ours([self.bench, "play", self.media["video1080"]])
                time.sleep(1.0)
                covers = make() if covered else []
                time.sleep(0.5)
                sway0 = proc_cpu(self.sway_pid)
                cpu, _, span = measure_window(player.pid, seconds)
                figures.append((cpu / span, (proc_cpu(self.sway_pid) - sway0) / span))
                player.stop()
                for cover in covers:
                    cover.stop()
            covers = make()
            sway0, started = proc_cpu(self.sway_pid), time.monotonic()
            time.sleep(seconds)
            figures.append((0.0, (proc_cpu(self.sway_pid) - sway0) / (time.monotonic() - started)))
            for cover in covers:
                cover.stop()
            results.append(figures)
        seen, hid, alone = ((statistics.median(r[i][0] for r in results),
                             statistics.median(r[i][1] for r in results)) for i in range(3))
        share = (hid[0] + max(0.0, hid[1] - alone[1])) / sum(seen) if sum(seen) else 0
        return seen, hid, alone, share

    def monitors(self):
        """Two 1920 x 1080 outputs on a sway of their own: the picture on both (one decoder, one draw
        by mpv, a copy for each output) against the primary output alone, and against two mpv
        processes, one full screen on each output; client(s) + compositor, and peak RSS."""
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 7
        folder = tempfile.mkdtemp(prefix="loopwall-outputs-")
        sway, env = start_sway_with_outputs(folder, [(1920, 1080), (1920, 1080)])
        media = os.path.dirname(self.media["clip720"])
        try:
            for key, name, target in (("video1080", "1080p", 1.0), ("video4k", "4K", 0.8)):
                self.media.setdefault(key, make_counting_clip(media, key))
                clip = self.media[key]

                def ours(extra):
                    p = Process([self.bench, "play", *extra, clip], env=env)
                    p.wait_for("playing")
                    time.sleep(2.0)
                    s0 = proc_cpu(sway.pid)
                    cpu, _, span = measure_window(p.pid, seconds)
                    s = (proc_cpu(sway.pid) - s0) / span
                    hwm = proc_status_kb(p.pid, "VmHWM")
                    p.stop()
                    return cpu / span + s, hwm

                def theirs():
                    common = [a for a in MPV_COMMON if not a.startswith("--vo=")]
                    players = []
                    for output in ("HEADLESS-1", "HEADLESS-2"):
                        p = Process(["mpv", *common, "--vo=wlshm", "--fullscreen", f"--fs-screen-name={output}",
                                     f"--screen-name={output}", "--loop-file=inf", clip], env=env)
                        players.append(p)
                        time.sleep(1.0)
                        subprocess.run(["swaymsg", f"[pid={p.pid}] move container to output {output}, "
                                        "fullscreen enable"], env=env, capture_output=True)
                    time.sleep(2.0)
                    s0 = proc_cpu(sway.pid)
                    c0 = [proc_cpu(p.pid) for p in players]
                    t0 = time.monotonic()
                    time.sleep(seconds)
                    span = time.monotonic() - t0
                    cpu = sum(proc_cpu(p.pid) - c for p, c in zip(players, c0)) / span
                    s = (proc_cpu(sway.pid) - s0) / span
                    for p in players:
                        p.stop()
                    return cpu + s

                results = [(ours([]), ours(["--primary-only"]), theirs()) for _ in range(pairs)]
                both = statistics.median(r[0][0] for r in results)
                one = statistics.median(r[1][0] for r in results)
                two_mpv = statistics.median(r[2] for r in results)
                self.row(f"CPU, {name} on two 1920x1080 outputs against the primary one alone, client + "
                         "compositor (CPU-s/s)", f"{both:.3f}", f"{one:.3f}",
                         f"{statistics.median(r[0][0] / r[1][0] for r in results):.2f}", "none: what a second "
                         "output costs", True)
                ratio = statistics.median(r[0][0] / r[2] for r in results)
                self.row(f"CPU, {name} on two 1920x1080 outputs against two mpv --vo=wlshm full screen, one on "
                         "each, clients + compositor (CPU-s/s)", f"{both:.3f}", f"{two_mpv:.3f}", f"{ratio:.2f}",
                         f"ratio <= {target:.1f}", ratio <= target)
                hwm_ratio = statistics.median(r[0][1] / r[1][1] for r in results)
                self.row(f"memory: peak RSS, {name} on two outputs against the primary one alone (MiB)",
                         f"{statistics.median(r[0][1] for r in results) / 1024:.1f}",
                         f"{statistics.median(r[1][1] for r in results) / 1024:.1f}", f"{hwm_ratio:.2f}",
                         "ratio <= 1.10", hwm_ratio <= 1.10)
        finally:
            sway.terminate()
            sway.wait()
            shutil.rmtree(folder, ignore_errors=True)

    def startup(self):
        """From the start of the process to its window's first appearance in sway's tree."""
        pairs = 5 if self.quick else 31
        results = []
        for _ in range(pairs):
            results.append((self.time_to_window([self.loopwall]), self.time_to_window([self.minimal])))
        ours = statistics.median(r[0] for r in results)
        theirs = statistics.median(r[1] for r in results)
        ratio = statistics.median(r[0] / r[1] for r in results)
        self.row("start-up to main window mapped (ms; reference: minimal Qt window)", f"{ours:.1f}",
                 f"{theirs:.1f}", f"{ratio:.2f}", "ratio <= 1.2", ratio <= 1.2)

    def time_to_window(self, argv):
        watch = subprocess.Popen(["swaymsg", "-t", "subscribe", "-m", '["window"]'], stdout=subprocess.PIPE,
                                 text=True, env=self.env)
        time.sleep(0.2)
        started = time.monotonic()
        proc = Process(argv, env={**self.env, "QT_QPA_PLATFORM": "wayland"})
        mapped = None
        for line in watch.stdout:
            event = json.loads(line)
            if event.get("change") == "new" and event.get("container", {}).get("pid") == proc.pid:
                mapped = (time.monotonic() - started) * 1000
                break
        watch.kill()
        watch.wait()
        proc.stop()
        if mapped is None:
            raise RuntimeError(f"{argv[0]} mapped no window")
        return mapped


class KWinBench(WaylandBench):
    """Covered CPU on a headless KWin (its virtual backend, QPainter compositing) under a fullscreen
    and a maximized window of their own: with the frame callbacks alone to tell (no desktop entry
    names the program, so KWin keeps its window management from it), and with KWin's window
    management (an entry in KWin's applications folder names it)."""

    def __init__(self, build, media, quick, kwin_pid, size, applications):
        super().__init__(build, media, quick, kwin_pid, size)  # the compositor's CPU is KWin's
        self.applications = applications
        self.coverer = os.path.join(build, "bench", "bench_cover_window")

    def row(self, figure, *rest):
        Bench.row(self, f"KWin: {figure}", *rest)

    def grant(self, granted):
        entry = os.path.join(self.applications, "loopwall-bench.desktop")
        if granted:
            # Renamed into place: KService looks again only where a folder has changed.
            with open(entry + ".new", "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=loopwall bench\nExec={self.bench} play %F\n"
                        "X-KDE-Wayland-Interfaces=org_kde_plasma_window_management\n")
            os.replace(entry + ".new", entry)
        elif os.path.exists(entry):
            os.remove(entry)
        time.sleep(2.0)  # KService reads the entries again at most every 1.5 s

    def cover_window(self, how):
        cover = Process([self.coverer, f"--{how}"], env={**self.env, "QT_QPA_PLATFORM": "wayland"})
        time.sleep(1.0)
        return cover

    def covers(self):
        """Client + compositor with the picture seen and covered, as a share of what it costs seen;
        what KWin spends on the cover alone, measured in each round, is not the picture's."""
        pairs = 2 if self.quick else 3
        seconds = 4 if self.quick else 6
        folder = os.path.dirname(self.media["clip720"])
        self.media.setdefault("video1080", make_counting_clip(folder, "video1080"))
        for how in ("fullscreen", "maximized"):
            for granted, told in ((False, "frame callbacks alone"), (True, "KWin's window management")):
                self.grant(granted)
                seen, hid, alone, share = self.covered_share(lambda: [self.cover_window(how)], pairs, seconds)
                self.row(f"CPU under a {how} window, 1080p30 without sound, {told}, client + compositor "
                         f"(CPU-s/s; uncovered {seen[0]:.3f} + {seen[1]:.3f}; KWin for the cover alone "
                         f"{alone[1]:.3f})",
                         f"{sum(hid):.3f} ({hid[0]:.3f} + {hid[1]:.3f})", "-",
                         f"{share:.2f} of uncovered, the cover's own left out",
                         "<= 0.05 of uncovered" if granted else "none: before", share <= 0.05 or not granted)
        self.grant(False)


def start_sway_with_outputs(folder, sizes):
    """A headless sway of our own whose outputs lie side by side at these sizes, as scripts/common.sh
    starts one (in a user namespace: sway refuses to run as root); (process, environment)."""
    run = os.path.join(folder, "run")
    os.makedirs(run, mode=0o700, exist_ok=True)
    config = os.path.join(folder, "config")
    with open(config, "w") as f:
        f.write("xwayland disable\ndefault_border none\ndefault_floating_border none\n")
        x = 0
        for i, (w, h) in enumerate(sizes, 1):
            f.write(f"output HEADLESS-{i} resolution {w}x{h} position {x} 0 bg #204080 solid_color\n")
            x += w
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK")}
    env.update({"XDG_RUNTIME_DIR": run, "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                "WLR_RENDERER": "pixman"})
    sway = subprocess.Popen(["unshare", "--user", "--map-user=1000", "--map-group=1000", "sway", "-c", config],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + 15
    while time.monotonic() < end:
        sockets = os.listdir(run)
        display = next((s for s in sockets if s.startswith("wayland-") and not s.endswith(".lock")), None)
        ipc = next((s for s in sockets if s.startswith("sway-ipc.")), None)
        if display and ipc:
            env = {**env, "WAYLAND_DISPLAY": os.path.join(run, display), "SWAYSOCK": os.path.join(run, ipc)}
            for _ in range(1, len(sizes)):
                subprocess.run(["swaymsg", "create_output"], env=env, capture_output=True)
            for i, (w, h) in enumerate(sizes, 1):
                subprocess.run(["swaymsg", f"output HEADLESS-{i} resolution {w}x{h} position "
                                f"{sum(s[0] for s in sizes[:i - 1])} 0 bg #204080 solid_color"],
                               env=env, capture_output=True)
            time.sleep(1.0)
            return sway, env
        time.sleep(0.05)
    sway.kill()
    raise RuntimeError("the headless sway with several outputs did not start")
class GnomeBench(Bench):
    """The hand-over through Xwayland on a headless GNOME Shell, read through the shell's
    screenshot call; mpv plays through Xwayland too."""

    def __init__(self, build, media, quick, env_file):
        env = dict(os.environ)
        with open(env_file) as f:
            env.update(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        env["QT_QPA_PLATFORM"] = "xcb"  # the X11 client, not a Wayland one of the session's socket
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        size = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True, env=env).stdout
        m = re.search(r"dimensions:\s+(\d+)x(\d+)", size)
        super().__init__(build, media, quick, (int(m.group(1)), int(m.group(2))))
        self.gnome_pixels = os.path.join(build, "bench", "bench_gnome_pixels")

    def row(self, figure, *rest):
        super().row(f"GNOME Shell (Xwayland): {figure}", *rest)

    def ours(self, args):
        return Process(args, env=self.env)

    def mpv(self, files, geometry, extra=()):
        return Process(["mpv", *MPV_COMMON, f"--geometry={geometry}", *extra, *files], env=self.env)

    def handover_point(self):
        """Far from the main window, which the shell puts near the top-left corner."""
        w, h = self.screen
        return (w * 7 // 8, h * 7 // 8)

    def watcher(self, seconds, point):
        return [self.gnome_pixels, self.env["DBUS_SESSION_BUS_ADDRESS"], str(seconds), f"{point[0]},{point[1]}"]
class MonitorsBench:
    """CPU and memory with the picture on two RandR monitors of one Xvfb screen (a 1280x800 primary
    beside a 1024x768 one) against one monitor, and against two mpv processes, one covering each
    monitor (what a user runs otherwise). The X server's own CPU counts for both: there the other
    monitor's picture is scaled."""

    LEFT = ("LEFT", "1280/339x800/212+0+0", "screen")
    RIGHT = ("RIGHT", "1024/271x768/203+1280+0", "none")

    def __init__(self, bench):
        self.bench = bench

    def server(self):
        # A number no lock and no socket claims: a socket left by another server (of another
        # user, say) would take the connection.
        for number in range(60, 200):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            started = self.start_server(number)
            if started:
                return started
        raise RuntimeError("Xvfb did not come up")

    def start_server(self, number):
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "2304x800x24", "-noreset", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = {**os.environ, "DISPLAY": f":{number}"}
        for _ in range(100):
            if xvfb.poll() is not None:
                return None
            if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            xvfb.kill()
            xvfb.wait()
            return None
        for monitor in (self.LEFT, self.RIGHT):
            subprocess.run(["xrandr", "--setmonitor", *monitor], env=env, check=True, stdout=subprocess.DEVNULL)
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        return xvfb, wm, env

    def measure(self, players, xvfb, settle, seconds):
        time.sleep(settle)
        pids = [p.pid for p in players] + [xvfb.pid]
        cpu0, t0 = sum(proc_cpu(pid) for pid in pids), time.monotonic()
        time.sleep(seconds)
        cpu1, t1 = sum(proc_cpu(pid) for pid in pids), time.monotonic()
        hwm = sum(proc_status_kb(p.pid, "VmHWM") for p in players)
        for p in players:
            p.stop()
        return (cpu1 - cpu0) / (t1 - t0), hwm

    def run(self):
        pairs = 2 if self.bench.quick else 3
        seconds = 4 if self.bench.quick else 7
        with tempfile.TemporaryDirectory(prefix="loopwall-monitors-") as folder:
            for name, size in (("1080p", "1920x1080"), ("4K", "3840x2160")):
                clip = os.path.join(folder, f"{name}.mp4")
                subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                f"testsrc2=size={size}:rate=30", "-t", "10", "-c:v", "libx264", "-preset",
                                "veryfast", "-pix_fmt", "yuv420p", clip], check=True)
                self.rows(name, clip, pairs, seconds)

    def rows(self, name, clip, pairs, seconds):
        xvfb, wm, env = self.server()
        try:
            two, one, theirs = [], [], []
            for _ in range(pairs):
                two.append(self.measure([Process([self.bench.loopwall, clip], env=env)], xvfb, 2.0, seconds))
                mpvs = [Process(["mpv", *MPV_COMMON, "--keepaspect=yes", "--panscan=1.0", "--loop=inf",
                                 f"--geometry={g}", clip], env=env) for g in ("1280x800+0+0", "1024x768+1280+0")]
                theirs.append(self.measure(mpvs, xvfb, 2.0, seconds))
                subprocess.run(["xrandr", "--delmonitor", "RIGHT"], env=env, check=True, stdout=subprocess.DEVNULL)
                one.append(self.measure([Process([self.bench.loopwall, clip], env=env)], xvfb, 2.0, seconds))
                subprocess.run(["xrandr", "--setmonitor", *self.RIGHT], env=env, check=True,
                               stdout=subprocess.DEVNULL)
        finally:
            wm.terminate()
            xvfb.terminate()
            wm.wait()
            xvfb.wait()
        ours = statistics.median(r[0] for r in two)
        mpv = statistics.median(r[0] for r in theirs)
        single = statistics.median(r[0] for r in one)
        ratio = statistics.median(a[0] / b[0] for a, b in zip(two, theirs))
        target = 0.8 if name == "4K" else 1.0
        self.bench.row(f"CPU with two monitors, {name}, player + X server (CPU-s/s; one monitor {single:.3f}; "
                       "against two mpv, one on each)", f"{ours:.3f}", f"{mpv:.3f}", f"{ratio:.2f}",
                       f"ratio <= {target:.1f}", ratio <= target)
        hwm_two = statistics.median(r[1] for r in two) / 1024
        hwm_one = statistics.median(r[1] for r in one) / 1024
        self.bench.row(f"memory: peak RSS with two monitors against one, {name} (MiB)", f"{hwm_two:.1f}",
                       f"{hwm_one:.1f}", f"{hwm_two / hwm_one:.2f}", "ratio <= 1.1", hwm_two <= hwm_one * 1.1)


def screen_size():
    out = subprocess.run(["xdpyinfo"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", out)
    return int(m.group(1)), int(m.group(2))


def machine():
    cpu = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--markdown", help="also write the table here, with the machine and date")
    parser.add_argument("--only", help="comma-separated: cpu,idle,handover,composited,wrap,memory,first,startup,longrun,"
                        "playlist,hidden,covers,openlatency,window,monitors (gl, covers: Wayland only; composited, "
                        "openlatency, window: X11 only)")
    parser.add_argument("--wayland", metavar="SWAY_PID:WIDTHxHEIGHT",
                        help="the Wayland rows, on the headless sway of that process (WAYLAND_DISPLAY, SWAYSOCK)")
    parser.add_argument("--kwin", metavar="KWIN_PID:WIDTHxHEIGHT:APPLICATIONS",
                        help="the KWin rows (covers only), on the headless KWin of that process (WAYLAND_DISPLAY), "
                        "whose desktop entries the folder APPLICATIONS holds")
    parser.add_argument("--gnome", metavar="ENV_FILE",
                        help="the GNOME Shell rows, through Xwayland on the headless shell whose client variables "
                        "the file holds (KEY=VALUE lines)")
    args = parser.parse_args()
    if not args.wayland and not args.kwin and not args.gnome and not os.environ.get("DISPLAY"):
        sys.exit("run.py needs DISPLAY")
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="loopwall-bench-") as folder:
        if args.gnome:
            bench = GnomeBench(os.path.abspath(args.build), make_media(folder), args.quick, args.gnome)
            order = {"handover": bench.handover}
        elif args.kwin:
            pid, size, applications = args.kwin.split(":", 2)
            bench = KWinBench(os.path.abspath(args.build), make_media(folder), args.quick, int(pid),
                              tuple(int(v) for v in size.split("x")), applications)
            order = {"covers": bench.covers}
        elif args.wayland:
            pid, size = args.wayland.split(":")
            bench = WaylandBench(os.path.abspath(args.build), make_media(folder), args.quick, int(pid),
                                 tuple(int(v) for v in size.split("x")))
            order = {"cpu": bench.cpu_and_memory, "gl": bench.cpu_gl, "idle": bench.idle, "handover": bench.handover,
                     "wrap": bench.wrap, "memory": bench.memory, "first": bench.first_picture, "startup": bench.startup,
                     "hidden": bench.hidden, "covers": bench.covers, "monitors": bench.monitors}
        else:
            bench = Bench(os.path.abspath(args.build), make_media(folder), args.quick)
            order = {"cpu": bench.cpu_and_memory, "idle": bench.idle, "handover": bench.handover,
                     "composited": bench.handover_composited, "wrap": bench.wrap,
                     "memory": bench.memory, "first": bench.first_picture,
                     "startup": bench.startup, "longrun": bench.long_run, "playlist": bench.playlist,
                     "hidden": bench.hidden, "openlatency": bench.open_latency, "window": bench.window_mode,
                     "monitors": MonitorsBench(bench).run}
        chosen = [c for c in args.only.split(",") if c in order] if args.only else list(order)
        for name in chosen:
            print(f"{name} ...", flush=True)
            order[name]()
    elapsed = time.monotonic() - started
    server = ("headless GNOME Shell, Xwayland" if args.gnome else "headless KWin, virtual, QPainter" if args.kwin
              else "headless sway, pixman" if args.wayland else "Xvfb")
    header = (f"{datetime.date.today().isoformat()}, {machine()}, screen {bench.screen[0]}x{bench.screen[1]} "
              f"({server}), {elapsed:.0f} s")
    print()
    print(header)
    print(bench.table())
    for note in bench.notes:
        print(f"  {note}")
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(f"{header}\n\n{bench.markdown()}\n\n")
            f.writelines(f"- {note}\n" for note in bench.notes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
