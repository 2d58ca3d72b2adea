#!/usr/bin/env bash
# Renders a short demo recording (a spoken phrase over a guitar-like chord and a bass line)
# through the given Velmora bundle once per model, and prints what each render did.
# Usage: scripts/demo.sh [path/to/Velmora.vst3]   Output: out/demo/*.wav
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=${1:-$HOME/.vst3/Velmora.vst3}
source "$root/scripts/lib/paths.sh"
host=$(host_program_in "$(build_dir_of release)")
out="$root/out/demo"
mkdir -p "$out"

bash "$root/scripts/make-demo-recording.sh" "$out/demo-input.wav"
length=$(soxi -D "$out/demo-input.wav")
echo "Demo input: $out/demo-input.wav ($(printf '%.1f' "$length") s, 48 kHz stereo)"
echo

for model in MAGNETIC TUBE TRANSFORMER DIODE; do
  lower=$(echo "$model" | tr 'A-Z' 'a-z')
  echo "== $model =="
  "$host" --plugin "$bundle" render "$out/demo-input.wav" "$out/demo-$lower.wav" \
      --set "Model=$model" --set "Intensity=70" --set "Quality=HIGH" --set "Auto Gain=On" --no-progress
  echo
done

echo "Renders are in $out"
