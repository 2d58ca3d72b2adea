"""What the built plug-in says of itself through velmora-host: its identity and its parameters
with their IDs, ranges and choices. Read from an LV2 bundle, whose host shows each parameter's
ID (as the end of its property URI)."""

import re
from dataclasses import dataclass, field

from velmora.host import HostError, run as run_host


@dataclass(frozen=True)
class Parameter:
    pid: str
    name: str
    choices: tuple = ()      # the texts of a choice or switch, in order
    minimum: float = None    # a number's range
    maximum: float = None
    step: float = None       # its interval, from the decimals the host shows

    def accepts(self, value):
        if self.choices:
            return isinstance(value, str) and value in self.choices
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            return False
        on_step = abs(round(value / self.step) * self.step - value) < 1e-9 if self.step else True
        return self.minimum <= value <= self.maximum and on_step

    def describe(self):
        return ", ".join(self.choices) if self.choices else f"{self.minimum:g} to {self.maximum:g} in steps of {self.step:g}"


@dataclass
class Product:
    name: str
    manufacturer: str
    category: str
    uri: str
    parameters: dict = field(default_factory=dict)  # ID -> Parameter, without the host's bypass


def _field(text, name):
    match = re.search(rf"^\s+{name}\s+(.*)$", text, re.M)
    return match.group(1).strip() if match else ""


def parse_info(lv2_info, vst3_info):
    """The product from `velmora-host info` of its LV2 bundle (IDs, choices, URI) and of its VST3
    bundle (name, vendor, category, and the number steps it shows)."""
    product = Product(_field(vst3_info, "name"), _field(vst3_info, "manufacturer"), _field(vst3_info, "category"),
                      _field(lv2_info, "file"))
    decimals = {name: len(d) for name, d in re.findall(r"^\s+\d+\s+(.+?)\s{2,}\S+\s+default .*?values "
                                                        r"-?\d+(?:\.(\d+))? to", vst3_info, re.M)}
    rows = re.findall(r"^\s+\d+\s+(.+?)\s{2,}des:\S+:(\w+)\s+default .*?values (.+?), (?:\d+ steps|continuous)",
                      lv2_info, re.M)
    for name, pid, values in rows:
        span = re.fullmatch(r"(-?[\d.]+) to (-?[\d.]+)(?: \S+)?", values)
        if span:
            step = 10.0 ** -decimals.get(name, 0)
            product.parameters[pid] = Parameter(pid, name, minimum=float(span.group(1)),
                                                maximum=float(span.group(2)), step=step)
        else:
            product.parameters[pid] = Parameter(pid, name, choices=tuple(v.strip() for v in values.split("|")))
    if not product.parameters or not product.uri:
        raise HostError("velmora-host info showed no parameters or no LV2 URI")
    return product


def read(host, vst3_bundle, lv2_bundle):
    return parse_info(run_host(host, lv2_bundle, "info"), run_host(host, vst3_bundle, "info"))
