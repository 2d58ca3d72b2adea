"""Runs velmora-host, the project's command-line host, on one bundle. velmora-host decides for
itself whether it needs an X display (only its editor command does), so callers pass none."""

import subprocess


class HostError(Exception):
    """velmora-host failed, or gave back something other than what was asked for. The message
    says why; status is velmora-host's exit status and said all it wrote to stderr, where it
    ran and failed."""

    def __init__(self, message, status=None, said=""):
        super().__init__(message)
        self.status = status
        self.said = said


def run(program, bundle, *arguments, settings=(), env=None):
    """Runs `program --plugin bundle arguments...`, with each of settings as a --set argument,
    in env (default: this process's environment), and returns what it printed on stdout. Raises
    HostError, with the last line it said and the command, when it fails."""
    command = [str(program), "--plugin", str(bundle), *map(str, arguments)]
    for setting in settings:
        command += ["--set", str(setting)]
    try:
        done = subprocess.run(command, env=env, capture_output=True, text=True, check=False)
    except OSError as error:
        raise HostError(f"cannot run {program}: {error}") from error
    if done.returncode != 0:
        said = (done.stderr or done.stdout).strip().splitlines()
        reason = said[-1] if said else f"velmora-host ended with status {done.returncode}"
        raise HostError(f"{reason} (velmora-host {' '.join(command[3:])})", done.returncode, done.stderr)
    return done.stdout
