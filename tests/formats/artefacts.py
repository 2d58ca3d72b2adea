"""Where the build put what the format tests use: the tree's artefacts.json, which ctest names
in VELMORA_ARTEFACTS (tests/formats/CMakeLists.txt)."""

import os
import subprocess
from pathlib import Path

from velmora import artefacts

_tree = artefacts.from_environment()
LV2_BUNDLE = _tree.path("lv2_bundle")
LV2_URI = _tree.text("lv2_uri")
VST3_BUNDLE = _tree.path("vst3_bundle")
STANDALONE_PROGRAM = _tree.path("standalone_program")
HOST_PROGRAM = _tree.path("host_program")
PRESETS_DIR = _tree.path("presets_dir")
PRESET_TABLE = _tree.path("preset_table")
# Where a test leaves what a person may want to look at afterwards (screenshots).
TEST_ARTEFACTS = _tree.path("test_artefacts") / "formats"

# The editor tests' description of the page: its size and where its controls are.
PAGE_LAYOUT_HEADER = Path(__file__).resolve().parent.parent / "editor" / "PagePixels.h"


def lv2_environment():
    """The environment in which lilv's tools see the built bundle and nothing else of ours."""
    env = dict(os.environ)
    env["LV2_PATH"] = str(LV2_BUNDLE.parent)
    return env


def host(env, bundle, *arguments, settings=()):
    """Runs velmora-host with bundle and arguments, settings as --set arguments, in env, which
    names the test's own X display: the plug-in opens one whenever it can, and with none named
    it meets whichever server runs as :0 and fails when that one ends. Returns what it printed,
    or fails with what it said."""
    command = [HOST_PROGRAM, "--plugin", bundle, *arguments]
    for setting in settings:
        command += ["--set", setting]
    done = subprocess.run([str(c) for c in command], env=env, capture_output=True, text=True)
    assert done.returncode == 0, f"{' '.join(map(str, command))} ended with status {done.returncode}: {done.stderr}"
    return done.stdout
