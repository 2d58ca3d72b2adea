"""A state folder for jalv -l, which restores the plug-in's state before jalv starts it."""

from artefacts import LV2_BUNDLE, host


def write_state(env, settings, folder):
    """A state folder that restores settings (velmora-host --set arguments): lilv reads the state
    from folder/state.ttl, as its own subject. velmora-host's LV2 preset is such a file (its own
    state file has another subject and no prefixes, which lilv does not accept)."""
    folder.mkdir()
    host(env, LV2_BUNDLE, "preset", "save", folder / "state.ttl", "--name", "jalv -l", settings=settings)
    return folder
