#!/usr/bin/env bash
# Measures every factory preset (presets/factory.json) through the plug-in: builds the presets,
# then renders a 1 kHz sine at -18 dBFS and the demo recording through each preset's file and
# prints its THD and the change in level. --docs also rewrites the README's table of presets.
# Usage: scripts/presets.sh [--docs]
# Exit status: 0 done, 1 the work failed, 2 usage mistake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/paths.sh"
build_dir=$(build_dir_of release)

docs=()
case ${1:-} in
  "") ;;
  --docs) docs=(--docs) ;;
  -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "presets: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac

bash "$root/scripts/build.sh" velmora_presets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/make-demo-recording.sh" "$work/demo.wav"

# Debian's interpreter, which has numpy and soundfile (scripts/install-deps.sh).
PYTHONPATH="$root/tools" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m presets measure "${docs[@]}" \
  --host "$(host_program_in "$build_dir")" --vst3 "$(vst3_bundle_in "$build_dir")" \
  --lv2 "$(lv2_bundle_in "$build_dir")" --out "$(presets_in "$build_dir")" --demo "$work/demo.wav"
