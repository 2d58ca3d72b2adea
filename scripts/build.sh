#!/usr/bin/env bash
# Configures and builds one of the project's build trees, named by its CMake preset
# (CMakePresets.json): release (build/, the default), asan (build-asan/) or tsan (build-tsan/).
# VELMORA_BUILD_DIR puts the release tree elsewhere. Extra arguments are build targets.
# Builds of one tree are serialised with a lock, so several shells can ask for targets at once.
#   scripts/build.sh [--preset NAME] [TARGET ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/paths.sh"

preset=release
if [[ "${1:-}" == "--preset" ]]; then
  preset=${2:?--preset needs a name}
  shift 2
fi
build_dir=$(build_dir_of "$preset")

mkdir -p "$build_dir"
exec 9>"$build_dir/.velmora-build.lock"
flock 9

bash "$root/scripts/fetch-juce.sh" >/dev/null

# A tree is configured afresh from its preset whenever the presets change, so an option dropped
# from a preset cannot linger in the tree's cache.
stamp="$build_dir/.velmora-preset"
wanted="$preset $(sha256sum "$root/CMakePresets.json" | cut -d' ' -f1)"
if [[ ! -f "$build_dir/build.ninja" || "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]]; then
  cmake --preset "$preset" -S "$root" -B "$build_dir" --fresh
  echo "$wanted" > "$stamp"
fi

targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"
