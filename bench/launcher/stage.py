"""What the launcher benchmarks share: a private copy of the programs with free
ports in its service settings, a private Xvfb screen, and the end of every
process they started (by their own handles, never by name)."""
import os
import re
import shutil
import socket
import subprocess


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True,
                          env=dict(os.environ, DISPLAY=display)).stdout


def stage_programs(binary, work, names):
    """Copies the programs and the launcher's pictures into work/programs (so the log-in settings start
    empty), writes work/service.ini with free ports, and returns the folder, the ports and the environment."""
    programs = os.path.join(work, "programs")
    os.makedirs(programs)
    for name in names:
        shutil.copy2(os.path.join(binary, name), programs)
    shutil.copytree(os.path.join(binary, "launcher"), os.path.join(programs, "launcher"))
    ports = dict(zip(("gateway", "main", "agent", "file"), free_ports(4)))
    ini = open(os.path.join(binary, "service.ini")).read()
    for key, port in ports.items():
        ini = re.sub(r"(?m)^%s=[0-9]+$" % key, "%s=%d" % (key, port), ini)
    open(os.path.join(work, "service.ini"), "w").write(ini)
    for folder in ("data", "run"):
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    env = dict(os.environ, RUROVAZ_SERVICE_INI=os.path.join(work, "service.ini"),
               RUROVAZ_DATA_DIR=os.path.join(work, "data"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
               DBUS_SESSION_BUS_ADDRESS="disabled:", QT_QPA_PLATFORM="xcb")
    return programs, ports, env


def start_xvfb(processes):
    """A private Xvfb screen (added to `processes`); returns its display name."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL)
    processes.append(xvfb)
    os.close(write)
    return ":" + os.read(read, 16).decode().strip()


def end_all(processes):
    """Ends the processes, newest first; kills one that does not end within 5 s."""
    for process in reversed(processes):
        process.terminate()
    for process in processes:
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()


def cpu_ticks(pid):
    """User and system clock ticks the process has used (fields 14 and 15 of /proc/PID/stat)."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def resident_kb(pid):
    return next(int(line.split()[1]) for line in open("/proc/%d/status" % pid) if line.startswith("VmRSS:"))
