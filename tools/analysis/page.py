"""The report's index.html: every picture with its caption, and the numbers beside them."""

from html import escape

import numpy as np

from . import cases

STYLE = """
body { font-family: sans-serif; max-width: 1150px; margin: 2em auto; padding: 0 1em; color: #222; }
h1, h2, h3 { font-weight: 600; } h2 { border-bottom: 1px solid #ccc; padding-bottom: .2em; margin-top: 2em; }
figure { margin: 1.2em 0; } figure img { max-width: 100%; border: 1px solid #eee; }
figcaption { color: #444; font-size: .92em; margin-top: .3em; max-width: 60em; }
table { border-collapse: collapse; margin: .6em 0 1.2em; font-size: .9em; }
th, td { border: 1px solid #ddd; padding: .25em .6em; text-align: right; }
th:first-child, td:first-child { text-align: left; } .note { color: #555; font-size: .9em; }
"""


def _table(header, rows):
    head = "".join(f"<th>{escape(str(h))}</th>" for h in header)
    body = "".join("<tr>" + "".join(f"<td>{escape(str(c))}</td>" for c in row) + "</tr>" for row in rows)
    return f"<table><tr>{head}</tr>{body}</table>"


def _figure(file, caption):
    return f'<figure><img src="{escape(file)}" alt="{escape(caption)}"><figcaption>{escape(caption)}</figcaption></figure>'


def _db(value):
    return "-inf" if not np.isfinite(value) else f"{value:.1f}"


def percent(value):
    return f"{value:#.3g} %"  # three significant figures, trailing zeros kept


def summary_rows(summary):
    rows = []
    for model, numbers in summary["models"].items():
        thd = numbers[f"thd_percent_at_intensity_{cases.TABLE_INTENSITY}"]
        rows.append([model, *(percent(thd[str(level)]) for level in cases.HARMONIC_LEVELS),
                     *(f"{numbers['aliasing_db'][q]:.1f} dB" for q in summary["qualities"])])
    return rows


def summary_header(qualities):
    return ["Model", *(f"THD at {level} dBFS" for level in cases.HARMONIC_LEVELS),
            *(f"Aliasing, {q}" for q in qualities)]


