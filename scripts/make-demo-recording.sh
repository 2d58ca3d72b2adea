#!/usr/bin/env bash
# Writes the demo recording (a spoken phrase over a guitar-like chord and a bass line, 48 kHz
# stereo, 24-bit) to the given file.
# Usage: scripts/make-demo-recording.sh OUT.wav
set -euo pipefail
out=${1:?usage: scripts/make-demo-recording.sh OUT.wav}

# The source: speech from espeak-ng, plucked strings and a bass from sox, mixed to stereo.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
espeak-ng -s 140 -w "$tmp/voice.wav" "Velmora. Four analogue characters, one intensity knob."
sox "$tmp/voice.wav" -r 48000 -c 2 "$tmp/voice48.wav" remix 1 1 pad 0.3 0.5
length=$(soxi -D "$tmp/voice48.wav")
sox -n -r 48000 -c 2 "$tmp/chord.wav" synth "$length" pluck E2 pluck B2 pluck E3 pluck G3 pluck B3 \
    tremolo 4 30 fade 0.01 "$length" 0.4 remix 1,3,5 2,4,5 gain -8
sox -n -r 48000 -c 2 "$tmp/bass.wav" synth "$length" sine 82.4 tremolo 2 60 gain -14
sox -m "$tmp/voice48.wav" "$tmp/chord.wav" "$tmp/bass.wav" -b 24 "$out" gain -n -3
