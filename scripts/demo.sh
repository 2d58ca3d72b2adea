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

# The source: speech from espeak-ng, plucked strings and a bass from sox, mixed to stereo.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -s 140 -w "$tmp/voice.wav" "Velmora. Four analogue characters, one intensity knob."
sox "$tmp/voice.wav" -r 48000 -c 2 "$tmp/voice48.wav" remix 1 1 pad 0.3 0.5
length=$(soxi -D "$tmp/voice48.wav")
sox -n -r 48000 -c 2 "$tmp/chord.wav" synth "$length" pluck E2 pluck B2 pluck E3 pluck G3 pluck B3 \
    tremolo 4 30 fade 0.01 "$length" 0.4 remix 1,3,5 2,4,5 gain -8
sox -n -r 48000 -c 2 "$tmp/bass.wav" synth "$length" sine 82.4 tremolo 2 60 gain -14
sox -m "$tmp/voice48.wav" "$tmp/chord.wav" "$tmp/bass.wav" -b 24 "$out/demo-input.wav" gain -n -3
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
