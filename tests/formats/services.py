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

from artefacts import PROCESS_TREE_PROGRAM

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


# The project's one launcher of private X servers (also used by the editor tests and the build).
X_SERVER_LAUNCHER = Path(__file__).resolve().parents[2] / "scripts" / "lib" / "private-x-server.py"


@contextlib.contextmanager
def x_server():
    """A private Xvfb with a stand-in for a desktop's window manager (the launcher's
    --window-manager-atoms); yields its DISPLAY name once it accepts connections."""
    launcher = subprocess.Popen([X_SERVER_LAUNCHER, "--window-manager-atoms"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, start_new_session=True)
    try:
        display = launcher.stdout.readline().decode().strip()
        if not display:
            raise AssertionError(f"the X server launcher ended without a display (status {launcher.wait()})")
        yield display
    finally:
        # Its standard input ending is its cue to stop the server; the group goes in any case.
        launcher.stdin.close()
        launcher.stdout.close()
        try:
            launcher.wait(30)
        except subprocess.TimeoutExpired:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(launcher.pid, signal.SIGKILL)
            launcher.wait()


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


def running_descendants(root=None):
    """{pid: name} of the running (not exited, unreaped) processes below root, this one by default
    (velmora-process-tree, the editor tests' walk of the process table)."""
    listed = subprocess.run([PROCESS_TREE_PROGRAM, str(root or os.getpid())], capture_output=True, text=True, check=True)
    return {int(pid): name for pid, name in (line.split(" ", 1) for line in listed.stdout.splitlines())}
