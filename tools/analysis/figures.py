"""The report's pictures, drawn with matplotlib from the measured results.

`results[model]` holds, per kind of case, the measurements of cases.measure:
"transfer" and "sweep" by intensity, "alias" by quality, "response" by (intensity, quality).
"""

import matplotlib

matplotlib.use("Agg")  # files only; no display needed

import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from . import cases  # noqa: E402
from . import measurements as m  # noqa: E402

DPI = 100
INTENSITY_COLOURS = {25: "#9ecae1", 50: "#4292c6", 100: "#08306b"}
QUALITY_STYLES = {"LOW": ("#d62728", "-"), "MID": ("#ff7f0e", "--"), "HIGH": ("#2ca02c", ":")}
MODEL_COLOURS = ["#8c564b", "#d62728", "#1f77b4", "#2ca02c", "#9467bd", "#7f7f7f"]
FLOOR_DB = -160.0  # spectra are drawn down to here; below it is the float renders' own noise
BAR_FLOOR_DB = -140.0  # bars rise from here


def save(figure, path):
    figure.savefig(path, dpi=DPI, metadata={"Software": None})
    plt.close(figure)


def _grid(count, width=10.0, height=3.6):
    columns = 1 if count == 1 else 2
    rows = (count + columns - 1) // columns
    figure, axes = plt.subplots(rows, columns, figsize=(width, height * rows), squeeze=False, layout="constrained")
    for extra in axes.flat[count:]:
        extra.set_visible(False)
    return figure, axes.flat


def _transfer_axes(ax, by_intensity, title):
    ax.plot([-1, 1], [-1, 1], color="#bbbbbb", lw=0.8, ls="--", label="dry (identity)")
    for intensity, result in by_intensity.items():
        # Close the cycle so a loop is drawn as one closed line.
        x, y = np.append(result["input"], result["input"][0]), np.append(result["output"], result["output"][0])
        ax.plot(x, y, color=INTENSITY_COLOURS.get(intensity), lw=1.4, label=f"INTENSITY {intensity}")
    ax.set(title=title, xlabel="input", ylabel="output", xlim=(-1.05, 1.05))
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8, loc="upper left")


def transfer(model, result):
    figure, ax = plt.subplots(figsize=(5.5, 5), layout="constrained")
    _transfer_axes(ax, result["transfer"], f"{model}: output against input, 50 Hz, QUALITY LOW")
    return figure


def transfer_overview(results):
    figure, axes = _grid(len(results), height=4.4)
    for ax, (model, result) in zip(axes, results.items()):
        _transfer_axes(ax, result["transfer"], model)
    figure.suptitle("Transfer curves: one cycle of a 50 Hz sine at 0 dBFS, QUALITY LOW")
    return figure


def _harmonic_bars(ax, rows, labels, colours, title, legend_below=False):
    numbers = np.arange(2, cases.HIGHEST_HARMONIC + 1)
    width = 0.8 / len(rows)
    bottom = BAR_FLOOR_DB
    for i, (row, label, colour) in enumerate(zip(rows, labels, colours)):
        levels = np.maximum(row["harmonics_db"], bottom)
        ax.bar(numbers + (i - (len(rows) - 1) / 2) * width, levels - bottom, width, bottom=bottom, color=colour,
               label=f"{label}: THD {row['thd_percent']:#.3g} %")
    ax.set(title=title, xlabel="harmonic", ylabel="dB re fundamental", xticks=numbers, ylim=(bottom, 0))
    ax.grid(axis="y", alpha=0.3)
    if legend_below:
        ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.16), ncol=len(rows))
    else:
        ax.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))


def _row_at(sweep, level):
    return next(r for r in sweep["levels"] if r["level_db"] == level)


