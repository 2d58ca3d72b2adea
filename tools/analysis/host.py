"""Runs Velmora through `velmora-host`: what the bundle offers, and renders of WAV files."""

import re
from dataclasses import dataclass, field

import numpy as np
import soundfile

from velmora import host
from velmora.host import HostError


@dataclass
class PluginInfo:
    name: str
    version: str
    models: list = field(default_factory=list)
    qualities: list = field(default_factory=list)
    latency: dict = field(default_factory=dict)  # quality name -> samples at 48 kHz


def _values_of(info_text, parameter):
    match = re.search(r"^\s*\d+\s+" + re.escape(parameter) + r"\s.*?values (.+?), \d+ steps", info_text, re.M)
    return [v.strip() for v in match.group(1).split("|")] if match else []


def parse_info(text):
    """Reads `velmora-host info`: identity, the Model and Quality choices, latency per quality."""
    name = re.search(r"^\s*name\s+(.+)$", text, re.M)
    version = re.search(r"^\s*version\s+(.+)$", text, re.M)
    latency = {q: int(n) for q, n in re.findall(r"^\s*Quality (\S+)\s+(\d+) samples", text, re.M)}
    return PluginInfo(name.group(1).strip() if name else "", version.group(1).strip() if version else "",
                      _values_of(text, "Model"), _values_of(text, "Quality"), latency)


class Host:
    def __init__(self, executable, bundle):
        self.executable = str(executable)
        self.bundle = str(bundle)

    def _run(self, *args):
        return host.run(self.executable, self.bundle, *args)

    def info(self):
        try:
            info = parse_info(self._run("info"))
        except HostError as error:
            raise HostError(f"{self.bundle} is not a loadable Velmora bundle: {error}") from error
        if info.name != "Velmora" or not info.models or not info.qualities:
            raise HostError(f"{self.bundle} is not a Velmora bundle (it loads as \"{info.name}\")")
        return info

    def render(self, signal, rate, settings, work_dir, tag):
        """Renders a mono signal through the plug-in as identical stereo channels and returns
        the left output channel. The host drops the latency the plug-in reports from the start
        of the output (--compensate-latency), so output sample i answers input sample i, to
        within the fraction of a sample by which the reported latency is rounded down."""
        source, target = work_dir / f"{tag}-in.wav", work_dir / f"{tag}-out.wav"
        stereo = np.repeat(np.asarray(signal, dtype=np.float32)[:, None], 2, axis=1)
        soundfile.write(source, stereo, rate, subtype="FLOAT")
        sets = [a for name, value in settings.items() for a in ("--set", f"{name}={value}")]
        self._run("render", str(source), str(target), *sets, "--compensate-latency", "--no-progress")
        out, out_rate = soundfile.read(target, dtype="float64", always_2d=True)
        source.unlink()
        target.unlink()
        if out_rate != rate or len(out) != len(signal):
            raise HostError(f"render of {tag} came back with {len(out)} frames at {out_rate} Hz")
        return out[:, 0]
