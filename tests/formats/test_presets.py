"""The factory presets as the build writes them (presets/factory.json, tools/presets): the table
against itself and against the plug-in's parameters, one file per preset per format, the LV2
presets as lilv's tools and velmora-host find and play them (the same output as the VST3 preset
of the same name), and the blank program the framework used to publish."""

import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

import numpy as np
import soundfile

import audio
import expected_parameters
from artefacts import HOST_PROGRAM, LV2_BUNDLE, LV2_URI, PRESETS_DIR, PRESET_TABLE, VST3_BUNDLE, lv2_environment
from presets import generate, product as product_module, table as table_module
from velmora import host


def presets_environment():
    """lilv's search path with the built plug-in and the built presets' bundle, as a host that
    finds both in ~/.lv2 sees them."""
    env = lv2_environment()
    env["LV2_PATH"] = f"{LV2_BUNDLE.parent}:{lv2_presets_bundle().parent}"
    return env


def lv2_presets_bundle():
    return next((PRESETS_DIR / "lv2").glob("*.lv2"))


def product():
    return product_module.read(HOST_PROGRAM, VST3_BUNDLE, LV2_BUNDLE)


class FactoryPresetTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.presets = table_module.load(PRESET_TABLE)
        cls.product = product()

    def test_the_table_fits_itself_and_the_plugins_parameters(self):
        self.assertEqual(table_module.problems(self.presets, self.product.parameters), [])
        self.assertEqual(sorted(self.product.parameters), sorted(p["id"] for p in expected_parameters.PARAMETERS))
        for model in self.product.parameters["MODEL"].choices:
            with self.subTest(model):
                self.assertGreaterEqual(sum(p.settings["MODEL"] == model for p in self.presets), 3)
        settings = [tuple(sorted(p.settings.items())) for p in self.presets]
        self.assertEqual(len(set(settings)), len(settings), "two presets with the same settings")

    def test_the_checks_find_each_kind_of_mistake(self):
        good = self.presets[0]
        other = self.presets[1]

        def changed(preset, **settings):
            return table_module.Preset(preset.name, preset.description, {**preset.settings, **settings})

        cases = [
            ("a name used twice", [good, table_module.Preset(good.name, other.description, other.settings)], "more than once"),
            ("names that share a file", [good, table_module.Preset(good.name.upper() + "!", other.description, other.settings)],
             "file name"),
            ("an empty name", [table_module.Preset(" ", good.description, good.settings)], "name must be"),
            ("a name that is a path", [table_module.Preset("Drums/glue", good.description, good.settings)], "file name"),
            ("a description over two lines", [table_module.Preset(good.name, "one\ntwo", good.settings)], "one line"),
            ("intensity above its range", [changed(good, INTENSITY=100.1)], "INTENSITY"),
            ("intensity between steps", [changed(good, INTENSITY=33.33)], "INTENSITY"),
            ("intensity as text", [changed(good, INTENSITY="50")], "INTENSITY"),
            ("a model that does not exist", [changed(good, MODEL="FUZZ")], "MODEL"),
            ("a quality in the wrong case", [changed(good, QUALITY="high")], "QUALITY"),
            ("auto gain as a number", [changed(good, AUTOGAIN=1)], "AUTOGAIN"),
            ("a parameter left out", [table_module.Preset(good.name, good.description,
                                                          {k: v for k, v in good.settings.items() if k != "QUALITY"})],
             "not the plug-in's"),
            ("a parameter the plug-in lacks", [changed(good, DRIVE=3)], "not the plug-in's"),
        ]
        for label, presets, expected in cases:
            with self.subTest(label):
                found = table_module.problems(presets, self.product.parameters)
                self.assertTrue(any(expected in problem for problem in found), found)

    def test_one_file_per_preset_in_each_format(self):
        vst3 = generate.vst3_folder(PRESETS_DIR, self.product)
        self.assertEqual(sorted(f.name for f in vst3.iterdir()), sorted(f"{p.name}.vstpreset" for p in self.presets))
        lv2 = generate.lv2_bundle(PRESETS_DIR, self.product)
        self.assertEqual(sorted(f.name for f in lv2.iterdir()),
                         sorted([f"{p.file_stem}.ttl" for p in self.presets] + ["manifest.ttl"]))


