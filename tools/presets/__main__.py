"""The factory presets: `build` writes them in both formats from the table through the built
plug-in; `measure` measures each preset's file through the plug-in, and with --docs rewrites the
README's table of presets.

Exit status: 0 done, 1 the work failed (table, host, bundle, files), 2 a usage mistake."""

import argparse
import sys

from velmora.host import HostError

from . import generate
from .table import TableError


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="python3 -m presets", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["build", "measure"])
    parser.add_argument("--host", required=True, help="the velmora-host executable")
    parser.add_argument("--vst3", required=True, help="the built Velmora.vst3 bundle")
    parser.add_argument("--lv2", required=True, help="the built Velmora.lv2 bundle")
    parser.add_argument("--out", required=True, help="the presets' folder: written by build, read by measure")
    parser.add_argument("--demo", help="measure: the demo recording whose change in level is measured")
    parser.add_argument("--docs", action="store_true", help="measure: also rewrite the README's table")
    args = parser.parse_args(argv)
    if args.command == "measure" and not args.demo:
        parser.error("measure needs --demo")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        if args.command == "build":
            presets, product = generate.write(args.host, args.vst3, args.lv2, args.out)
            print(f"{len(presets)} presets of {product.name} in {args.out}")
        else:
            from . import docs  # numpy and soundfile, which writing the presets does not need
            docs.run(args.host, args.vst3, args.lv2, args.out, args.demo, args.docs)
    except (TableError, HostError, OSError) as error:
        print(f"presets: {error}", file=sys.stderr)
        return 1
    return 0


sys.exit(main())
