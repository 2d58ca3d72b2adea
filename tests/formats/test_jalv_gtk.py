"""The LV2 bundle in Debian's jalv with its GTK front-end, on a private JACK server and X display:
jalv shows the plug-in's page in its window; the plug-in answers jalv's request for its
parameter values (a patch:Get when the UI opens) with each value, at the defaults and after a
restored state; and a click on a model button goes from the page to the plug-in, which reports
its new MODEL value back to the host."""

import contextlib
import os
import re
import tempfile
import unittest
from pathlib import Path

import audio
import expected_parameters
import screen
from artefacts import HOST_PROGRAM, LV2_BUNDLE, LV2_URI, lv2_environment
from jalv_state import write_state
from services import jack_ports, jack_server, running, wait_until, x_server
from velmora import host

MODELS = expected_parameters.choices("MODEL")


def reported_values(console):
    """[(parameter ID, value)] that the plug-in has sent to the host, in order, from jalv's --dump
    output."""
    return [(pid, float(value)) for pid, value in re.findall(
        rf'## Plugin => UI \(\d+ bytes\) ##\n\[\]\n\ta patch:Set ;\n\tpatch:property <{re.escape(LV2_URI)}:(\w+)> ;\n'
        r'\tpatch:value "([-\d.]+)"', console)]


def reported_models(console):
    return [int(value) for pid, value in reported_values(console) if pid == "MODEL"]


def asked_for_values(console):
    """Whether jalv asked the plug-in for all its parameter values (a patch:Get with no property)."""
    return re.search(r'## UI => Plugin \(\d+ bytes\) ##\n\[\]\n\ta patch:Get \.', console) is not None


def values_restored_by(settings, folder):
    """{parameter ID: plain value} that an instance holds with settings (velmora-host --set
    arguments), from the state the plug-in itself saves."""
    saved = folder / "expected.ttl"
    host.run(HOST_PROGRAM, LV2_BUNDLE, "state", "save", saved, settings=settings)
    shown = host.run(HOST_PROGRAM, LV2_BUNDLE, "state", "show", saved)
    return {pid: float(value) for pid, value in re.findall(r"PARAM (\w+) = ([-\d.]+)", shown)}


class JalvGtkShowsThePage(unittest.TestCase):
    def setUp(self):
        services = contextlib.ExitStack()
        self.addCleanup(services.close)
        self.scratch = Path(services.enter_context(tempfile.TemporaryDirectory()))
        display = services.enter_context(x_server())
        jack = services.enter_context(jack_server(self.scratch / "jackd.log"))
        self.env = dict(lv2_environment(), DISPLAY=display, JACK_DEFAULT_SERVER=jack)

    @contextlib.contextmanager
    def jalv(self, folder, state=None):
        """jalv.gtk3 with the plug-in, restoring state if given, once its JACK ports are up; it is
        stopped when the case ends. --dump prints what passes between the plug-in and its UI;
        stdbuf makes jalv write each line as it comes rather than when it exits."""
        client = f"velmora-jalv-{os.getpid()}"
        command = ["stdbuf", "-oL", "jalv.gtk3", "--dump", f"--jack-name={client}", "--exact-jack-name"]
        with running(command + (["-l", state] if state else []) + [LV2_URI], env=self.env,
                     log=folder / "jalv.log") as jalv:
            wait_until(lambda: f"{client}:audio_out_2" in jack_ports(self.env) or not jalv.running(),
                       "jalv's JACK ports")
            self.assertTrue(jalv.running(), jalv.output())
            yield jalv

    def page(self, jalv):
        def shown():
            self.assertTrue(jalv.running(), jalv.output())
            geometry = screen.page_window(self.env)
            if not geometry:
                return None
            return geometry if not screen.page_faults(self.env, geometry, self.scratch / "screen.png") else None
        return wait_until(shown, "jalv's window to show the page", interval=0.5)

    def values_reported(self, jalv, expected_ids):
        """The latest value the plug-in reported for each parameter, once it has reported all."""
        def all_reported():
            latest = dict(reported_values(jalv.output()))
            return latest if set(latest) >= expected_ids else None
        return wait_until(all_reported, f"the plug-in's report of {sorted(expected_ids)}")

    def test_answers_the_hosts_request_for_the_parameter_values(self):
        for label, settings in audio.SETTINGS_COMPARED:
            with self.subTest(label):
                folder = Path(tempfile.mkdtemp(dir=self.scratch))
                expected = values_restored_by(settings, folder)
                state = write_state(settings, folder / "state") if settings else None
                with self.jalv(folder, state) as jalv:
                    reported = self.values_reported(jalv, set(expected))
                    self.assertTrue(asked_for_values(jalv.output()), "jalv asks for the values when its UI opens")
                    self.assertEqual({pid: reported[pid] for pid in expected}, expected)

    def test_a_click_on_each_model_button_reaches_the_plugin(self):
        with self.jalv(self.scratch) as jalv:
            x, y, _, _ = self.page(jalv)
            # The answer to jalv's request for the values, before any click: the default model.
            self.assertEqual(self.values_reported(jalv, {"MODEL"})["MODEL"], MODELS.index("MAGNETIC"))
            before = len(reported_models(jalv.output()))

            # From the default MAGNETIC through the others and back to it.
            clicked = MODELS[1:] + MODELS[:1]
            for count, model in enumerate(clicked, start=before + 1):
                with self.subTest(model):
                    screen.click(self.env, *screen.centre_of(model.lower(), x, y))
                    reports = wait_until(lambda: len(reported_models(jalv.output())) >= count and
                                         reported_models(jalv.output()),
                                         f"the plug-in's report of MODEL {model}")
                    self.assertEqual(reports[count - 1], MODELS.index(model))


if __name__ == "__main__":
    unittest.main()
