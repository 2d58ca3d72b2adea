"""A state folder for jalv -l, which restores the plug-in's state before jalv starts it."""

from artefacts import HOST_PROGRAM, LV2_BUNDLE
from velmora import host


def write_state(settings, folder):
    """A state folder that restores settings (velmora-host --set arguments): lilv reads the state
    from folder/state.ttl, as its own subject. velmora-host's LV2 preset is such a file (its own
    state file has another subject and no prefixes, which lilv does not accept)."""
    folder.mkdir()
    host.run(HOST_PROGRAM, LV2_BUNDLE, "preset", "save", folder / "state.ttl", "--name", "jalv -l", settings=settings)
    return folder
