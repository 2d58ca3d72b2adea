"""Where the build put what the format tests use: ctest passes the paths in the environment
(tests/formats/CMakeLists.txt), from the build's own artefact paths."""

import os
import subprocess
from pathlib import Path

LV2_BUNDLE = Path(os.environ["VELMORA_LV2_BUNDLE"])
LV2_URI = os.environ["VELMORA_LV2_URI"]
VST3_BUNDLE = Path(os.environ["VELMORA_VST3_BUNDLE"])
STANDALONE_PROGRAM = Path(os.environ["VELMORA_STANDALONE_PROGRAM"])
HOST_PROGRAM = Path(os.environ["VELMORA_HOST_PROGRAM"])
# The editor tests' measures as programs: whether a picture shows the page, a process's descendants.
PAGE_CHECK_PROGRAM = Path(os.environ["VELMORA_PAGE_CHECK_PROGRAM"])
PROCESS_TREE_PROGRAM = Path(os.environ["VELMORA_PROCESS_TREE_PROGRAM"])
PRESETS_DIR = Path(os.environ["VELMORA_PRESETS_DIR"])
PRESET_TABLE = Path(os.environ["VELMORA_PRESET_TABLE"])
# Where a test leaves what a person may want to look at afterwards (screenshots).
TEST_ARTEFACTS = Path(os.environ["VELMORA_TEST_ARTEFACTS"])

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
