"""The factory presets' table (presets/factory.json), the one source of every preset file, and its
checks against itself and against the plug-in's parameters as a host sees them."""

import json
import re
from dataclasses import dataclass
from pathlib import Path

TABLE = Path(__file__).resolve().parents[2] / "presets" / "factory.json"


class TableError(Exception):
    pass


@dataclass(frozen=True)
class Preset:
    name: str
    description: str
    settings: dict  # parameter ID -> value as the parameter shows it ("TUBE", "On") or a number

    def host_arguments(self):
        """velmora-host's SETTINGS for this preset, by the plug-in's own parameter IDs."""
        return [a for pid, value in self.settings.items() for a in ("--set", f"{pid}={value}")]

    @property
    def file_stem(self):
        """The LV2 preset's file name without extension: the name in lower case, words joined
        by hyphens, so that it needs no escaping in a URI."""
        return re.sub(r"[^a-z0-9]+", "-", self.name.lower()).strip("-")


def load(path=TABLE):
    try:
        data = json.loads(Path(path).read_text(encoding="utf-8"))
        return [Preset(p["name"], p["description"], dict(p["settings"])) for p in data["presets"]]
    except (OSError, ValueError, KeyError, TypeError) as error:
        raise TableError(f"{path}: not a preset table ({error})") from error


def problems(presets, parameters):
    """What is wrong with the table, given the plug-in's parameters ({ID: Parameter}); empty if
    nothing is."""
    found = []
    names = [p.name for p in presets]
    for name in sorted({n for n in names if names.count(n) > 1}):
        found.append(f"the name \"{name}\" is used more than once")
    stems = [p.file_stem for p in presets]
    for stem in sorted({s for s in stems if stems.count(s) > 1 or not s}):
        found.append(f"the file name \"{stem}\" would be shared by several presets")
    for preset in presets:
        where = f"\"{preset.name}\""
        if preset.name != preset.name.strip() or not preset.name.strip():
            found.append(f"{where}: a name must be text without leading or trailing spaces")
        if "/" in preset.name or preset.name.startswith("."):
            found.append(f"{where}: a name is also a file name (the VST3 preset's), so no \"/\" and no leading \".\"")
        if not preset.description.strip() or "\n" in preset.description:
            found.append(f"{where}: the description must be one line of text")
        if set(preset.settings) != set(parameters):
            found.append(f"{where}: sets {sorted(preset.settings)}, not the plug-in's {sorted(parameters)}")
        for pid, value in preset.settings.items():
            if pid in parameters and not parameters[pid].accepts(value):
                found.append(f"{where}: {pid} = {value!r} is not one of {parameters[pid].describe()}")
    return found
