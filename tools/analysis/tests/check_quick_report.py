"""A short run of scripts/analyze.sh through a build tree's bundle and velmora-host: the report,
its pictures and the one result every build must keep (oversampling lowers DIODE's aliasing),
and the errors that must leave no report behind. Needs the tree built; ctest names it (the
label analysis)."""

import json
import os
import re
import subprocess
import tempfile
import unittest
from pathlib import Path

from velmora import artefacts

ROOT = Path(__file__).resolve().parents[3]
TREE = artefacts.from_environment()
BUNDLE = TREE.path("vst3_bundle")


def analyze(*args):
    # analyze.sh takes velmora-host from the tree VELMORA_BUILD_DIR names: this one.
    env = dict(os.environ, VELMORA_BUILD_DIR=str(TREE.file.parent))
    return subprocess.run(["bash", str(ROOT / "scripts/analyze.sh"), *args], capture_output=True, text=True, env=env)


class QuickReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="velmora-report-test-")
        cls.out = Path(cls.folder.name) / "report"
        cls.done = analyze(str(BUNDLE), "--quick", "--models", "DIODE", "--out", str(cls.out))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_run_ends_with_the_report_path_after_its_progress(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual(self.done.stdout.strip().splitlines()[-1], str(self.out / "index.html"))
        self.assertRegex(self.done.stderr, r"case 1 of (\d+): DIODE")

    def test_every_picture_on_the_page_is_a_png(self):
        page = (self.out / "index.html").read_text(encoding="utf-8")
        pictures = re.findall(r'<img src="([^"]+)"', page)
        for name in ("transfer", "harmonics", "thd", "aliasing", "response"):
            self.assertIn(f"diode-{name}.png", pictures)
        for picture in pictures:
            with self.subTest(picture=picture):
                self.assertEqual((self.out / picture).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

    def test_oversampling_lowers_diode_aliasing(self):
        aliasing = json.loads((self.out / "summary.json").read_text())["models"]["DIODE"]["aliasing_db"]
        self.assertLess(aliasing["HIGH"], aliasing["LOW"])


class Refusals(unittest.TestCase):
    # (what, arguments, exit status, what the message names)
    CASES = [
        ("unknown model", ["--models", "DIODE,FUZZ"], 2, "MAGNETIC, TUBE, TRANSFORMER, DIODE"),
        ("not a bundle", ["{folder}", "--models", "DIODE"], 1, "not a loadable Velmora bundle"),
        ("missing bundle", ["{folder}/none.vst3"], 1, "does not exist"),
        ("output below a file", ["--out", "{folder}/file/report"], 1, "cannot write"),
    ]

    def test_refused_runs_leave_no_report(self):
        for what, args, status, message in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                (Path(folder) / "file").write_text("")
                out = Path(folder) / "report"
                args = [a.format(folder=folder) for a in args]
                done = analyze(*args, *([] if "--out" in args else ["--out", str(out)]), "--quick")
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(sorted(p.name for p in Path(folder).iterdir()), ["file"])


if __name__ == "__main__":
    unittest.main()
