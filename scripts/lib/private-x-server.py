#!/usr/bin/python3
"""A private X server (Xvfb) on a display number no other server uses, for the build and the tests.

  private-x-server.py [--screen WxHxD] [--window-manager-atoms]
      Prints the display's name (":N") and a newline once the server accepts connections, then
      keeps the server until its standard input ends (the caller closes its end of the pipe, or
      ends, or crashes) or it is told to stop (SIGTERM, SIGINT, SIGHUP), and then stops it.
  private-x-server.py [--screen WxHxD] [--window-manager-atoms] -- COMMAND [ARGUMENT ...]
      Runs COMMAND with DISPLAY naming the server, stops the server and exits with COMMAND's status.

The server picks its display number itself (-displayfd) and goes when this program goes, also
when this program is killed. --window-manager-atoms makes the atoms of a window manager's
protocols and keeps a client connected all along: a bare Xvfb resets whenever its last client
leaves and forgets every atom, and the framework leaves out of its windows whatever protocol it
finds no atom for (the close request, WM_DELETE_WINDOW, among them), so without this what an
application's windows offer would depend on whether the previous application's helpers had gone
yet. Exit status 1 if the server does not start."""

import argparse
import contextlib
import ctypes
import os
import signal
import subprocess
import sys

DEFAULT_SCREEN = "1024x768x24"

# The atoms of the window manager's protocols that the framework looks up without creating them.
WINDOW_MANAGER_ATOMS = ("WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN")

PR_SET_PDEATHSIG = 1


class Stop(Exception):
    """A signal that asks this program to stop the server and end."""


def _stop(signum, _frame):
    raise Stop(signum)


def _ends_with(parent):
    """Runs in the server's process before it starts Xvfb: SIGTERM when this program ends."""
    def arrange():
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if os.getppid() != parent:
            os._exit(1)
    return arrange


@contextlib.contextmanager
def xvfb(screen):
    """Yields the display name of a started Xvfb once it accepts connections, which it tells by
    writing its number and a newline; stops it afterwards."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  pass_fds=[write_end], preexec_fn=_ends_with(os.getpid()))
    except OSError as error:
        sys.exit(f"private-x-server: cannot start Xvfb: {error}")
    finally:
        os.close(write_end)
    try:
        with os.fdopen(read_end, "rb") as numbers:
            number = numbers.readline()
        if not number.endswith(b"\n"):
            sys.exit(f"private-x-server: Xvfb ended before it gave a display number (status {server.wait()})")
        yield f":{int(number)}"
    finally:
        with contextlib.suppress(ProcessLookupError):
            server.terminate()
        server.wait()


@contextlib.contextmanager
def window_manager_stand_in(display):
    from Xlib import display as xdisplay

    connection = xdisplay.Display(display)
    try:
        for name in WINDOW_MANAGER_ATOMS:
            connection.intern_atom(name)
        connection.sync()
        yield
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser(description="A private Xvfb on a free display number.")
    parser.add_argument("--screen", default=DEFAULT_SCREEN, help=f"screen 0's WIDTHxHEIGHTxDEPTH ({DEFAULT_SCREEN})")
    parser.add_argument("--window-manager-atoms", action="store_true",
                        help="make a window manager's atoms and keep a client connected")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- COMMAND [ARGUMENT ...] to run on the display")
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, _stop)

    try:
        with xvfb(options.screen) as display, contextlib.ExitStack() as stand_in:
            if options.window_manager_atoms:
                stand_in.enter_context(window_manager_stand_in(display))
            if command:
                return subprocess.run(command, env=dict(os.environ, DISPLAY=display)).returncode
            print(display, flush=True)
            sys.stdin.buffer.read()
    except Stop as stop:
        return 128 + stop.args[0] if command else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