def harmonics(model, result):
    figure, axes = _grid(len(cases.HARMONIC_LEVELS))
    for ax, level in zip(axes, cases.HARMONIC_LEVELS):
        intensities = cases.HARMONIC_INTENSITIES
        rows = [_row_at(result["sweep"][i], level) for i in intensities]
        _harmonic_bars(ax, rows, [f"INTENSITY {i}" for i in intensities],
                       [INTENSITY_COLOURS[i] for i in intensities], f"{level} dBFS", legend_below=True)
    figure.suptitle(f"{model}: harmonics of a {_sweep_frequency(result):.0f} Hz sine, QUALITY {cases.SWEEP_QUALITY}")
    return figure


def harmonics_overview(results, level=0, intensity=100):
    figure, ax = plt.subplots(figsize=(10, 4.2), layout="constrained")
    rows = [_row_at(r["sweep"][intensity], level) for r in results.values()]
    _harmonic_bars(ax, rows, list(results), MODEL_COLOURS, f"Harmonics of a 1 kHz sine at {level} dBFS, "
                   f"INTENSITY {intensity}, QUALITY {cases.SWEEP_QUALITY}")
    return figure


def _sweep_frequency(result):
    return next(iter(result["sweep"].values()))["levels"][0]["frequency"]


def _thd_axes(ax, curves, title):
    for label, (sweep, colour) in curves.items():
        levels = [r["level_db"] for r in sweep["levels"]]
        ax.semilogy(levels, [max(r["thd_percent"], 1e-6) for r in sweep["levels"]], marker="o", ms=3,
                    color=colour, label=label)
    ax.set(title=title, xlabel="input level (dBFS)", ylabel="THD (%)")
    ax.grid(alpha=0.3, which="both")
    ax.legend(fontsize=8, loc="upper left")


def thd(model, result):
    figure, ax = plt.subplots(figsize=(7, 4.2), layout="constrained")
    _thd_axes(ax, {f"INTENSITY {i}": (s, INTENSITY_COLOURS.get(i)) for i, s in result["sweep"].items()},
              f"{model}: THD of a 1 kHz sine against its level, QUALITY {cases.SWEEP_QUALITY}")
    return figure


def thd_overview(results, intensity=100):
    figure, ax = plt.subplots(figsize=(7, 4.2), layout="constrained")
    _thd_axes(ax, {model: (r["sweep"][intensity], c) for (model, r), c in zip(results.items(), MODEL_COLOURS)},
              f"THD of a 1 kHz sine against its level, INTENSITY {intensity}, QUALITY {cases.SWEEP_QUALITY}")
    return figure


def _spectrum_axes(ax, tone, title, label_images=True):
    spectrum, bin_hz, f0 = tone["spectrum_db"], tone["bin_hz"], tone["frequency"]
    frequencies = np.arange(len(spectrum)) * bin_hz
    ax.plot(frequencies / 1000, np.maximum(spectrum, FLOOR_DB), color="#555555", lw=0.6)

    def level_at(f):
        centre = int(round(f / bin_hz))
        return float(np.max(spectrum[max(0, centre - 2):centre + 3]))

    for n in m.true_harmonic_numbers(f0, cases.RATE):
        ax.plot(n * f0 / 1000, level_at(n * f0), "o", ms=6, mfc="none", color="#2ca02c",
                label="fundamental and true harmonics" if n == 1 else None)
    images = [(n, f, level_at(f)) for n, f in m.folded_images(f0, cases.RATE, 60)]
    images = [image for image in images if image[2] > -140.0]
    for i, (n, f, level) in enumerate(images):
        ax.plot(f / 1000, level, "x", ms=6, color="#d62728", label="folded images (aliasing)" if i == 0 else None)
    if label_images:
        for n, f, level in sorted(images, key=lambda image: -image[2])[:4]:
            ax.annotate(str(n), (f / 1000, level), textcoords="offset points", xytext=(3, 4), fontsize=7,
                        color="#d62728")
    ax.set(title=f"{title}: {tone['figure_db']:.1f} dB", xlim=(0, cases.RATE / 2000), ylim=(FLOOR_DB, 5),
           xlabel="frequency (kHz)", ylabel="dB re fundamental")
    ax.grid(alpha=0.3)


