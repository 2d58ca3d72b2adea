"""The standalone application as a user runs it: its settings file in a HOME of its own, and the
application started on a given X display and JACK server."""

import xml.etree.ElementTree as ElementTree

from artefacts import HOST_PROGRAM, LV2_BUNDLE, STANDALONE_PROGRAM
from screen import page_faults, page_window
from services import Process, wait_until
from velmora import host

NAME = "Velmora"


def settings_file(home):
    """Where the framework's standalone holder keeps its settings on Linux."""
    return home / ".config" / f"{NAME}.settings"


def plugin_state(settings):
    """The processor's own state block for settings, in the framework's base64 form, as the
    application's settings keep it (velmora-host's state block)."""
    return host.run(HOST_PROGRAM, LV2_BUNDLE, "state", "block", settings=settings).strip()


def write_settings(home, filter_state=None):
    """Settings that open the JACK device with the input live (the application mutes it by
    default, against feedback) and, if given, restore the plug-in's state."""
    root = ElementTree.Element("PROPERTIES")
    audio = ElementTree.SubElement(root, "VALUE", name="audioSetup")
    ElementTree.SubElement(audio, "DEVICESETUP", deviceType="JACK", audioOutputDeviceName="system",
                           audioInputDeviceName="system", audioDeviceRate="48000.0",
                           audioDeviceBufferSize="512")
    ElementTree.SubElement(root, "VALUE", name="shouldMuteInput", val="0")
    if filter_state:
        ElementTree.SubElement(root, "VALUE", name="filterState", val=filter_state)
    settings_file(home).parent.mkdir(parents=True, exist_ok=True)
    ElementTree.ElementTree(root).write(settings_file(home), xml_declaration=True, encoding="UTF-8")


def start(env, home, log):
    return Process([STANDALONE_PROGRAM], env=dict(env, HOME=str(home)), log=log)


def wait_for_page(app, env, scratch):
    """Waits until the application's window shows the page; returns the page's geometry. If it
    never does, says what the screen last showed (the screenshot stays in scratch) and what the
    application printed."""
    last = ["no window of the page's size"]

    def shown():
        assert app.running(), f"the application ended with status {app.popen.returncode}: {app.output()}"
        geometry = page_window(env)
        if not geometry:
            return None
        last[:] = page_faults(env, geometry, scratch / "screen.png")
        return geometry if not last else None
    try:
        return wait_until(shown, "the application's window to show the page", interval=0.5)
    except AssertionError as timeout:
        raise AssertionError(f"{timeout}; last seen: {last}; the application said: {app.output()[-3000:]}") from None
