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

# What a tree builds, from the artefacts.json that CMake writes into it (cmake/Artefacts.cmake):
#   artefact_in TREE KEY   e.g. artefact_in build vst3_bundle
# Fails, saying so, when the tree has not been configured or names no such artefact. Read with
# Debian's interpreter, the one scripts/install-deps.sh installs.
artefact_in() {
  /usr/bin/python3 - "$1/artefacts.json" "$2" <<'PY'
import json, sys
file, key = sys.argv[1], sys.argv[2]
try:
    entries = json.load(open(file))
except FileNotFoundError:
    sys.exit(f"error: {file} does not exist: configure the tree first (bash scripts/build.sh)")
if key not in entries:
    sys.exit(f"error: {file} names no {key} (one of: {', '.join(sorted(entries))})")
print(entries[key])
PY
}
vst3_bundle_in() { artefact_in "$1" vst3_bundle; }
lv2_bundle_in() { artefact_in "$1" lv2_bundle; }
standalone_program_in() { artefact_in "$1" standalone_program; }
host_program_in() { artefact_in "$1" host_program; }
presets_in() { artefact_in "$1" presets_dir; }
# Where Linux hosts look for a user's plug-ins and presets.
vst3_user_presets() { echo "$HOME/.vst3/presets"; }
lv2_user_folder() { echo "$HOME/.lv2"; }
