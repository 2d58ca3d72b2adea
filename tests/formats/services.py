"""What a format test starts for itself and stops again, whether it passes or fails: a private X
server, a private JACK server and the programs under test, each in a process group of its own so
that stopping it also stops whatever it started."""

import contextlib
import ctypes
import os
import signal
import subprocess
import time
import uuid
from pathlib import Path

from Xlib import display as xdisplay

# Generous: the test machines are often busy with builds.
START_TIMEOUT = 90


def wait_until(condition, what, timeout=START_TIMEOUT, interval=0.05):
    """Polls condition until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Process:
    """A program in a session of its own, its output in a log file."""

    def __init__(self, command, env=None, log=None, stdin=subprocess.DEVNULL):
        self.command = [str(c) for c in command]
        self.log = Path(log) if log else None
        output = open(self.log, "wb") if self.log else subprocess.DEVNULL
        try:
            self.popen = subprocess.Popen(self.command, env=env, stdin=stdin, stdout=output,
                                          stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            if self.log:
                output.close()
        self.pid = self.popen.pid

    def output(self):
        return self.log.read_text(errors="replace") if self.log else ""

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=START_TIMEOUT):
        return self.popen.wait(timeout)

    def stop(self, timeout=30):
        """SIGTERM to the whole group, then SIGKILL to what is left of it."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, sig)
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.popen.wait(timeout)
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(self.pid, signal.SIGKILL)  # helpers that outlive the leader
                return


@contextlib.contextmanager
def running(command, **options):
    process = Process(command, **options)
    try:
        yield process
    finally:
        process.stop()


@contextlib.contextmanager
def x_server():
    """A private Xvfb with a stand-in for a desktop's window manager; yields its DISPLAY name once
    it accepts connections."""
    read_end, write_end = os.pipe()
    try:
        with _xvfb(write_end) as server:
            os.close(write_end)
            write_end = -1
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 32)
                if not chunk:
                    raise AssertionError(f"Xvfb ended before it gave a display number (status {server.poll()})")
                number += chunk
            display = f":{int(number)}"
            with _window_manager_stand_in(display):
                yield display
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)


# The atoms of the window manager's protocols that the framework looks up without creating them:
# it leaves out of its windows whatever is missing, the close request (WM_DELETE_WINDOW) among it.
WINDOW_MANAGER_ATOMS = ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")


@contextlib.contextmanager
def _window_manager_stand_in(display):
    """What applications find on a desktop: the window manager's atoms already made, and a client
    connected all along. A bare Xvfb resets whenever its last client leaves and forgets every atom,
    so without this what an application's windows offer would depend on whether the previous
    application's helpers had gone yet."""
    connection = xdisplay.Display(display)
    try:
        for name in WINDOW_MANAGER_ATOMS:
            connection.intern_atom(name)
        connection.sync()
        yield
    finally:
        connection.close()


@contextlib.contextmanager
def _xvfb(number_fd):
    process = subprocess.Popen(["Xvfb", "-displayfd", str(number_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               pass_fds=[number_fd], start_new_session=True)
    try:
        yield process
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGTERM)
        process.wait(30)


def jack_ports(env, connections=False):
    command = ["jack_lsp", "-c"] if connections else ["jack_lsp"]
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else ""


@contextlib.contextmanager
def jack_server(log):
    """A private JACK server on the dummy backend, named for this test only; yields the name."""
    name = f"velmora-test-{os.getpid()}-{uuid.uuid4().hex[:8]}"
    env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
    with running(["jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "512"], env=env, log=log) as server:
        client_env = dict(os.environ, JACK_DEFAULT_SERVER=name)
        wait_until(lambda: "system:playback_2" in jack_ports(client_env) or not server.running(),
                   "the JACK server's ports")
        assert server.running(), f"jackd ended: {server.output()}"
        yield name


# Processes whose parent ends are handed to the nearest "subreaper" ancestor: making this test
# process one keeps the web view's helpers among its descendants, so none can slip away unseen.
def keep_orphaned_descendants():
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _process_table():
    table = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name_end = stat.rindex(")")
        state, parent = stat[name_end + 2:].split()[:2]
        table[int(entry.name)] = (int(parent), state, stat[stat.index("(") + 1:name_end])
    return table


def running_descendants(root=None):
    """{pid: name} of the running (not exited, unreaped) processes below root, this one by default."""
    root = root or os.getpid()
    table = _process_table()
    found = {}
    for pid, (parent, state, name) in table.items():
        ancestor = parent
        while ancestor > 1 and state != "Z":
            if ancestor == root:
                found[pid] = name
                break
            ancestor = table.get(ancestor, (0,))[0]
    return found
