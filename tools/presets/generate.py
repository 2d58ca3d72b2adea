"""Writes every factory preset in both formats from the table, through the built plug-in itself:
velmora-host loads each bundle, sets the preset's parameters and writes the preset from the
state the plug-in's wrapper returns. The folder appears whole or not at all:

    OUT/vst3/VENDOR/PLUGIN/NAME.vstpreset    as in the per-user VST3 preset folder
    OUT/lv2/PLUGIN-presets.lv2/              an LV2 bundle: manifest.ttl and one file per preset
"""

from pathlib import Path

from analysis.staging import StagedFolder
from velmora.host import run as run_host

from . import product as product_module
from . import table as table_module

LV2_PREFIXES = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n")


def vst3_folder(out, product):
    return Path(out) / "vst3" / product.manufacturer / product.name


def lv2_bundle(out, product):
    return Path(out) / "lv2" / f"{product.name}-presets.lv2"


def manifest(presets, uri):
    """The bundle's manifest: each preset file, and the plug-in it applies to, so that a host
    finds the presets without reading every file."""
    entries = [f"<{p.file_stem}.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\trdfs:seeAlso <{p.file_stem}.ttl> .\n"
               for p in presets]
    return LV2_PREFIXES + "\n" + "\n".join(entries)


def write(host, vst3, lv2, out, table=table_module.TABLE):
    presets = table_module.load(table)
    product = product_module.read(host, vst3, lv2)
    wrong = table_module.problems(presets, product.parameters)
    if wrong:
        raise table_module.TableError(f"{table}:\n  " + "\n  ".join(wrong))

    staged = StagedFolder(out)
    try:
        vst3_dir, lv2_dir = vst3_folder(staged.path, product), lv2_bundle(staged.path, product)
        vst3_dir.mkdir(parents=True)
        lv2_dir.mkdir(parents=True)
        for preset in presets:
            about = ["--name", preset.name, "--comment", preset.description, *preset.host_arguments()]
            run_host(host, vst3, "preset", "save", vst3_dir / f"{preset.name}.vstpreset", *about)
            run_host(host, lv2, "preset", "save", lv2_dir / f"{preset.file_stem}.ttl", *about)
        (lv2_dir / "manifest.ttl").write_text(manifest(presets, product.uri), encoding="utf-8")
    except BaseException:
        staged.discard()
        raise
    staged.commit()
    return presets, product
