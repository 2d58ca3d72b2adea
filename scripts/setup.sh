#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what the build needs, builds the
# Velmora VST3 plug-in and its command-line host, installs the bundle into ~/.vst3, and
# renders a short demo recording through the installed bundle with every model.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/paths.sh
build_dir=$(build_dir_of release)

bash scripts/install-deps.sh
bash scripts/fetch-juce.sh
bash scripts/build.sh Velmora_VST3 velmora-host

bundle_src=$(vst3_bundle_in "$build_dir")
install_dir="$HOME/.vst3"
mkdir -p "$install_dir"
rm -rf "$install_dir/Velmora.vst3.new"
cp -r "$bundle_src" "$install_dir/Velmora.vst3.new"
rm -rf "$install_dir/Velmora.vst3"
mv "$install_dir/Velmora.vst3.new" "$install_dir/Velmora.vst3"
echo "Installed $install_dir/Velmora.vst3"

bash scripts/demo.sh "$install_dir/Velmora.vst3"
