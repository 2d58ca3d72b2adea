#!/usr/bin/env bash
# Configures (once) and builds the project into build/. Extra arguments are build targets.
# Builds are serialised with a lock, so several shells can ask for targets at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${VELMORA_BUILD_DIR:-$root/build}

bash "$root/scripts/fetch-juce.sh" >/dev/null

exec 9>"/tmp/velmora-build-$(echo "$build_dir" | md5sum | cut -c1-8).lock"
flock 9

if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${VELMORA_CMAKE_ARGS:-}
fi

targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"
