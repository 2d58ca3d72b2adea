#!/usr/bin/env python3
"""Reads the benchmark's JSON output and prints the cost ratios the audio path aims for."""
import json
import sys

MODELS = ["MAGNETIC", "TUBE", "TRANSFORMER", "DIODE"]
QUALITIES = ["LOW", "MID", "HIGH"]


def mean_times(path):
    with open(path) as f:
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "mean":
            continue
        name = b.get("run_name", b["name"])
        # CPU time: on a shared machine the wall clock also counts the time other jobs held the core.
        times[name] = b["cpu_time"] * {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
    return times


def main():
    times = mean_times(sys.argv[1])
    block_seconds = 512 / 48000.0
    ok = True

    print("\nPipeline vs. its parts (oversampling alone + model stage alone), target <= 1.10:")
    for m, model in enumerate(MODELS):
        for q, quality in enumerate(QUALITIES):
            parts = times[f"BM_ModelStageAlone/{m}/{q}"]
            if q > 0:
                parts += times[f"BM_OversamplingAlone/{q}"]
            pipeline = times[f"BM_Pipeline/{m}/{q}"]
            ratio = pipeline / parts
            ok &= ratio <= 1.10
            print(f"  {model:<12} {quality:<5} pipeline {pipeline / 512:7.1f} ns/frame, parts {parts / 512:7.1f}, ratio {ratio:5.3f}")

    print("\nBypassed vs. active pipeline (MAGNETIC), target <= 1.10:")
    for q, quality in enumerate(QUALITIES):
        bypassed = times[f"BM_PipelineBypassed/{q}"]
        ratio = bypassed / times[f"BM_Pipeline/0/{q}"]
        ok &= ratio <= 1.10
        print(f"  {quality:<5} bypassed {bypassed / 512:7.1f} ns/frame, ratio {ratio:5.3f}")

    print("\nMAGNETIC stereo / mono cost, target <= 1.20:")
    for label, name in (("model stage", "BM_MagneticChannels"), ("pipeline at HIGH", "BM_PipelineChannels")):
        stereo_vs_mono = times[f"{name}/2"] / times[f"{name}/1"]
        ok &= stereo_vs_mono <= 1.2
        print(f"  {label:<17} {stereo_vs_mono:.3f}")

    worst = block_seconds / (times["BM_Pipeline/0/2"] * 1e-9)
    ok &= worst >= 60
    print(f"\nMAGNETIC at HIGH, target >= 60x real time: {worst:.1f}x")
    yardstick = times["BM_OversamplingChannelByChannel/2"]
    ratio = times["BM_Pipeline/0/2"] / yardstick
    ok &= ratio <= 1.5
    print(f"MAGNETIC at HIGH / 4x oversampling channel by channel, target <= 1.50: {ratio:.3f}")
    print(f"Plain copy: {times['BM_BufferCopy'] / 512:.2f} ns/frame")
    print("\nAll targets met." if ok else "\nSome targets missed.")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
