"""The LV2 bundle in Debian's jalv with its GTK front-end, on a private JACK server and X display:
jalv shows the plug-in's page in its window, and a click on a model button goes from the page to
the plug-in, which reports its new MODEL value back to the host."""

import contextlib
import os
import re
import tempfile
import unittest
from pathlib import Path

import screen
from artefacts import LV2_URI, lv2_environment
from services import jack_ports, jack_server, running, wait_until, x_server

MODELS = ["MAGNETIC", "TUBE", "TRANSFORMER", "DIODE"]


def reported_models(console):
    """The MODEL values the plug-in has sent to the host, in order, from jalv's --dump output."""
    return [int(float(value)) for value in re.findall(
        rf'## Plugin => UI \(\d+ bytes\) ##\n\[\]\n\ta patch:Set ;\n\tpatch:property <{re.escape(LV2_URI)}:MODEL> ;\n'
        r'\tpatch:value "([\d.]+)"', console)]


class JalvGtkShowsThePage(unittest.TestCase):
    def setUp(self):
        services = contextlib.ExitStack()
        self.addCleanup(services.close)
        scratch = Path(services.enter_context(tempfile.TemporaryDirectory()))
        display = services.enter_context(x_server())
        jack = services.enter_context(jack_server(scratch / "jackd.log"))
        self.env = dict(lv2_environment(), DISPLAY=display, JACK_DEFAULT_SERVER=jack)
        self.scratch = scratch

        # --dump prints what passes between the plug-in and its UI; stdbuf makes jalv write
        # each line as it comes rather than when it exits.
        client = f"velmora-jalv-{os.getpid()}"
        self.jalv = services.enter_context(running(
            ["stdbuf", "-oL", "jalv.gtk3", "--dump", f"--jack-name={client}", "--exact-jack-name", LV2_URI],
            env=self.env, log=scratch / "jalv.log"))
        wait_until(lambda: f"{client}:audio_out_2" in jack_ports(self.env) or not self.jalv.running(),
                   "jalv's JACK ports")
        self.assertTrue(self.jalv.running(), self.jalv.output())

    def page(self):
        def shown():
            self.assertTrue(self.jalv.running(), self.jalv.output())
            geometry = screen.page_window(self.env)
            if not geometry:
                return None
            page = screen.crop(screen.screenshot(self.env, self.scratch / "screen.png"), *geometry)
            return geometry if not screen.page_faults(page) else None
        return wait_until(shown, "jalv's window to show the page", interval=0.5)

    def test_a_click_on_each_model_button_reaches_the_plugin(self):
        x, y, _, _ = self.page()
        self.assertEqual(reported_models(self.jalv.output()), [], "no model change before a click")

        # From the default MAGNETIC through the others and back to it.
        clicked = MODELS[1:] + MODELS[:1]
        for count, model in enumerate(clicked, start=1):
            with self.subTest(model):
                screen.click(self.env, *screen.centre_of(model.lower(), x, y))
                reports = wait_until(lambda: len(reported_models(self.jalv.output())) >= count and
                                     reported_models(self.jalv.output()),
                                     f"the plug-in's report of MODEL {model}")
                self.assertEqual(reports[count - 1], MODELS.index(model))


if __name__ == "__main__":
    unittest.main()
