# Where each build tree lives: the binaryDir of its preset in CMakePresets.json, except that
# VELMORA_BUILD_DIR moves the release tree. Sourced by the scripts that build or use a tree
# (they set $root to the checkout first).
build_dir_of() {
  if [[ "$1" == release && -n "${VELMORA_BUILD_DIR:-}" ]]; then
    echo "$VELMORA_BUILD_DIR"
    return
  fi
  python3 - "$root" "$1" <<'PY'
import json, sys
root, name = sys.argv[1], sys.argv[2]
presets = json.load(open(f"{root}/CMakePresets.json"))["configurePresets"]
found = [p["binaryDir"] for p in presets if p["name"] == name]
if not found:
    sys.exit(f"error: unknown build preset '{name}' (one of: {', '.join(p['name'] for p in presets)})")
print(found[0].replace("${sourceDir}", root))
PY
}

# What a tree builds, by the paths the framework gives its artefacts.
vst3_bundle_in() { echo "$1/src/Velmora_artefacts/Release/VST3/Velmora.vst3"; }
lv2_bundle_in() { echo "$1/src/Velmora_artefacts/Release/LV2/Velmora.lv2"; }
standalone_program_in() { echo "$1/src/Velmora_artefacts/Release/Standalone/Velmora"; }
host_program_in() { echo "$1/tools/host/velmora-host"; }
# The factory presets written from presets/factory.json (presets/CMakeLists.txt).
presets_in() { echo "$1/presets"; }
# Where Linux hosts look for a user's plug-ins and presets.
vst3_user_presets() { echo "$HOME/.vst3/presets"; }
lv2_user_folder() { echo "$HOME/.lv2"; }
