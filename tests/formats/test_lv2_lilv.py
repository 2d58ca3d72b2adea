"""The built LV2 bundle as lilv, the library most Linux LV2 hosts use, finds it: through Debian's
lv2ls and lv2info with LV2_PATH pointing at the build, as a host searching ~/.lv2 would."""

import re
import subprocess
import tempfile
import unittest
from pathlib import Path

import rdflib
from rdflib.namespace import RDF, RDFS

from artefacts import LV2_URI, lv2_environment
from expected_parameters import PARAMETERS as EXPECTED, plain_range

LV2 = rdflib.Namespace("http://lv2plug.in/ns/lv2core#")
PATCH = rdflib.Namespace("http://lv2plug.in/ns/ext/patch#")

# The plug-in's parameters as the framework publishes them to LV2 hosts: property URIs under the
# plug-in's, in the plug-in's order, with (label, minimum, maximum, default, choice labels).
PARAMETERS = [(p["id"], p["name"], *plain_range(p), p["default"], p.get("choices", [])) for p in EXPECTED]


def run(*command):
    return subprocess.run(command, env=lv2_environment(), check=True, capture_output=True, text=True).stdout


def ports(info):
    """lv2info's port sections: index -> {field: [values]}."""
    result = {}
    for index, body in re.findall(r"^\tPort (\d+):\n((?:\t\t.*\n?)*)", info, re.M):
        fields, key = {}, None
        for line in body.splitlines():
            match = re.match(r"\t\t(\w[\w ]*):\s+(.*)", line)
            if match:
                key = match.group(1)
                fields.setdefault(key, []).append(match.group(2).strip())
            elif key and line.strip():
                fields[key].append(line.strip())
        result[int(index)] = fields
    return result


class Lv2ToolsFindThePlugin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.info = run("lv2info", LV2_URI)

    def test_lv2ls_lists_it_once(self):
        self.assertEqual(run("lv2ls").split(), [LV2_URI])

    def test_lv2info_shows_name_vendor_and_x11_ui(self):
        self.assertRegex(self.info, r"\n\tName:\s+Velmora\n")
        self.assertRegex(self.info, r"\n\tAuthor:\s+Tarnwick Audio\n")
        self.assertRegex(self.info, r"Class:\s+http://lv2plug.in/ns/extensions/ui#X11UI")

    def test_lv2info_shows_two_audio_inputs_two_outputs_and_the_latency_port(self):
        found = ports(self.info)
        audio = {direction: sorted(p["Symbol"][0] for p in found.values()
                                   if "http://lv2plug.in/ns/lv2core#AudioPort" in p["Type"]
                                   and f"http://lv2plug.in/ns/lv2core#{direction}Port" in p["Type"])
                 for direction in ("Input", "Output")}
        self.assertEqual(audio, {"Input": ["audio_in_1", "audio_in_2"], "Output": ["audio_out_1", "audio_out_2"]})

        latency = int(re.search(r"Has latency:\s+yes, reported by port (\d+)", self.info).group(1))
        self.assertEqual(found[latency]["Symbol"], ["latency"])
        self.assertIn("http://lv2plug.in/ns/lv2core#OutputPort", found[latency]["Type"])
        self.assertIn("http://lv2plug.in/ns/lv2core#reportsLatency", found[latency]["Properties"])

    def test_the_four_parameters_with_ranges_defaults_and_choices(self):
        # lv2info -p writes what lilv knows of the plug-in, the parameters it lists among it;
        # what each parameter is comes from the data files lilv reports for the plug-in.
        with tempfile.TemporaryDirectory() as folder:
            description = Path(folder) / "plugin.ttl"
            run("lv2info", "-p", str(description), LV2_URI)
            graph = rdflib.Graph().parse(description, format="turtle")

        data_files = re.search(r"Data URIs:\s+((?:\S+\s*\n\s*)+?)\s*Required", self.info).group(1).split()
        for uri in data_files:
            graph.parse(uri, format="turtle")

        plugin = rdflib.URIRef(LV2_URI)
        expected_uris = {rdflib.URIRef(f"{LV2_URI}:{pid}") for pid, *_ in PARAMETERS}
        self.assertEqual(set(graph.objects(plugin, PATCH.writable)), expected_uris)
        self.assertEqual(set(graph.objects(plugin, PATCH.readable)), expected_uris)

        for pid, label, minimum, maximum, default, choices in PARAMETERS:
            with self.subTest(pid):
                p = rdflib.URIRef(f"{LV2_URI}:{pid}")
                self.assertIn((p, RDF.type, LV2.Parameter), graph)
                self.assertEqual(str(graph.value(p, RDFS.label)), label)
                self.assertEqual([float(graph.value(p, key)) for key in (LV2.minimum, LV2.maximum, LV2.default)],
                                 [minimum, maximum, default])
                points = sorted((float(graph.value(point, RDF.value)), str(graph.value(point, RDFS.label)))
                                for point in graph.objects(p, LV2.scalePoint))
                self.assertEqual(points, [(float(i), text) for i, text in enumerate(choices)])


if __name__ == "__main__":
    unittest.main()
