#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what the build needs, builds the
# Velmora plug-in (VST3, LV2, standalone application) and its command-line host, installs the
# VST3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2 and the application as
# ~/.local/bin/velmora, and renders a short demo recording through the installed VST3 bundle
# with every model.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/paths.sh
build_dir=$(build_dir_of release)

bash scripts/install-deps.sh
bash scripts/fetch-juce.sh
bash scripts/build.sh Velmora_VST3 Velmora_LV2 Velmora_Standalone velmora-host

# Copies an artefact beside its destination and renames it into place, so a host scanning (or a
# shell running) the destination never meets a half-copied one.
install_atomically() {
  local source=$1 target=$2
  mkdir -p "$(dirname "$target")"
  rm -rf "$target.new"
  cp -r "$source" "$target.new"
  rm -rf "$target"
  mv "$target.new" "$target"
  echo "Installed $target"
}

install_atomically "$(vst3_bundle_in "$build_dir")" "$HOME/.vst3/Velmora.vst3"
install_atomically "$(lv2_bundle_in "$build_dir")" "$HOME/.lv2/Velmora.lv2"
install_atomically "$(standalone_program_in "$build_dir")" "$HOME/.local/bin/velmora"

bash scripts/demo.sh "$HOME/.vst3/Velmora.vst3"
