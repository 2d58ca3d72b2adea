"""What a GTK program shows in its menus, read through the accessibility bus (AT-SPI), as a
screen reader reads it. The bus is a private D-Bus session started for the test; AT-SPI's
library reads the bus address when it starts, so the reading runs in a child process of
Debian's Python, this file run as a script:

    python3 accessibility.py PROGRAM-NAME MENU     prints JSON: the menu's items (name and role) and
                                                   where the menu is on the screen
"""

import contextlib
import json
import subprocess
import sys

from services import running, wait_until


@contextlib.contextmanager
def session_bus(log):
    """A private D-Bus session bus; yields its address. What it starts on demand (the
    accessibility bus and its registry) runs in its process group and stops with it."""
    with running(["dbus-daemon", "--session", "--nofork", "--print-address"], log=log) as daemon:
        def address():
            assert daemon.running(), f"dbus-daemon ended: {daemon.output()}"
            lines = [line for line in daemon.output().splitlines() if line.startswith("unix:")]
            return lines[0].strip() if lines else None
        yield wait_until(address, "the session bus's address")


def menu(env, program, name):
    """{"items": [[name, role], ...], "extents": [x, y, width, height]} of the program's menu `name`, or
    None while the program has no such menu on the bus."""
    done = subprocess.run(["/usr/bin/python3", __file__, program, name], env=env, capture_output=True, text=True,
                          timeout=60)
    return json.loads(done.stdout) if done.returncode == 0 and done.stdout.strip() else None


def wait_for_menu(env, program, name, wanted=lambda found: True):
    return wait_until(lambda: (lambda found: found if found and wanted(found) else None)(menu(env, program, name)),
                      f"{program}'s menu \"{name}\" on the accessibility bus", interval=0.5)


def _read_menu(program, name):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def walk(node, depth=0):
        if node is None or depth > 12:
            return
        yield node
        for i in range(node.get_child_count()):
            yield from walk(node.get_child_at_index(i), depth + 1)

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != program:
            continue
        for node in walk(app):
            if node.get_role() == Atspi.Role.MENU and node.get_name() == name:
                items = [node.get_child_at_index(j) for j in range(node.get_child_count())]
                box = node.get_extents(Atspi.CoordType.SCREEN)
                return {"items": [[item.get_name(), item.get_role_name()] for item in items if item is not None],
                        "extents": [box.x, box.y, box.width, box.height]}
    return None


if __name__ == "__main__":
    found = _read_menu(sys.argv[1], sys.argv[2])
    if found is None:
        sys.exit(1)
    print(json.dumps(found))
