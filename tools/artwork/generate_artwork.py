#!/usr/bin/python3
"""Regenerate the editor artwork in web/img: the paper background and four snake plates.

Run with Debian's Python (it has python3-pil and python3-numpy):
    /usr/bin/python3 tools/artwork/generate_artwork.py
Every random choice is seeded, so a run reproduces the committed files.
"""
import os
import sys

from PIL import Image

from paper import make_paper
from snake_plate import Plate, render_plate
import snake_poses as poses
import snake_skins as skins

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(REPO, "web", "img")

PAPER_FILE = "paper1.jpg"
PAPER_SIZE = (964, 598)
PAPER_SEED = 1871
PAPER_QUALITY = 95  # lands the file at roughly 130 KB

# One plate per saturation model; the file names are the ones the page and the
# plug-in's resource table refer to.
PLATES = [
    # MAGNETIC: a diamond-backed viper reared up from its coils, tongue out.
    Plate("snake_mobot31753000317195_0068.png", (524, 808), poses.rearing, skins.diamondback,
          elevation=40, iris=(0.85, 0.62, 0.25), pupil="slit", tongue=True, seed=3,
          body_args={"head_scale": 1.1}),
    # TUBE: a ringed coral snake lying in a loose loop across its own tail.
    Plate("snake_mobot31753000317195_0070.png", (423, 563), poses.figure_loop, skins.coral,
          elevation=60, iris=(0.25, 0.20, 0.18), pupil="round", seed=5,
          body_args={"head_scale": 0.9}),
    # TRANSFORMER: an emerald tree snake heaped in a pile, head resting on top.
    Plate("snake_NA_0145.png", (597, 774), poses.stacked_pile, skins.emerald,
          elevation=26, iris=(0.85, 0.75, 0.30), pupil="slit", seed=7),
    # DIODE: a blotched carpet python in flat coils, head laid across them towards us.
    Plate("snake_snakesaustralia00vusk_0145.png", (597, 774), poses.resting_spiral, skins.carpet,
          elevation=50, iris=(0.75, 0.55, 0.25), pupil="slit", tongue=True, seed=9,
          body_args={"head_scale": 1.05}),
]


def save_paper(path):
    image = make_paper(*PAPER_SIZE, PAPER_SEED)
    image.save(path, "JPEG", quality=PAPER_QUALITY, optimize=True, progressive=False)


def check_paper(path):
    """The page expects a baseline three-component JPEG of the agreed size."""
    with Image.open(path) as image:
        problems = []
        if image.format != "JPEG" or image.mode != "RGB":
            problems.append(f"expected an RGB JPEG, got {image.format} {image.mode}")
        if image.info.get("progressive") or image.info.get("progression"):
            problems.append("JPEG is progressive")
        if image.size != PAPER_SIZE:
            problems.append(f"size {image.size}, expected {PAPER_SIZE}")
    return problems


def check_plate(path, plate):
    """Plates must be 8-bit RGBA PNGs of the agreed size, with a clear border."""
    with Image.open(path) as image:
        problems = []
        if image.format != "PNG" or image.mode != "RGBA":
            problems.append(f"expected an RGBA PNG, got {image.format} {image.mode}")
        if image.size != tuple(plate.size):
            problems.append(f"size {image.size}, expected {plate.size}")
        alpha = image.getchannel("A")
        if alpha.getextrema()[1] < 255:
            problems.append("nothing opaque was drawn")
        border = [alpha.crop(box).getextrema()[1] for box in (
            (0, 0, image.width, 1), (0, image.height - 1, image.width, image.height),
            (0, 0, 1, image.height), (image.width - 1, 0, image.width, image.height))]
        if max(border) > 0:
            problems.append("drawing touches the edge of the image")
    return problems


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    problems = []
    paper_path = os.path.join(OUT_DIR, PAPER_FILE)
    save_paper(paper_path)
    problems += [f"{PAPER_FILE}: {p}" for p in check_paper(paper_path)]
    print(f"wrote {paper_path}")
    for plate in PLATES:
        path = os.path.join(OUT_DIR, plate.filename)
        render_plate(plate).save(path, "PNG", optimize=True)
        problems += [f"{plate.filename}: {p}" for p in check_plate(path, plate)]
        print(f"wrote {path}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
