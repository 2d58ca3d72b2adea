#!/usr/bin/env bash
# Configures and builds the project into build/ (or VELMORA_BUILD_DIR, with the extra CMake
# options in VELMORA_CMAKE_ARGS). Extra arguments are build targets.
# Builds are serialised with a lock, so several shells can ask for targets at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${VELMORA_BUILD_DIR:-$root/build}

bash "$root/scripts/fetch-juce.sh" >/dev/null

exec 9>"/tmp/velmora-build-$(echo "$build_dir" | md5sum | cut -c1-8).lock"
flock 9

# Configures on first use, and again whenever the tree is asked for with other options.
configured_with="$build_dir/.velmora-cmake-args"
if [[ ! -f "$build_dir/build.ninja" || "$(cat "$configured_with" 2>/dev/null)" != "${VELMORA_CMAKE_ARGS:-}" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release ${VELMORA_CMAKE_ARGS:-}
  echo "${VELMORA_CMAKE_ARGS:-}" > "$configured_with"
fi

targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build_dir" "${targets[@]}"