def lv2info_presets(env):
    """The labels of the presets lv2info lists for the plug-in ("" for one without a label),
    and lv2info's whole output. It writes each label on a line of its own, indented, under
    "Presets:"."""
    info = subprocess.run(["lv2info", LV2_URI], env=env, check=True, capture_output=True, text=True).stdout
    section = info.split("\n\tPresets:", 1)[1].split("\n")[1:] if "\n\tPresets:" in info else []
    entry = "\t" + " " * 9
    labels = []
    for line in section:
        if not line.startswith(entry):
            break
        labels.append(line[len(entry):])
    return labels, info


class Lv2HostsFindAndPlayThePresets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.presets = table_module.load(PRESET_TABLE)
        cls.product = product()
        cls.scratch = Path(tempfile.mkdtemp())
        cls.source = cls.scratch / "noise.wav"
        audio.write_noise(cls.source, seconds=0.5)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def render(self, bundle, preset, target):
        host.run(HOST_PROGRAM, bundle, "render", self.source, target, "--load-preset", preset, "--no-progress",
                 env=presets_environment())
        return soundfile.read(str(target), dtype="float32", always_2d=True)[0]

    def test_lv2info_lists_every_preset_by_its_label_and_nothing_nameless(self):
        listed, info = lv2info_presets(presets_environment())
        self.assertEqual(sorted(listed), sorted(p.name for p in self.presets), info)

    def test_the_plugin_bundle_alone_offers_no_nameless_preset(self):
        # The framework used to publish the plug-in's one unnamed program as a preset labelled "".
        listed, info = lv2info_presets(lv2_environment())
        self.assertEqual(listed, [], info)
        manifest = (LV2_BUNDLE / "manifest.ttl").read_text()
        self.assertNotIn("pset:Preset", manifest)

    def test_each_lv2_preset_plays_as_the_vst3_preset_of_the_same_name(self):
        vst3_folder = generate.vst3_folder(PRESETS_DIR, self.product)
        lv2_folder = generate.lv2_bundle(PRESETS_DIR, self.product)
        dry = soundfile.read(str(self.source), dtype="float32", always_2d=True)[0]
        outputs = []
        for preset in self.presets:
            with self.subTest(preset.name):
                reference = self.render(VST3_BUNDLE, vst3_folder / f"{preset.name}.vstpreset", self.scratch / "vst3.wav")
                self.assertGreater(float(np.max(np.abs(reference - dry))), 1e-3, "the preset leaves the signal as it is")
                outputs.append(reference)
                lv2_file = lv2_folder / f"{preset.file_stem}.ttl"
                for how, which in [("by file", lv2_file), ("by file URI", lv2_file.as_uri()), ("by name", preset.name)]:
                    with self.subTest(how=how):
                        played = self.render(LV2_BUNDLE, which, self.scratch / "lv2.wav")
                        self.assertTrue(np.array_equal(played, reference),
                                        f"largest difference {np.max(np.abs(played - reference)):g}")
        # Presets with different settings sound different.
        for i, a in enumerate(outputs):
            for b in outputs[i + 1:]:
                self.assertFalse(np.array_equal(a, b))

    def test_an_unknown_preset_name_is_refused_with_the_names_on_offer(self):
        with self.assertRaises(host.HostError) as refused:
            host.run(HOST_PROGRAM, LV2_BUNDLE, "render", self.source, self.scratch / "none.wav",
                     "--load-preset", "No such preset", "--no-progress", env=presets_environment())
        self.assertEqual(refused.exception.status, 1)
        self.assertIn(self.presets[0].name, refused.exception.said)
        self.assertFalse((self.scratch / "none.wav").exists())


if __name__ == "__main__":
    unittest.main()
