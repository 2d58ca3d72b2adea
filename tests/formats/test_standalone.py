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
from screen import request_close
from services import jack_ports, jack_server, keep_orphaned_descendants, running_descendants, wait_until, x_server


class StandaloneApplication(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        keep_orphaned_descendants()
        cls.services = contextlib.ExitStack()
        cls.scratch = Path(cls.services.enter_context(tempfile.TemporaryDirectory()))
        display = cls.services.enter_context(x_server())
        cls.jack_log = cls.scratch / "jackd.log"
        jack = cls.services.enter_context(jack_server(cls.jack_log))
        cls.env = dict(os.environ, DISPLAY=display, JACK_DEFAULT_SERVER=jack)
        cls.services_running = set(running_descendants())
        cls.source = cls.scratch / "noise.wav"
        cls.signal = audio.write_noise(cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.services.close()

    def fresh_home(self):
        """A HOME of the application's own, for its settings; its log goes there too."""
        self.home = Path(tempfile.mkdtemp(dir=self.scratch))
        self.log = self.home / "application.log"

    @contextlib.contextmanager
    def application(self, env=None):
        """The application started in the current HOME, once it shows the page; when the case
        ends, however it ends, the application and whatever it started are gone."""
        app = standalone.start(env or self.env, self.home, self.log)
        try:
            standalone.wait_for_page(app, env or self.env, self.home)
            yield app
        finally:
            app.stop()
            self.end_left_behind()

    def left_behind(self):
        return {pid: name for pid, name in running_descendants().items() if pid not in self.services_running}

    def end_left_behind(self):
        """Ends what the application left running (a helper that outlived it in a session of
        its own), so that the next case starts from a clean slate."""
        for pid in self.left_behind():
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not self.left_behind(), "the processes left behind to end", timeout=30)

    def play_through_application(self, filter_state):
        """A fresh application restoring filter_state, the source played through it; returns
        the recording and what the transport complained of (audio.play_and_record)."""
        self.fresh_home()
        standalone.write_settings(self.home, filter_state)
        with self.application() as app:
            wait_until(lambda: "Velmora:in_2" in jack_ports(self.env), "the application's JACK ports")
            played = audio.play_and_record(self.env, self.source, "Velmora:in_%d", "Velmora:out_%d",
                                           self.home / "recording.wav", self.home, self.jack_log)
            self.assertTrue(app.running(), app.output())
            return played

    def test_plays_its_input_through_the_model_it_restored(self):
        # At the defaults (no saved plug-in state) and with a state that the settings restore.
        for label, settings in audio.SETTINGS_COMPARED:
            with self.subTest(label):
                self.fresh_home()
                filter_state = standalone.plugin_state(settings) if settings else None
                reference = audio.render(self.source, self.home / "reference.wav", settings)
                recording = audio.played_as_rendered(self, label, lambda: self.play_through_application(filter_state),
                                                     reference)

                # What it played is the input shaped, not the input passed through.
                through, _ = audio.aligned(self.signal, recording)
                self.assertGreater(float(np.max(np.abs(through - self.signal))), 0.01)
                self.assertGreater(np.corrcoef(through[:, 0], self.signal[:, 0])[0, 1], 0.5)

    def test_quits_cleanly_and_leaves_no_process_behind(self):
        # Closing the window (the framework's own close button asks the same of the application
        # as the desktop's close request), and the signal session and service managers send.
        for label, ask_to_quit in [("closing the window", lambda app: request_close(self.env, standalone.NAME)),
                                   ("SIGTERM", lambda app: os.kill(app.pid, signal.SIGTERM))]:
            with self.subTest(label):
                self.fresh_home()
                standalone.write_settings(self.home)
                with self.application() as app:
                    self.assertGreater(len(self.left_behind()), 1, "the web view's helper runs beside the application")
                    saved = standalone.settings_file(self.home).stat().st_mtime_ns

                    ask_to_quit(app)
                    self.assertEqual(app.wait(), 0, app.output())
                    wait_until(lambda: not self.left_behind(),
                               f"the application's processes to end: {self.left_behind()}", timeout=30)
                    self.assertNotIn("Velmora:", jack_ports(self.env))
                    self.assertGreater(standalone.settings_file(self.home).stat().st_mtime_ns, saved,
                                       "it saves its settings on the way out")

    def test_starts_and_stays_up_without_any_audio_device(self):
        # No JACK server of that name, no sound card for ALSA on the test machines, no settings.
        self.fresh_home()
        env = dict(self.env, JACK_DEFAULT_SERVER=f"no-server-{os.getpid()}")
        with self.application(env) as app:
            # What it says: JACK's client library reports the missing server when the framework
            # looks for JACK devices; the window shows the page all the same.
            wait_until(lambda: "jack server is not running" in app.output(), "the report of the missing JACK server")
            self.assertTrue(app.running())

            os.kill(app.pid, signal.SIGTERM)
            self.assertEqual(app.wait(), 0, app.output())
        # And the settings it saves on the way out name no device, and keep the input muted
        # until the user unmutes it (against a microphone hearing the speakers).
        settings = ElementTree.parse(standalone.settings_file(self.home)).getroot()
        audio_setup = settings.find("VALUE[@name='audioSetup']")
        self.assertIsNotNone(audio_setup)
        self.assertIsNone(audio_setup.find("DEVICESETUP"))
        self.assertEqual(settings.find("VALUE[@name='shouldMuteInput']").get("val"), "1")


if __name__ == "__main__":
    unittest.main()
