"""The LV2 bundle in Debian's jalv with its console front-end, on a private JACK server: what it
plays is sample for sample what the VST3 bundle renders from the same file at the same settings.

What the comparison covers: the whole test file (silence, a second of stereo noise, silence
that holds the plug-in's latency), played into a jalv started for that comparison alone (the
MAGNETIC model keeps remanence from one play to the next) and recorded from before the first
sample, then aligned with velmora-host's render by cross-correlation (a whole-sample offset).
The JACK server runs 512-frame periods, as the render runs 512-sample blocks, but the file's
first sample falls at some point within a period, so the plug-in sees the signal cut into
blocks at other places than in the render. Settings reach the plug-in as a state that jalv
restores before it starts processing (-l). Not by -c SYMBOL=VALUE: for an LV2 parameter jalv
1.6 queues a patch:Set (its --dump shows it), but its console front-end, with no plug-in UI,
never passes it on, and the output stays the defaults'; its console's set command knows
control ports only. A play that the transport spoiled is played again (audio.py)."""

import contextlib
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np

import audio
from artefacts import LV2_URI, lv2_environment
from jalv_state import write_state
from services import jack_ports, jack_server, running, wait_until, x_server


class JalvConsolePlaysAsTheVst3Renders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = contextlib.ExitStack()
        cls.scratch = Path(cls.services.enter_context(tempfile.TemporaryDirectory()))
        # The plug-in opens an X connection when there is a display to be had, and with none
        # named it tries :0, whichever server that is; a private one keeps it from meeting
        # (and ending with) another's.
        display = cls.services.enter_context(x_server())
        cls.jack_log = cls.scratch / "jackd.log"
        jack = cls.services.enter_context(jack_server(cls.jack_log))
        cls.env = dict(lv2_environment(), DISPLAY=display, JACK_DEFAULT_SERVER=jack)
        cls.source = cls.scratch / "noise.wav"
        cls.signal = audio.write_noise(cls.source)

    @classmethod
    def tearDownClass(cls):
        cls.services.close()

    def play_through_jalv(self, folder, state):
        """A fresh jalv, the source played through it; returns the recording and what the
        transport complained of (audio.play_and_record)."""
        client = f"velmora-jalv-{os.getpid()}"
        command = ["jalv", "-n", client, "-x"] + (["-l", state] if state else []) + [LV2_URI]
        # Its console ends when its standard input does: a pipe held open until it is stopped.
        with running(command, env=self.env, log=folder / "jalv.log", stdin=subprocess.PIPE) as jalv:
            with jalv.popen.stdin:
                wait_until(lambda: f"{client}:audio_out_2" in jack_ports(self.env) or not jalv.running(),
                           "jalv's JACK ports")
                self.assertTrue(jalv.running(), jalv.output())
                played = audio.play_and_record(self.env, self.source, f"{client}:audio_in_%d", f"{client}:audio_out_%d",
                                               folder / "recording.wav", folder, self.jack_log)
                self.assertTrue(jalv.running(), jalv.output())
        return played

    def test_plays_the_source_as_the_vst3_bundle_renders_it(self):
        for label, settings in audio.SETTINGS_COMPARED:
            with self.subTest(label):
                folder = Path(tempfile.mkdtemp(dir=self.scratch))
                state = write_state(settings, folder / "state") if settings else None
                reference = audio.render(self.source, folder / "reference.wav", settings)
                recording = audio.played_as_rendered(self, label, lambda: self.play_through_jalv(folder, state),
                                                     reference)

                # What it played is the input shaped, not the input passed through.
                through, _ = audio.aligned(self.signal, recording)
                self.assertGreater(float(np.max(np.abs(through - self.signal))), 0.01)


if __name__ == "__main__":
    unittest.main()
