"""Where a build tree put each artefact, as CMake wrote it into the tree's artefacts.json
(cmake/Artefacts.cmake). ctest names that file in VELMORA_ARTEFACTS."""

import json
import os
from pathlib import Path

ENVIRONMENT_VARIABLE = "VELMORA_ARTEFACTS"


class Artefacts:
    def __init__(self, file):
        self.file = Path(file)
        self._entries = json.loads(self.file.read_text(encoding="utf-8"))

    def text(self, key):
        """The entry under key, as written; fails naming the file when the tree has none."""
        try:
            return self._entries[key]
        except KeyError:
            raise KeyError(f"{self.file} names no {key} (one of: {', '.join(sorted(self._entries))})") from None

    def path(self, key):
        return Path(self.text(key))


def from_environment():
    """The tree that VELMORA_ARTEFACTS names, as ctest sets it for the Python suites."""
    file = os.environ.get(ENVIRONMENT_VARIABLE)
    if not file:
        raise RuntimeError(f"{ENVIRONMENT_VARIABLE} does not name a build tree's artefacts.json (ctest sets it)")
    return Artefacts(file)