def _model_section(model, result, files):
    parts = [f'<h2 id="{model.lower()}">{escape(model)}</h2>']

    parts.append(_figure(files["transfer"], f"{model}: output against input over one cycle of a 50 Hz sine at "
                         "0 dBFS after a second of settling, QUALITY LOW, INTENSITY 25, 50 and 100. A loop is "
                         "memory: hysteresis, or the phase turn of the tone filters after the shaper."))
    parts.append(_table(["INTENSITY", "slope of the best line", "largest distance from it", "loop area"],
                        [[i, f"{r['slope']:.3f}", f"{r['deviation']:.3f}", f"{r['loop_area']:.4f}"]
                         for i, r in result["transfer"].items()]))

    f0 = next(iter(result["sweep"].values()))["levels"][0]["frequency"]
    parts.append(_figure(files["harmonics"], f"{model}: harmonics 2 to {cases.HIGHEST_HARMONIC} of a {f0:.2f} Hz "
                         f"sine at -18 and 0 dBFS, INTENSITY 50 and 100, QUALITY {cases.SWEEP_QUALITY}, in dB "
                         "below the fundamental. THD is the RMS sum of these harmonics against the fundamental."))
    header = ["harmonic"]
    columns = []
    for level in cases.HARMONIC_LEVELS:
        for intensity in cases.HARMONIC_INTENSITIES:
            header.append(f"{level} dBFS, INT. {intensity}")
            columns.append(next(r for r in result["sweep"][intensity]["levels"] if r["level_db"] == level))
    rows = [[n] + [_db(c["harmonics_db"][n - 2]) for c in columns] for n in range(2, cases.HIGHEST_HARMONIC + 1)]
    rows.append(["THD (%)"] + [f"{c['thd_percent']:#.3g}" for c in columns])
    parts.append(_table(header, rows))

    parts.append(_figure(files["thd"], f"{model}: THD of the {f0:.2f} Hz sine against its level, one curve per "
                         f"INTENSITY, QUALITY {cases.SWEEP_QUALITY}."))
    intensities = list(result["sweep"])
    levels = [r["level_db"] for r in result["sweep"][intensities[0]]["levels"]]
    parts.append(_table(["level (dBFS)"] + [f"THD (%), INTENSITY {i}" for i in intensities],
                        [[level] + [f"{result['sweep'][i]['levels'][k]['thd_percent']:#.3g}" for i in intensities]
                         for k, level in enumerate(levels)]))

    parts.append(_figure(files["aliasing"], f"{model}: output spectra of a 7 and a 15 kHz sine at -6 dBFS, "
                         f"INTENSITY {cases.ALIAS_INTENSITY}, per QUALITY, in dB against the fundamental. Circles: "
                         "the fundamental and its true harmonics below Nyquist; crosses: harmonics above Nyquist "
                         "folded back (numbered by harmonic). The figure in each title is the energy of everything "
                         "that is neither the fundamental nor a true harmonic (nor DC), in dB below the fundamental."))
    tones = [t["frequency"] for t in next(iter(result["alias"].values()))["tones"]]
    parts.append(_table(["QUALITY"] + [f"aliasing at {f:.2f} Hz (dB)" for f in tones] + ["the worse (dB)"],
                        [[q] + [_db(t["figure_db"]) for t in r["tones"]] + [_db(r["figure_db"])]
                         for q, r in result["alias"].items()]))

    parts.append(_figure(files["response"], f"{model}: gain against the dry signal of a multitone at "
                         f"{cases.RESPONSE_LEVEL} dBFS peak, where the shaper is nearly linear, so what shows is the "
                         "tone filters and the oversampling filters. The tone filters run on the oversampled signal "
                         "at MID and HIGH with the same coefficients, so their corners sit 2x and 4x higher there."))
    rows = []
    for (intensity, quality), r in result["response"].items():
        gains, frequencies = r["gain_db"], r["frequencies"]
        top, bottom = int(np.argmax(gains)), int(np.argmin(gains))
        rows.append([f"{intensity}, {quality}", f"{gains[top]:+.2f} at {frequencies[top]:.0f} Hz",
                     f"{gains[bottom]:+.2f} at {frequencies[bottom]:.0f} Hz"])
    parts.append(_table(["INTENSITY, QUALITY", "most lift (dB)", "most cut (dB)"], rows))
    return "\n".join(parts)


def write(path, summary, results, model_files, overview_files):
    info = summary["plugin"]
    latency = ", ".join(f"{q} {n}" for q, n in info["latency"].items())
    parts = [
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">",
        f"<title>Velmora analysis</title><style>{STYLE}</style></head><body>",
        "<h1>Velmora: what each model does</h1>",
        f"<p class=\"note\">Measured through {escape(info['name'])} {escape(info['version'])} "
        f"({escape(summary['bundle'])}) with velmora-host at {cases.RATE} Hz, Auto Gain off, "
        f"{'a quick run with shorter and fewer measurements, ' if summary['quick'] else ''}"
        f"in {summary['seconds']:.0f} s. Latency in samples: {escape(latency)}; the host drops it from each "
        "render's start, so output and input line up.</p>",
        "<h2>Summary</h2>",
        _table(summary_header(summary["qualities"]), summary_rows(summary)),
        f"<p class=\"note\">THD of a 1 kHz sine at INTENSITY 100, QUALITY {cases.SWEEP_QUALITY}. Aliasing: the "
        "energy of everything that is neither the fundamental nor one of its true harmonics below Nyquist, in dB "
        "below the fundamental, for a 7 and a 15 kHz sine at -6 dBFS, INTENSITY 100; the worse of the two.</p>",
        "<p>" + " &middot; ".join(f'<a href="#{m.lower()}">{escape(m)}</a>' for m in results) + "</p>",
    ]
    parts += [_figure(file, caption) for file, caption in overview_files]
    parts += [_model_section(model, results[model], model_files[model]) for model in results]
    parts.append("</body></html>\n")
    path.write_text("\n".join(parts), encoding="utf-8")
