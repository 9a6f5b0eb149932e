#!/usr/bin/env python3
"""The launcher idle with its log-in window shown: CPU and memory, and where the memory goes.

Starts the real Lanmara on a private Xvfb screen (nothing else is needed until
the operator logs in), waits until the log-in window is shown and has settled,
then reads /proc/PID/stat over a window of seconds for the CPU share of one
core and /proc/PID/status for the resident memory, and prints the largest
resident parts by mapping from /proc/PID/smaps. Each figure is printed against
its goal (< 1 % of one core, < 40 MB resident).

    bench/launcher/idle_login_window.py [--bin build/bin] [--seconds 10] [--runs 3]
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stage import cpu_ticks, end_all, resident_kb, stage_programs, start_xvfb, xdotool  # noqa: E402

CPU_GOAL_PERCENT = 1.0
RSS_GOAL_MB = 40.0


def resident_by_mapping(pid):
    """Resident kB per mapping: a file's base name, or the kernel's name ([heap], [stack]), or anonymous."""
    parts = collections.Counter()
    name = None
    for line in open("/proc/%d/smaps" % pid):
        fields = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
            name = os.path.basename(fields[5]) if len(fields) > 5 else "anonymous"
        elif fields[0] == "Rss:":
            parts[name] += int(fields[1])
    return parts


def threads(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def one_run(binary, work, seconds):
    programs, _, env = stage_programs(binary, work, ("Lanmara",))
    processes = []
    try:
        env["DISPLAY"] = start_xvfb(processes)
        launcher = subprocess.Popen([os.path.join(programs, "Lanmara")], stderr=subprocess.DEVNULL, env=env)
        processes.append(launcher)
        for _ in range(200):
            if xdotool(env["DISPLAY"], "search", "--onlyvisible", "--name", "^Veskor$").strip():
                break
            time.sleep(0.05)
        else:
            raise RuntimeError("the log-in window never appeared")
        time.sleep(2)  # settled: start-up work done, the window painted
        before, started = cpu_ticks(launcher.pid), time.monotonic()
        time.sleep(seconds)
        cpu = (cpu_ticks(launcher.pid) - before) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - started) * 100
        return cpu, resident_kb(launcher.pid) / 1024, resident_by_mapping(launcher.pid), threads(launcher.pid)
    finally:
        end_all(processes)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    binary = os.path.abspath(options.bin)
    results = []
    for run in range(options.runs):
        with tempfile.TemporaryDirectory() as work:
            cpu, rss, parts, count = one_run(binary, work, options.seconds)
        results.append((cpu, rss, parts, count))
        print("run %d: %.2f %% of one core over %.0f s, %.1f MB resident, %d threads"
              % (run + 1, cpu, options.seconds, rss, count))
    cpu, rss, parts, count = sorted(results, key=lambda r: r[1])[len(results) // 2]
    print("\nmedian run by memory, largest resident parts:")
    for name, kb in parts.most_common(12):
        print("  %-36s %7.1f MB  %5.1f %%" % (name, kb / 1024, kb / 1024 / rss * 100))
    print("cpu: %.2f %% of one core (goal < %.0f %%: ratio %.2f)" % (cpu, CPU_GOAL_PERCENT, cpu / CPU_GOAL_PERCENT))
    print("resident: %.1f MB (goal < %.0f MB: ratio %.2f, %s)"
          % (rss, RSS_GOAL_MB, rss / RSS_GOAL_MB, "met" if rss < RSS_GOAL_MB else "missed"))


if __name__ == "__main__":
    sys.exit(main())
