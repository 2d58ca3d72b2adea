"""The factory presets in Debian's jalv, on a private JACK server and X display.

Headless jalv (console front-end) plays a preset exactly as the VST3 bundle renders the VST3
preset of the same name. jalv 1.6 loads a state only from a folder (-l FOLDER reads
FOLDER/state.ttl) and its console has no option for a preset, so the preset's own file is laid
out as such a folder: a link named state.ttl to it. A preset file describes itself (its subject
is the file), which is what jalv asks of a state.ttl.

jalv.gtk3 lists the presets in its Presets menu, each by its label: read through the
accessibility bus, as a screen reader reads the menu, and kept as a screenshot of the open menu
in the build's test artefacts."""

import contextlib
import os
import tempfile
import unittest
from pathlib import Path

import numpy as np
import soundfile

import accessibility
import audio
import expected_parameters
import screen
import test_jalv_console as console
from artefacts import HOST_PROGRAM, LV2_URI, PRESETS_DIR, PRESET_TABLE, TEST_ARTEFACTS, VST3_BUNDLE
from services import jack_ports, jack_server, running, wait_until, x_server
from test_presets import generate, lv2_presets_bundle, presets_environment, product, table_module
from velmora import host

SCREENSHOT = TEST_ARTEFACTS / "jalv-gtk3-presets-menu.png"


def chosen_preset(presets):
    """A preset whose model, quality and intensity all differ from the plug-in's defaults, so that
    one that did not load cannot pass for one that did, and with Auto Gain off: auto gain levels
    each block as a whole, and jalv's blocks start elsewhere in the signal than the render's
    (see test_jalv_console), so only without it is the output the same sample for sample."""
    defaults = {pid: expected_parameters.default_setting(pid) for pid in ("MODEL", "QUALITY", "INTENSITY")}
    return next(p for p in presets
                if p.settings["AUTOGAIN"] == "Off" and all(p.settings[k] != v for k, v in defaults.items()))


class JalvConsolePlaysAFactoryPreset(console.JalvConsolePlaysAsTheVst3Renders):
    # The comparison at plain settings belongs to test_jalv_console, which runs it.
    test_plays_the_source_as_the_vst3_bundle_renders_it = None

    def test_plays_a_preset_from_its_file_as_the_vst3_preset_renders(self):
        presets = table_module.load(PRESET_TABLE)
        preset = chosen_preset(presets)
        vst3_file = generate.vst3_folder(PRESETS_DIR, product()) / f"{preset.name}.vstpreset"
        lv2_file = lv2_presets_bundle() / f"{preset.file_stem}.ttl"

        folder = Path(tempfile.mkdtemp(dir=self.scratch))
        state = folder / "state"
        state.mkdir()
        (state / "state.ttl").symlink_to(lv2_file)

        reference = folder / "reference.wav"
        host.run(HOST_PROGRAM, VST3_BUNDLE, "render", self.source, reference, "--load-preset", vst3_file, "--no-progress")
        reference = soundfile.read(str(reference), dtype="float32", always_2d=True)[0]
        audio.played_as_rendered(self, preset.name, lambda: self.play_through_jalv(folder, state), reference)

        # What it played is the preset's sound, not the plug-in's defaults.
        defaults = audio.render(self.source, folder / "defaults.wav")
        self.assertGreater(float(np.max(np.abs(defaults - reference))), 0.01)


class JalvGtkListsThePresets(unittest.TestCase):
    def setUp(self):
        services = contextlib.ExitStack()
        self.addCleanup(services.close)
        scratch = Path(services.enter_context(tempfile.TemporaryDirectory()))
        display = services.enter_context(x_server())
        jack = services.enter_context(jack_server(scratch / "jackd.log"))
        bus = services.enter_context(accessibility.session_bus(scratch / "dbus.log"))
        self.env = dict(presets_environment(), DISPLAY=display, JACK_DEFAULT_SERVER=jack,
                        DBUS_SESSION_BUS_ADDRESS=bus)
        self.env.pop("NO_AT_BRIDGE", None)  # which would keep GTK off the accessibility bus
        self.scratch = scratch

        client = f"velmora-jalv-{os.getpid()}"
        self.jalv = services.enter_context(running(
            ["jalv.gtk3", f"--jack-name={client}", "--exact-jack-name", LV2_URI],
            env=self.env, log=scratch / "jalv.log"))
        wait_until(lambda: f"{client}:audio_out_2" in jack_ports(self.env) or not self.jalv.running(),
                   "jalv's JACK ports")
        self.assertTrue(self.jalv.running(), self.jalv.output())

    def test_the_presets_menu_lists_every_preset_by_its_label(self):
        names = sorted(p.name for p in table_module.load(PRESET_TABLE))
        found = accessibility.wait_for_menu(self.env, "jalv.gtk3", "Presets",
                                            lambda menu: set(names) <= {name for name, _ in menu["items"]})
        entries = [name for name, role in found["items"] if role != "separator"]
        self.assertEqual(sorted(name for name in entries if name in names), names, found["items"])
        self.assertNotIn("", entries, "a nameless entry in the menu")

        # The open menu, for a person to see: a window that appears on the click, tall enough
        # for every preset.
        before = set(screen.windows(self.env))
        x, y, width, height = found["extents"]
        screen.click(self.env, x + width // 2, y + height // 2)
        wait_until(lambda: any(h > len(names) * 15 for _, _, _, h, _ in set(screen.windows(self.env)) - before),
                   "the open Presets menu")
        SCREENSHOT.parent.mkdir(parents=True, exist_ok=True)
        screen.screenshot(self.env, SCREENSHOT)
        print(f"screenshot of the open Presets menu: {SCREENSHOT}")


if __name__ == "__main__":
    unittest.main()