def aliasing(model, result):
    qualities = list(result["alias"])
    tones = len(cases.ALIAS_FREQUENCIES)
    figure, axes = plt.subplots(len(qualities), tones, figsize=(11, 3.2 * len(qualities)), squeeze=False,
                                layout="constrained")
    for row, quality in enumerate(qualities):
        for column, tone in enumerate(result["alias"][quality]["tones"]):
            _spectrum_axes(axes[row][column], tone, f"{quality}, {tone['frequency'] / 1000:.2f} kHz")
    axes[0][0].legend(fontsize=8, loc="lower left")
    figure.suptitle(f"{model}: output spectra at -6 dBFS, INTENSITY {cases.ALIAS_INTENSITY}; "
                    "each title gives the aliasing figure (all non-harmonic energy)")
    return figure


def aliasing_overview(results):
    models = list(results)
    qualities = list(next(iter(results.values()))["alias"])
    figure, ax = plt.subplots(figsize=(9, 4), layout="constrained")
    width = 0.8 / len(qualities)
    lowest = min(r["alias"][q]["figure_db"] for r in results.values() for q in qualities)
    bottom = max(BAR_FLOOR_DB, 20 * np.floor((lowest - 10) / 20))  # bars rise from a round level below all
    for i, quality in enumerate(qualities):
        levels = np.array([results[model]["alias"][quality]["figure_db"] for model in models])
        positions = np.arange(len(models)) + (i - (len(qualities) - 1) / 2) * width
        ax.bar(positions, np.maximum(levels, bottom) - bottom, width, bottom=bottom,
               color=QUALITY_STYLES[quality][0], label=f"QUALITY {quality}")
        for x, level in zip(positions, levels):
            ax.annotate(f"{level:.0f}", (x, max(level, bottom)), ha="center", va="bottom", fontsize=7,
                        textcoords="offset points", xytext=(0, 2))
    ax.set(xticks=np.arange(len(models)), xticklabels=models, ylabel="dB re fundamental", ylim=(bottom, 5),
           title=f"Aliasing: non-harmonic energy, 7 or 15 kHz sine (the worse) at -6 dBFS, "
                 f"INTENSITY {cases.ALIAS_INTENSITY}")
    ax.grid(axis="y", alpha=0.3)
    ax.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))
    return figure


def _response_axes(ax, curves, title):
    for label, (result, colour, style) in curves.items():
        ax.semilogx(result["frequencies"], result["gain_db"], color=colour, ls=style, lw=1.4, label=label)
    ax.axhline(0, color="#bbbbbb", lw=0.8)
    ax.set(title=title, xlabel="frequency (Hz)", ylabel="gain against the dry signal (dB)", xlim=(20, 20000))
    ax.grid(alpha=0.3, which="both")
    ax.legend(fontsize=8, loc="lower left")


def response(model, result):
    figure, axes = _grid(len(cases.RESPONSE_INTENSITIES))
    for ax, intensity in zip(axes, cases.RESPONSE_INTENSITIES):
        curves = {f"QUALITY {q}": (r, *QUALITY_STYLES[q]) for (i, q), r in result["response"].items() if i == intensity}
        _response_axes(ax, curves, f"INTENSITY {intensity}")
    figure.suptitle(f"{model}: small-signal frequency response at {cases.RESPONSE_LEVEL} dBFS")
    return figure


def response_overview(results, intensity=100, quality="LOW"):
    figure, ax = plt.subplots(figsize=(8, 4.2), layout="constrained")
    _response_axes(ax, {model: (r["response"][(intensity, quality)], c, "-")
                        for (model, r), c in zip(results.items(), MODEL_COLOURS)},
                   f"Frequency response at {cases.RESPONSE_LEVEL} dBFS, INTENSITY {intensity}, QUALITY {quality}")
    return figure
