"""The editor tests' measures as the format tests call them: velmora-page-check tells a window
that shows the page from one that does not, in the area of a screenshot it is given, and
velmora-process-tree lists what a process has started, itself left out. A check that passed
everything would let the format tests pass on a blank window or with a process left behind."""

import contextlib
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from PIL import Image

from artefacts import HOST_PROGRAM, PAGE_CHECK_PROGRAM, PROCESS_TREE_PROGRAM, VST3_BUNDLE
from screen import PAGE_SIZE
from services import running, running_descendants, wait_until, x_server
from velmora import host


def page_check(*arguments):
    done = subprocess.run([PAGE_CHECK_PROGRAM, *map(str, arguments)], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines(), done.stderr


class PageCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = contextlib.ExitStack()
        cls.scratch = Path(cls.services.enter_context(tempfile.TemporaryDirectory()))
        env = dict(os.environ, DISPLAY=cls.services.enter_context(x_server()))
        cls.page = cls.scratch / "page.png"
        host.run(HOST_PROGRAM, VST3_BUNDLE, "editor", "--seconds", "0", "--screenshot", cls.page, env=env)

        # The page where a window would show it on a screen, the rest of the screen black.
        cls.at = (100, 50)
        cls.screen = cls.scratch / "screen.png"
        screen = Image.new("RGB", (1024, 768))
        screen.paste(Image.open(cls.page), cls.at)
        screen.save(cls.screen)

    @classmethod
    def tearDownClass(cls):
        cls.services.close()

    def test_tells_the_page_from_what_is_not_the_page(self):
        x, y = self.at
        width, height = PAGE_SIZE
        blank = self.scratch / "blank.png"
        Image.new("RGB", PAGE_SIZE, "white").save(blank)
        cases = [
            ("the editor's screenshot", [self.page], 0, ""),
            ("the page's area of a screen", [self.screen, x, y, width, height], 0, ""),
            ("an area beside the page", [self.screen, x + 20, y, width, height], 1, "the frame covers only"),
            ("a blank window", [blank], 1, "paper covers only 0.0 %"),
            ("a whole screen", [self.screen], 1, "the picture is 1024 x 768 pixels"),
        ]
        for label, arguments, status, fault in cases:
            with self.subTest(label):
                code, faults, stderr = page_check(*arguments)
                self.assertEqual(code, status, f"{faults} {stderr}")
                if fault:
                    self.assertTrue(any(fault in line for line in faults), faults)
                else:
                    self.assertEqual(faults, [])

    def test_refuses_what_it_cannot_measure(self):
        cases = [
            ("no picture", []),
            ("not a picture", [Path(__file__)]),
            ("an area off the picture", [self.page, 700, 0, 10, 10]),
        ]
        for label, arguments in cases:
            with self.subTest(label):
                code, faults, _ = page_check(*arguments)
                self.assertEqual((code, faults), (2, []))


class ProcessTree(unittest.TestCase):
    def test_lists_running_descendants_without_itself(self):
        with tempfile.TemporaryDirectory() as scratch:
            with running(["sh", "-c", "sleep 600 & echo started; wait"], log=Path(scratch) / "sh.log") as shell:
                wait_until(lambda: "started" in shell.output(), "the shell to start its child")
                listed = running_descendants()
                self.assertEqual(listed.get(shell.pid), "sh")
                sleeper = [pid for pid, name in listed.items() if name == "sleep"]
                self.assertEqual(len(sleeper), 1, listed)
                self.assertNotIn(PROCESS_TREE_PROGRAM.name[:15], listed.values())
                self.assertEqual(running_descendants(shell.pid), {sleeper[0]: "sleep"})
            wait_until(lambda: not set(running_descendants()) & {shell.pid, sleeper[0]}, "the stopped processes to go")


if __name__ == "__main__":
    unittest.main()
