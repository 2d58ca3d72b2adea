"""Where the build put what the format tests use: ctest passes the paths in the environment
(tests/formats/CMakeLists.txt), from the build's own artefact paths."""

import os
from pathlib import Path

LV2_BUNDLE = Path(os.environ["VELMORA_LV2_BUNDLE"])
LV2_URI = os.environ["VELMORA_LV2_URI"]


def lv2_environment():
    """The environment in which lilv's tools see the built bundle and nothing else of ours."""
    env = dict(os.environ)
    env["LV2_PATH"] = str(LV2_BUNDLE.parent)
    return env
