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
control ports only.

The transport can spoil a recording on a busy machine: jack-play says "disk thread late" when
its ring buffer runs dry (it then plays a gap), jack-record reports an overflow when it cannot
write fast enough. The server reports an XRun when a client misses a period; with the dummy
backend it was seen to wait for the late client and lose nothing (jack-play stopped for up to
0.1 s in mid-play, output still exact), but it is taken as a sign of trouble all the same. A
play that does not match while the transport reported any of these is played once more, with
a fresh jalv; a play that matches passes whatever the transport said, and a mismatch with no
such report fails at once."""

import contextlib
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np

import audio
import standalone
from artefacts import LV2_URI, lv2_environment
from services import jack_ports, jack_server, running, wait_until, x_server

TRANSPORT_TROUBLE = ["disk thread late", "overflow error", "XRun"]


def write_state(settings, folder):
    """A state folder for jalv -l that restores settings: lilv reads the state from
    folder/state.ttl, as its own subject; the plug-in's state block in it is the one the LV2
    wrapper saves (velmora-host's own state file has another subject and no prefixes, which
    lilv does not accept)."""
    folder.mkdir()
    block = standalone.plugin_state(settings, folder)
    (folder / "state.ttl").write_text(
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        f"<> a pset:Preset ;\n\tlv2:appliesTo <{LV2_URI}> ;\n"
        f"\tstate:state [ <{LV2_URI}:StateString> \"{block}\" ] .\n")
    return folder


def compared(reference, recording):
    """Where reference starts in recording and the largest difference in each frame from there,
    or (None, None) when the recording does not hold the whole reference."""
    try:
        played, offset = audio.aligned(reference, recording)
    except AssertionError:
        return None, None
    return offset, np.max(np.abs(played - reference), axis=1)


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
        transport complained of."""
        client = f"velmora-jalv-{os.getpid()}"
        command = ["jalv", "-n", client, "-x"] + (["-l", state] if state else []) + [LV2_URI]
        # Its console ends when its standard input does: a pipe held open until it is stopped.
        with running(command, env=self.env, log=folder / "jalv.log", stdin=subprocess.PIPE) as jalv:
            with jalv.popen.stdin:
                wait_until(lambda: f"{client}:audio_out_2" in jack_ports(self.env) or not jalv.running(),
                           "jalv's JACK ports")
                self.assertTrue(jalv.running(), jalv.output())
                server_said = len(self.jack_log.read_text(errors="replace"))
                recording = audio.play_and_record(self.env, self.source, f"{client}:audio_in_%d",
                                                  f"{client}:audio_out_%d", folder / "recording.wav", folder)
                self.assertTrue(jalv.running(), jalv.output())
        said = "".join((folder / log).read_text(errors="replace") for log in ("jack-play.log", "jack-record.log"))
        said += self.jack_log.read_text(errors="replace")[server_said:]
        return recording, [line for line in said.splitlines() if any(t in line for t in TRANSPORT_TROUBLE)]

    def test_plays_the_source_as_the_vst3_bundle_renders_it(self):
        for label, settings in [("defaults", []), ("TUBE at 80 %", ["Model=TUBE", "Intensity=80"])]:
            with self.subTest(label):
                folder = Path(tempfile.mkdtemp(dir=self.scratch))
                state = write_state(settings, folder / "state") if settings else None
                reference = audio.render(self.source, folder / "reference.wav", settings)
                for attempt in (1, 2):
                    recording, trouble = self.play_through_jalv(folder, state)
                    offset, difference = compared(reference, recording)
                    if not trouble or (offset is not None and difference.max() <= 1e-6):
                        break
                    print(f"{label}: play {attempt} does not match, and the transport said: {trouble}")
                self.assertIsNotNone(offset, f"the recording does not hold the whole render; the transport said: {trouble}")
                differing = np.flatnonzero(difference > 1e-6)
                print(f"{label}: reference at frame {offset} of the recording, largest difference "
                      f"{difference.max():g}, first differing frame {differing[0] if len(differing) else None}")
                self.assertLessEqual(float(difference.max()), 1e-6, f"the transport said: {trouble}")

                # What it played is the input shaped, not the input passed through.
                through, _ = audio.aligned(self.signal, recording)
                self.assertGreater(float(np.max(np.abs(through - self.signal))), 0.01)


if __name__ == "__main__":
    unittest.main()
