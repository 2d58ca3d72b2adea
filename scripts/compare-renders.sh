#!/usr/bin/env bash
# Renders a loud stereo programme through this tree's VST3 and LV2 bundles and through another
# build's, with every model, quality and auto-gain setting at two intensities, in host-sized
# blocks and in short blocks of an odd length, and compares the output files byte for byte. For changes that must not alter the sound (speed work, clean-ups).
#   scripts/compare-renders.sh OTHER_DIR
# OTHER_DIR holds the other build's Velmora.vst3, Velmora.lv2 and velmora-host. This tree's
# release build must have Velmora_VST3, Velmora_LV2 and velmora-host built. Prints one line per
# difference and a summary; exits 1 if any render differs or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/paths.sh"

other=$(cd "${1:?usage: scripts/compare-renders.sh OTHER_DIR}" && pwd)
build_dir=$(build_dir_of release)

# Rendering needs no display. Without one named, the framework falls back to ":0", which on a
# shared machine may be someone's private X server that can vanish mid-render.
export DISPLAY=none

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two tones, a square wave's edges and a slow tremolo: passages from near silence to full scale,
# driven into every shaper's bend; the channels differ.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" \
    synth 3 sine 110 square 190 tremolo 3 95 remix 1 1,2 gain -n -0.5

models=(MAGNETIC TUBE TRANSFORMER DIODE)
qualities=(LOW MID HIGH)
autogains=(Off On)
intensities=(100 37.3)
block_sizes=(512 77)

# render HOST BUNDLE OUT SETTINGS...
render() {
  local host=$1 bundle=$2 out=$3
  shift 3
  "$host" --plugin "$bundle" render "$work/in.wav" "$out" "$@" --no-progress >"$out.log" 2>&1
}

# compare NAME OURS_BUNDLE THEIRS_BUNDLE SETTINGS...
total=0
differ=0
compare() {
  local name=$1 ours=$2 theirs=$3
  shift 3
  total=$((total + 1))

  if ! render "$(host_program_in "$build_dir")" "$ours" "$work/ours.wav" "$@" \
     || ! render "$other/velmora-host" "$theirs" "$work/theirs.wav" "$@"; then
    echo "FAILED  $name"
    cat "$work"/*.log >&2
    differ=$((differ + 1))
  elif ! cmp -s "$work/ours.wav" "$work/theirs.wav"; then
    echo "DIFFERS $name"
    differ=$((differ + 1))
  fi
  rm -f "$work/ours.wav" "$work/theirs.wav" "$work"/*.log
}

for format in vst3 lv2; do
  if [[ $format == vst3 ]]; then
    ours=$(vst3_bundle_in "$build_dir") theirs="$other/Velmora.vst3"
  else
    ours=$(lv2_bundle_in "$build_dir") theirs="$other/Velmora.lv2"
  fi

  for model in "${models[@]}"; do
    for quality in "${qualities[@]}"; do
      for autogain in "${autogains[@]}"; do
        for intensity in "${intensities[@]}"; do
          for block_size in "${block_sizes[@]}"; do
            compare "$format $model $quality auto-gain $autogain intensity $intensity blocks of $block_size" "$ours" "$theirs" \
                    --set "Model=$model" --set "Quality=$quality" --set "Auto Gain=$autogain" --set "Intensity=$intensity" \
                    --block-size "$block_size"
          done
        done
      done
    done
  done
done

echo "$((total - differ)) of $total renders byte-identical to $other"
[[ $differ -eq 0 ]]
