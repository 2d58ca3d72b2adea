"""Where the build put what the format tests use: the tree's artefacts.json, which ctest names
in VELMORA_ARTEFACTS (tests/formats/CMakeLists.txt)."""

import os
from pathlib import Path

from velmora import artefacts

_tree = artefacts.from_environment()
LV2_BUNDLE = _tree.path("lv2_bundle")
LV2_URI = _tree.text("lv2_uri")
VST3_BUNDLE = _tree.path("vst3_bundle")
STANDALONE_PROGRAM = _tree.path("standalone_program")
HOST_PROGRAM = _tree.path("host_program")
# The editor tests' measures as programs: whether a picture shows the page, a process's descendants.
PAGE_CHECK_PROGRAM = _tree.path("page_check_program")
PROCESS_TREE_PROGRAM = _tree.path("process_tree_program")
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
