"""A state folder for jalv -l, which restores the plug-in's state before jalv starts it."""

import standalone
from artefacts import LV2_URI


def write_state(settings, folder):
    """A state folder that restores settings (velmora-host --set arguments): lilv reads the state
    from folder/state.ttl, as its own subject; the plug-in's state block in it is the one the LV2
    wrapper saves (velmora-host's own state file has another subject and no prefixes, which lilv
    does not accept)."""
    folder.mkdir()
    block = standalone.plugin_state(settings, folder)
    (folder / "state.ttl").write_text(
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
        f"<> a pset:Preset ;\n\tlv2:appliesTo <{LV2_URI}> ;\n"
        f"\tstate:state [ <{LV2_URI}:StateString> \"{block}\" ] .\n")
    return folder
