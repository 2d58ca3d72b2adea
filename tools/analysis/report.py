"""The analysis report: renders test signals through a Velmora bundle, measures the renders,
draws the pictures and writes index.html and summary.json into one folder (all or nothing).
With --docs it also refreshes docs/analysis/ and the measured part of README.md.

Exit status: 0 done, 1 the work failed (host, bundle, folder), 2 a usage mistake."""

import argparse
import json
import sys
import tempfile
import time
from collections import defaultdict
from pathlib import Path

import numpy as np

from . import cases, figures, page, readme
from .host import Host, HostError
from .staging import StagedFolder, StagingError, replace_file

ROOT = Path(__file__).resolve().parents[2]


class UsageError(Exception):
    pass


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="scripts/analyze.sh", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True, help="the velmora-host executable")
    parser.add_argument("--bundle", required=True, help="the Velmora.vst3 bundle to measure")
    parser.add_argument("--out", required=True, help="folder of the report")
    parser.add_argument("--models", help="comma-separated models to measure (default: all)")
    parser.add_argument("--quick", action="store_true", help="shorter and fewer measurements, for tests")
    parser.add_argument("--docs", action="store_true",
                        help="also write the overview pictures to docs/analysis/ and the table into README.md")
    return parser.parse_args(argv)


def choose_models(wanted, available):
    if wanted is None:
        return list(available)
    chosen = [name.strip().upper() for name in wanted.split(",") if name.strip()]
    unknown = [name for name in chosen if name not in available]
    if unknown or not chosen:
        raise UsageError(f"unknown model {', '.join(unknown) or '(none given)'}; the models are "
                         f"{', '.join(available)}")
    return list(dict.fromkeys(chosen))


def run_cases(host, plan, signals, work_dir):
    """Renders and measures every case, saying which one runs. Returns results[model][kind][key]."""
    results = defaultdict(lambda: defaultdict(dict))
    for n, case in enumerate(plan, 1):
        print(f"case {n} of {len(plan)}: {case.describe()}", file=sys.stderr, flush=True)
        signal = signals[case.kind]
        output = host.render(signal.samples, cases.RATE, case.settings(), work_dir, case.tag())
        key = {"transfer": case.intensity, "sweep": case.intensity, "alias": case.quality,
               "response": (case.intensity, case.quality)}[case.kind]
        results[case.model][case.kind][key] = cases.measure(case, signal, output)
    return results


def summarise(results, info, models, args, seconds):
    def plain(value):
        return [plain(v) for v in value] if isinstance(value, (list, np.ndarray)) else (
            None if isinstance(value, float) and not np.isfinite(value) else value)

    summary = {"plugin": {"name": info.name, "version": info.version, "latency": info.latency},
               "bundle": str(args.bundle), "quick": args.quick, "seconds": seconds,
               "qualities": info.qualities, "models": {}}
    for model in models:
        r = results[model]
        table_sweep = r["sweep"][cases.TABLE_INTENSITY]["levels"]
        full_scale = {str(level): next(x for x in table_sweep if x["level_db"] == level)["thd_percent"]
                      for level in cases.HARMONIC_LEVELS}
        summary["models"][model] = {
            f"thd_percent_at_intensity_{cases.TABLE_INTENSITY}": full_scale,
            "aliasing_db": {q: a["figure_db"] for q, a in r["alias"].items()},
            "aliasing_db_per_tone": {q: {f"{t['frequency']:.2f}": t["figure_db"] for t in a["tones"]}
                                     for q, a in r["alias"].items()},
            "thd_percent_by_level": {str(i): {str(x["level_db"]): x["thd_percent"] for x in s["levels"]}
                                     for i, s in r["sweep"].items()},
            "harmonics_db": {str(i): {str(level): plain(next(x for x in s["levels"]
                                                             if x["level_db"] == level)["harmonics_db"])
                                      for level in cases.HARMONIC_LEVELS}
                             for i, s in r["sweep"].items() if i in cases.HARMONIC_INTENSITIES},
            "transfer": {str(i): {k: t[k] for k in ("slope", "offset", "deviation", "loop_area")}
                         for i, t in r["transfer"].items()},
        }
    return summary


