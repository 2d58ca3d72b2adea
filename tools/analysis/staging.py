"""Folders that appear whole or not at all: written beside their destination, then renamed."""

import os
import shutil
import tempfile
from pathlib import Path


class StagingError(Exception):
    pass


class StagedFolder:
    """A temporary folder next to `destination` that `commit` renames into place (replacing
    what was there) and `discard` removes."""

    def __init__(self, destination):
        self.destination = Path(destination)
        if self.destination.exists() and not self.destination.is_dir():
            raise StagingError(f"cannot write {self.destination}: it exists and is not a folder")
        try:
            self.destination.parent.mkdir(parents=True, exist_ok=True)
            self.path = Path(tempfile.mkdtemp(prefix=f".{self.destination.name}.partial-",
                                              dir=self.destination.parent))
            # mkdtemp makes it private; a report is meant to be read by others too.
            os.chmod(self.path, 0o755)
        except OSError as error:
            where = "" if ".partial-" in str(error.filename) else f" ({error.filename})"
            raise StagingError(f"cannot write {self.destination}: {error.strerror or error}{where}") from error

    def commit(self):
        old = None
        if self.destination.exists():
            old = Path(tempfile.mkdtemp(prefix=f".{self.destination.name}.old-", dir=self.destination.parent))
            os.rename(self.destination, old / "previous")
        os.rename(self.path, self.destination)
        if old is not None:
            shutil.rmtree(old, ignore_errors=True)

    def discard(self):
        shutil.rmtree(self.path, ignore_errors=True)


def replace_file(path, text):
    """Writes `text` to `path` through a temporary file beside it, so a reader never sees half."""
    path = Path(path)
    fd, temporary = tempfile.mkstemp(prefix=f".{path.name}.partial-", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(temporary, path.stat().st_mode & 0o777 if path.exists() else 0o644)
        os.replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise
