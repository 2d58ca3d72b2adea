#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what the build needs, builds the
# Velmora plug-in (VST3, LV2, standalone application) and its command-line host, installs the
# VST3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2 and the application as
# ~/.local/bin/velmora, and the factory presets where VST3 and LV2 hosts look for them, and
# renders a short demo recording through the installed VST3 bundle with every model.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/paths.sh
build_dir=$(build_dir_of release)

bash scripts/install-deps.sh
bash scripts/fetch-juce.sh
bash scripts/build.sh Velmora_VST3 Velmora_LV2 Velmora_Standalone velmora-host velmora_presets

source scripts/lib/install.sh

install_atomically "$(vst3_bundle_in "$build_dir")" "$HOME/.vst3/Velmora.vst3"
install_atomically "$(lv2_bundle_in "$build_dir")" "$HOME/.lv2/Velmora.lv2"
install_atomically "$(standalone_program_in "$build_dir")" "$HOME/.local/bin/velmora"
# The factory presets: the VST3 ones beside any the user saved, the LV2 ones as a bundle of their own.
presets=$(presets_in "$build_dir")
for folder in "$presets"/vst3/*/*/; do
  install_files_atomically "$folder" "$(vst3_user_presets)/${folder#"$presets/vst3/"}"
done
install_atomically "$presets"/lv2/*.lv2 "$(lv2_user_folder)/$(basename "$presets"/lv2/*.lv2)"

bash scripts/demo.sh "$HOME/.vst3/Velmora.vst3"