OVERVIEWS = [  # (file, drawing, caption)
    ("transfer-curves.png", figures.transfer_overview,
     "Transfer curves: output against input over one cycle of a 50 Hz sine at 0 dBFS, QUALITY LOW, "
     "INTENSITY 25, 50 and 100."),
    ("harmonics.png", figures.harmonics_overview,
     "Harmonics 2 to 15 of a 1 kHz sine at 0 dBFS, INTENSITY 100, in dB below the fundamental, with THD."),
    ("thd-vs-level.png", figures.thd_overview, "THD of a 1 kHz sine against its level, INTENSITY 100."),
    ("aliasing.png", figures.aliasing_overview,
     "Aliasing per QUALITY: non-harmonic energy of a 7 or 15 kHz sine at -6 dBFS, INTENSITY 100."),
    ("response.png", figures.response_overview,
     "Small-signal frequency response at -40 dBFS, INTENSITY 100, QUALITY LOW, against the dry signal."),
]
PER_MODEL = {"transfer": figures.transfer, "harmonics": figures.harmonics, "thd": figures.thd,
             "aliasing": figures.aliasing, "response": figures.response}


def draw(results, folder):
    model_files = {}
    for model, result in results.items():
        model_files[model] = {}
        for name, drawing in PER_MODEL.items():
            file = f"{model.lower()}-{name}.png"
            figures.save(drawing(model, result), folder / file)
            model_files[model][name] = file
    for file, drawing, _ in OVERVIEWS:
        figures.save(drawing(results), folder / file)
    return model_files


def main(argv=None):
    args = parse_args(argv)
    started = time.monotonic()
    out = Path(args.out).resolve()
    staged = []
    try:
        report = StagedFolder(out)
        staged.append(report)
        host = Host(args.host, args.bundle)
        info = host.info()
        models = choose_models(args.models, info.models)
        if cases.SWEEP_QUALITY not in info.qualities:
            raise HostError(f"the bundle has no QUALITY {cases.SWEEP_QUALITY} (it has {', '.join(info.qualities)})")
        readme_path = ROOT / "README.md"
        if args.docs:
            readme.check_markers(readme_path.read_text(encoding="utf-8"))
            docs = StagedFolder(ROOT / "docs" / "analysis")
            staged.append(docs)

        signals = cases.make_signals(cases.QUICK if args.quick else cases.FULL)
        plan = cases.plan(models, info.qualities)
        with tempfile.TemporaryDirectory(prefix="velmora-analysis-") as work:
            results = run_cases(host, plan, signals, Path(work))
        results = {model: results[model] for model in models}

        print("drawing the pictures", file=sys.stderr, flush=True)
        model_files = draw(results, report.path)
        summary = summarise(results, info, models, args, time.monotonic() - started)
        (report.path / "summary.json").write_text(json.dumps(summary, indent=1) + "\n", encoding="utf-8")
        page.write(report.path / "index.html", summary, results, model_files,
                   [(file, caption) for file, _, caption in OVERVIEWS])

        if args.docs:
            for file, _, _ in OVERVIEWS:
                (docs.path / file).write_bytes((report.path / file).read_bytes())
            pictures = [(f"docs/analysis/{file}", caption) for file, _, caption in OVERVIEWS]
            new_text = readme.rewrite(readme_path.read_text(encoding="utf-8"), readme.block(summary, pictures))
            docs.commit()
            replace_file(readme_path, new_text)
        report.commit()
    except UsageError as error:
        return _fail(staged, str(error), 2)
    except (HostError, StagingError, readme.ReadmeError) as error:
        return _fail(staged, str(error), 1)
    except OSError as error:
        return _fail(staged, f"{error.filename or ''}: {error.strerror or error}", 1)
    except KeyboardInterrupt:
        return _fail(staged, "interrupted; no report written", 130)

    print(f"report written in {time.monotonic() - started:.0f} s", file=sys.stderr)
    if args.docs:
        print(f"docs/analysis/ and the table in {readme_path} rewritten", file=sys.stderr)
    print(out / "index.html")
    return 0


def _fail(staged, message, status):
    for folder in staged:
        folder.discard()
    print(f"analyze: {message}", file=sys.stderr)
    return status
