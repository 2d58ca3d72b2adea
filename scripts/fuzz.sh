#!/usr/bin/env bash
# Builds the state fuzzer in the clang sanitizer tree (build-asan/) and runs it for a bounded time
# (default 60 s) from the corpus in tests/fuzz/corpus. New inputs it finds go to out/fuzz-corpus;
# a crashing input, or one that keeps the restore busy for more than 10 s, is saved under out/
# and the script fails.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}

source scripts/lib/paths.sh
bash scripts/build.sh --preset asan velmora_state_fuzzer
fuzzer=$(artefact_in "$(build_dir_of asan)" state_fuzzer)

mkdir -p out/fuzz-corpus
ASAN_OPTIONS=detect_leaks=0 \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/tests/sanitizers/ubsan.supp" \
    "$fuzzer" \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix=out/ \
    out/fuzz-corpus tests/fuzz/corpus
