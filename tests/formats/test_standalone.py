"""The standalone application: on a private JACK server and X display it shows the page, plays
its input through the plug-in as the VST3 bundle would, quits cleanly however it is asked to,
and runs without any audio device."""

import contextlib
import os
import signal
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

import numpy as np

import audio
import standalone
from screen import click, windows
from services import jack_ports, jack_server, keep_orphaned_descendants, running_descendants, wait_until, x_server


class StandaloneApplication(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        keep_orphaned_descendants()
        cls.services = contextlib.ExitStack()
        cls.scratch = Path(cls.services.enter_context(tempfile.TemporaryDirectory()))
        display = cls.services.enter_context(x_server())
        jack = cls.services.enter_context(jack_server(cls.scratch / "jackd.log"))
        cls.env = dict(os.environ, DISPLAY=display, JACK_DEFAULT_SERVER=jack)
        cls.services_running = set(running_descendants())
        cls.source = cls.scratch / "noise.wav"
        cls.signal = audio.write_noise(cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.services.close()

    def setUp(self):
        self.fresh_home()

    def fresh_home(self):
        """A HOME of the application's own, for its settings; its log goes there too."""
        self.home = Path(tempfile.mkdtemp(dir=self.scratch))
        self.log = self.home / "application.log"

    def start(self, env=None):
        app = standalone.start(env or self.env, self.home, self.log)
        self.addCleanup(app.stop)
        geometry, _ = standalone.wait_for_page(app, env or self.env, self.home)
        return app, geometry

    def left_behind(self):
        return {pid: name for pid, name in running_descendants().items() if pid not in self.services_running}

    def test_plays_its_input_through_the_model_it_restored(self):
        # At the defaults (no saved plug-in state) and with a state that the settings restore.
        for label, settings in [("defaults", []), ("TUBE at 80 %", ["Model=TUBE", "Intensity=80"])]:
            with self.subTest(label):
                self.fresh_home()
                filter_state = standalone.plugin_state(settings, self.home) if settings else None
                standalone.write_settings(self.home, filter_state)
                app, _ = self.start()
                wait_until(lambda: "Velmora:in_2" in jack_ports(self.env), "the application's JACK ports")

                recording = audio.play_and_record(self.env, self.source, "Velmora:in_%d", "Velmora:out_%d",
                                                  self.home / "recording.wav", self.home)
                reference = audio.render(self.source, self.home / "reference.wav", settings)
                played, offset = audio.aligned(reference, recording)
                difference = float(np.max(np.abs(played - reference)))
                print(f"{label}: reference at frame {offset} of the recording, largest difference {difference:g}")
                self.assertLessEqual(difference, 1e-6)

                # What it played is the input shaped, not the input passed through.
                through, _ = audio.aligned(self.signal, recording)
                self.assertGreater(float(np.max(np.abs(through - self.signal))), 0.01)
                self.assertGreater(np.corrcoef(through[:, 0], self.signal[:, 0])[0, 1], 0.5)
                app.stop()

    def test_quits_cleanly_and_leaves_no_process_behind(self):
        def close_button(app, geometry):
            # The framework's title bar above the page ends in its close button, a square as
            # high as the bar.
            x, y, width, _, _ = next(w for w in windows(self.env)
                                     if w[4] == standalone.NAME and w[2] > geometry[2] and w[3] > geometry[3])
            bar = geometry[1] - y
            click(self.env, x + width - bar // 2 - 2, y + bar // 2)

        def terminate(app, _):
            os.kill(app.pid, signal.SIGTERM)

        for label, ask_to_quit in [("close button", close_button), ("SIGTERM", terminate)]:
            with self.subTest(label):
                self.fresh_home()
                standalone.write_settings(self.home)
                app, geometry = self.start()
                self.assertGreater(len(self.left_behind()), 1, "the web view's helper runs beside the application")
                saved = standalone.settings_file(self.home).stat().st_mtime_ns

                ask_to_quit(app, geometry)
                self.assertEqual(app.wait(), 0, app.output())
                wait_until(lambda: not self.left_behind(), f"the application's processes to end: {self.left_behind()}",
                           timeout=30)
                self.assertNotIn("Velmora:", jack_ports(self.env))
                self.assertGreater(standalone.settings_file(self.home).stat().st_mtime_ns, saved,
                                   "it saves its settings on the way out")

    def test_starts_and_stays_up_without_any_audio_device(self):
        # No JACK server of that name, no sound card for ALSA on the test machines, no settings.
        env = dict(self.env, JACK_DEFAULT_SERVER=f"no-server-{os.getpid()}")
        app, _ = self.start(env)
        # What it says: JACK's client library reports the missing server when the framework
        # looks for JACK devices; the window shows the page all the same.
        wait_until(lambda: "jack server is not running" in app.output(), "the report of the missing JACK server")
        self.assertTrue(app.running())

        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.wait(), 0, app.output())
        # And the settings it saves on the way out name no device.
        settings = ElementTree.parse(standalone.settings_file(self.home)).getroot()
        audio_setup = settings.find("VALUE[@name='audioSetup']")
        self.assertIsNotNone(audio_setup)
        self.assertIsNone(audio_setup.find("DEVICESETUP"))

if __name__ == "__main__":
    unittest.main()
