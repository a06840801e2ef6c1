"""Shared helpers of the test stand-ins for Windows programs.

The stand-ins (cmd.exe and the MariaDB programs of mariadb\\bin) run on a
POSIX host under the POSIX platform layer. They see Windows paths, which
they map to host paths through VELMOR_DRIVES ("C=/tmp/x/c;D=/tmp/x/d"), and
they keep what Windows would keep (services, firewall rules, the processes
they started) in the state folder named by VELMOR_STATE:

  journal.log               one line per stand-in call: command line | folder
  services/<Name>.service   line 1: the service's Windows command line,
                            line 2 (optional): its start type
  services/<Name>.account   the account it is registered for (written by
                            the platform layer; none: LocalSystem)
  services/<Name>.pid       "<pid> <start time>" of the running service
  services/<Name>.log       the service's output
  procs/<pid>               "<image name> <start time>" of a started process
  firewall/<Name>.rule      the rest of the rule's "add rule" line
"""

import os
import signal
import sys
import time


def fail(message, code=1):
    sys.stderr.write(message + "\n")
    sys.exit(code)


# --- Paths -------------------------------------------------------------

def drive_map():
    drives = {}
    for item in os.environ.get("VELMOR_DRIVES", "").split(";"):
        if len(item) >= 3 and item[1] == "=" and item[0].isalpha():
            drives[item[0].upper()] = item[2:].rstrip("/")
    return drives


def to_host(win_path):
    """The host path of a Windows path ("D:\\a\\b" or "D:/a/b")."""
    if len(win_path) < 2 or win_path[1] != ":":
        fail("not a Windows path: " + win_path)
    root = drive_map().get(win_path[0].upper())
    if root is None:
        fail("drive not mapped: " + win_path)
    names = [n for n in win_path[2:].replace("\\", "/").split("/") if n and n != "."]
    return root + "/" + "/".join(names)


def split_command_line(line):
    """Splits a Windows command line by the C runtime's rules; the first
    word (the program) takes quotes only, its backslashes are literal."""
    args, i, n = [], 0, len(line)
    first = True
    while True:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            return args
        arg, quoted = [], False
        if first:
            while i < n and (quoted or line[i] not in " \t"):
                if line[i] == '"':
                    quoted = not quoted
                else:
                    arg.append(line[i])
                i += 1
            args.append("".join(arg))
            first = False
            continue
        while i < n:
            c = line[i]
            if c == "\\":
                start = i
                while i < n and line[i] == "\\":
                    i += 1
                count = i - start
                if i < n and line[i] == '"':
                    arg.append("\\" * (count // 2))
                    if count % 2:
                        arg.append('"')
                        i += 1
                else:
                    arg.append("\\" * count)
                continue
            if c == '"':
                if quoted and i + 1 < n and line[i + 1] == '"':
                    arg.append('"')
                    i += 2
                    continue
                quoted = not quoted
                i += 1
                continue
            if not quoted and c in " \t":
                break
            arg.append(c)
            i += 1
        args.append("".join(arg))


def option_value(args, name):
    """The value of "--name=value" among args, or None."""
    for arg in args:
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
    return None


# --- State folder ------------------------------------------------------

def state_dir(*parts):
    root = os.environ.get("VELMOR_STATE")
    if not root:
        fail("VELMOR_STATE is not set")
    path = os.path.join(root, *parts)
    os.makedirs(path, exist_ok=True)
    return path


def journal():
    """Records this call's Windows command line and current folder."""
    line = os.environ.get("VELMOR_CMDLINE", " ".join(sys.argv))
    with open(os.path.join(state_dir(), "journal.log"), "a", encoding="utf-8") as f:
        f.write(line + " | " + os.getcwd() + "\n")


# --- Processes ---------------------------------------------------------

def start_time(pid):
    """The process's start time in clock ticks, or None when it is gone or
    a zombie."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii", errors="replace") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return None if fields[0] in ("Z", "X") else fields[19]


def remember_process(pid, image):
    """Notes a started process, so that taskkill can find it by image."""
    with open(os.path.join(state_dir("procs"), str(pid)), "w", encoding="utf-8") as f:
        f.write("%s %s\n" % (image, start_time(pid)))


def remembered_processes():
    """(pid, image) of every noted process that still runs; notes of ended
    processes (or of a reused pid) are dropped."""
    found = []
    folder = state_dir("procs")
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        try:
            image, started = open(path, encoding="utf-8").read().split()
        except (OSError, ValueError):
            continue
        if start_time(int(name)) == started:
            found.append((int(name), image))
        else:
            os.unlink(path)
    return found


def forget_process(pid):
    try:
        os.unlink(os.path.join(state_dir("procs"), str(pid)))
    except FileNotFoundError:
        pass


def end_process(pid, wait_s):
    """SIGTERM, then SIGKILL when the process has not ended in wait_s."""
    started = start_time(pid)
    if started is None:
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + wait_s
    while time.monotonic() < deadline:
        if start_time(pid) != started:
            return
        time.sleep(0.1)
    if start_time(pid) == started:
        os.kill(pid, signal.SIGKILL)
