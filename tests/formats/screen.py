"""What an X display shows: the windows of a program, screenshots, and whether a window shows
the plug-in's page, by the editor tests' measure (velmora-page-check, built from
tests/editor/PagePixels.*); and what a user does to it: clicks, and closing a window from the
desktop."""

import contextlib
import re
import subprocess

from Xlib import X, Xatom, display as xdisplay
from Xlib.protocol import event

from artefacts import PAGE_CHECK_PROGRAM, PAGE_LAYOUT_HEADER


def _layout():
    text = PAGE_LAYOUT_HEADER.read_text()
    rects = {name: tuple(int(v) for v in values.split(","))
             for name, values in re.findall(r"Rectangle<int> (\w+) \{([\d, ]+)\}", text)}
    size = tuple(int(re.search(rf"constexpr int {key} = (\d+);", text).group(1)) for key in ("width", "height"))
    return size, rects


PAGE_SIZE, PAGE_LAYOUT = _layout()


def windows(env):
    """[(x, y, width, height, name)] of every window on the display, positions on the screen."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
    found = []
    for name, width, height, x, y in re.findall(r'^\s+0x[0-9a-f]+ (.*?): .*? (\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)$',
                                                tree, re.M):
        found.append((int(x), int(y), int(width), int(height), name.strip('"')))
    return found


def page_window(env):
    """The geometry of a window of the page's size, the web view's or one of its parents (they
    all cover the same area), or None."""
    for x, y, width, height, _ in windows(env):
        if (width, height) == PAGE_SIZE:
            return x, y, width, height
    return None


def screenshot(env, path):
    subprocess.run(["import", "-window", "root", str(path)], env=env, check=True, capture_output=True)
    return path


def page_faults(env, geometry, path):
    """What keeps the window at geometry from showing the page (nothing when it does), in a
    screenshot taken into path: velmora-page-check's faults."""
    checked = subprocess.run([PAGE_CHECK_PROGRAM, screenshot(env, path), *map(str, geometry)],
                             capture_output=True, text=True)
    assert checked.returncode in (0, 1), f"velmora-page-check ended with status {checked.returncode}: {checked.stderr}"
    return checked.stdout.splitlines()


def centre_of(control, page_x, page_y):
    x, y, width, height = PAGE_LAYOUT[control]
    return page_x + x + width // 2, page_y + y + height // 2


def click(env, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)


def request_close(env, name):
    """Asks the shown top-level window called name to close, as a window manager does when the
    user closes it from the desktop: with the WM_DELETE_WINDOW message, which the window must list
    among the protocols it takes."""
    with contextlib.closing(xdisplay.Display(env["DISPLAY"])) as connection:
        protocols, delete = (connection.intern_atom(atom) for atom in ("WM_PROTOCOLS", "WM_DELETE_WINDOW"))
        shown = [w for w in connection.screen().root.query_tree().children
                 if w.get_full_text_property(Xatom.WM_NAME, X.AnyPropertyType) == name
                 and w.get_attributes().map_state == X.IsViewable]
        assert len(shown) == 1, f"{len(shown)} shown windows called {name}"
        window = shown[0]
        assert delete in (window.get_wm_protocols() or []), f"the window {name} does not take the close request"
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        connection.sync()
