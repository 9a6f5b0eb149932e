#!/usr/bin/env python3
"""From the operator's log-in to the viewer's first painted picture, on loopback.

Runs the real Lanmara and Veskor on a private Xvfb screen against service-sim
and agent-sim (direct mode), types the log-in into the log-in window, lets the
main server ask for a session as soon as the log-in is done, and times each
step by the moment its line reaches the programs' log (read as it grows) or,
for the picture, the moment the agent's picture is on the screen. Prints each
step's time and share of the whole, the whole against the 1.5 s goal, and the
launcher's idle CPU and memory with the log-in window shown.

    bench/launcher/login_to_picture.py [--bin build/bin] [--runs 3]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stage import cpu_ticks, end_all, free_ports, resident_kb, stage_programs, start_xvfb, xdotool  # noqa: E402

GOAL_SECONDS = 1.5
STEPS = [
    ("gateway answered", "Viewer Launcher : IP = "),
    ("main server connected", "Viewer Launcher : 서버 연결 성공"),
    ("log-in accepted", "service: main 664 CMD=RequestSeed"),
    ("viewer started", "Remote Viewer : "),
    ("RFB hand-shake done", "Remote Viewer : Log : Send Message3"),
    ("first picture painted", "screen: picture"),
]


class Timeline:
    """Lines from the programs with the time each was first seen."""

    def __init__(self):
        self.lock = threading.Lock()
        self.lines = []

    def add(self, line):
        with self.lock:
            self.lines.append((time.monotonic(), line))

    def first(self, text, after):
        with self.lock:
            for stamp, line in self.lines:
                if stamp >= after and text in line:
                    return stamp
        return None

    def wait(self, text, after, limit=20):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            stamp = self.first(text, after)
            if stamp is not None:
                return stamp
            time.sleep(0.002)
        raise RuntimeError("never seen: " + text)


def follow_file(path, timeline, stop):
    while not os.path.exists(path) and not stop.is_set():
        time.sleep(0.002)
    with open(path, "r", errors="replace") as log:
        while not stop.is_set():
            line = log.readline()
            if line:
                timeline.add(line.rstrip("\n"))
            else:
                time.sleep(0.001)


def follow_pipe(pipe, prefix, timeline):
    for line in iter(pipe.readline, ""):
        timeline.add(prefix + line.rstrip("\n"))


def centre_is_lit(display):
    """Whether the middle of the screen shows something other than the black root window."""
    dump = subprocess.run(["xwd", "-root", "-silent", "-display", display], capture_output=True).stdout
    fields = struct.unpack(">25I", dump[:100])
    header, width, height, bits, line = fields[0], fields[4], fields[5], fields[11], fields[12]
    step = bits // 8
    start = header + fields[19] * 12 + (height // 2) * line + (width // 2) * step
    return any(dump[start:start + 3])


def one_run(binary, work):
    programs, ports, env = stage_programs(binary, work, ("Lanmara", "Veskor"))
    gateway, main, agent = ports["gateway"], ports["main"], ports["agent"]
    log = os.path.join(work, "programs.log")
    env["RUROVAZ_LOG_FILE"] = log
    timeline = Timeline()
    stop = threading.Event()
    processes = []
    try:
        display = start_xvfb(processes)
        env["DISPLAY"] = display
        service = subprocess.Popen([os.path.join(binary, "service-sim"), "--gateway-port", str(gateway), "--main-port",
                                    str(main), "--relay-port", str(free_ports(1)[0]), "--agent-ip", "127.0.0.1",
                                    "--outer-ip", "127.0.0.1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, env=env)
        processes.append(service)
        threading.Thread(target=follow_pipe, args=(service.stdout, "service: ", timeline), daemon=True).start()
        timeline.wait("service: ready", 0)
        agent_sim = subprocess.Popen([os.path.join(binary, "agent-sim"), "--listen", str(agent), "--size", "1024x640"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        processes.append(agent_sim)
        threading.Thread(target=follow_file, args=(log, timeline, stop), daemon=True).start()
        launcher = subprocess.Popen([os.path.join(programs, "Lanmara")], stderr=subprocess.DEVNULL, env=env)
        processes.append(launcher)
        window = ""
        for _ in range(200):
            window = xdotool(display, "search", "--onlyvisible", "--name", "^Veskor$").split("\n")[0]
            if window:
                break
            time.sleep(0.05)
        time.sleep(1)  # settled: the idle figures are taken with the window shown
        idle = idle_figures(launcher.pid)
        geometry = dict(line.split("=") for line in xdotool(display, "getwindowgeometry", "--shell",
                                                            window).split())
        x, y = int(geometry["X"]), int(geometry["Y"])
        xdotool(display, "windowfocus", "--sync", window)
        xdotool(display, "mousemove", str(x + 110), str(y + 138), "click", "1")
        xdotool(display, "type", "--delay", "20", "bench")
        xdotool(display, "mousemove", str(x + 110), str(y + 167), "click", "1")
        xdotool(display, "type", "--delay", "20", "secret")
        start = time.monotonic()
        xdotool(display, "key", "Return")
        timeline.wait("service: main 664 CMD=RequestSeed", start)
        service.stdin.write("send ExecViewer\n")
        service.stdin.flush()
        timeline.wait("Remote Viewer : Log : Send Message3", start)
        end = time.monotonic() + 20
        while not centre_is_lit(display):
            if time.monotonic() > end:
                raise RuntimeError("the picture never appeared")
        timeline.add("screen: picture")
        return [timeline.first(text, start) - start for _, text in STEPS], idle
    finally:
        stop.set()
        end_all(processes)
        # The viewer was started by the launcher: end it by its pid, if it is still there.
        for pid in subprocess.run(["pgrep", "-x", "Veskor"], capture_output=True, text=True).stdout.split():
            try:
                if os.readlink("/proc/%s/exe" % pid) == os.path.join(programs, "Veskor"):
                    os.kill(int(pid), 15)
            except OSError:
                pass  # not ours, or already gone


def idle_figures(pid, seconds=3):
    """CPU share of one core and resident memory of an idle process."""
    before, started = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    used = (cpu_ticks(pid) - before) / os.sysconf("SC_CLK_TCK")
    return used / (time.monotonic() - started) * 100, resident_kb(pid) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    binary = os.path.abspath(options.bin)
    results = []
    for run in range(options.runs):
        with tempfile.TemporaryDirectory() as work:
            try:
                times, idle = one_run(binary, work)
            except RuntimeError:
                print(open(os.path.join(work, "programs.log"), errors="replace").read()[-3000:], file=sys.stderr)
                raise
            results.append((times, idle))
            print("run %d: %.3f s from the log-in to the first picture" % (run + 1, times[-1]))
    best = min(results, key=lambda r: r[0][-1])
    times, (cpu, rss) = best
    print("\nfastest run, step by step (time since the log-in, step time, share of the whole):")
    previous = 0.0
    for (name, _), stamp in zip(STEPS, times):
        print("  %-24s %7.3f s  %7.3f s  %5.1f %%" % (name, stamp, stamp - previous, (stamp - previous) / times[-1] * 100))
        previous = stamp
    print("whole: %.3f s (goal %.1f s: %s)" % (times[-1], GOAL_SECONDS, "met" if times[-1] < GOAL_SECONDS else "missed"))
    print("launcher idle with the log-in window shown: %.2f %% of one core (goal < 1 %%), %.1f MB resident (goal < 40 MB)"
          % (cpu, rss))


if __name__ == "__main__":
    sys.exit(main())
