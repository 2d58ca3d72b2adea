"""What the Python tools and tests share about a build tree: where it put each artefact
(artefacts), and how velmora-host is run (host)."""
