#!/usr/bin/env bash
# Builds and runs the audio-path benchmarks, then checks the cost ratios the product aims for.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/paths.sh
bash scripts/build.sh velmora_bench
bench=$(artefact_in "$(build_dir_of release)" bench_program)
mkdir -p out
"$bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out=out/bench.json --benchmark_out_format=json "$@"
/usr/bin/python3 scripts/bench_summary.py out/bench.json
