#!/usr/bin/env bash
# Measures Velmora through the plug-in itself: renders test signals through a bundle with
# velmora-host and writes pictures, index.html and summary.json into one folder.
# Usage: scripts/analyze.sh [BUNDLE] [--out DIR] [--models LIST] [--quick] [--docs]
#   BUNDLE    default: the one freshly built in the release tree (build/, or VELMORA_BUILD_DIR),
#             else the installed ~/.vst3/Velmora.vst3
#   --out     the report's folder (default analysis/ in that tree); it appears only once complete
#   --models  e.g. MAGNETIC,TUBE to measure only those
#   --quick   shorter and fewer measurements (the test command's run)
#   --docs    also rewrite docs/analysis/ and the measured table in README.md
# Exit status: 0 done, 1 the work failed (bundle, host, folder, Python modules), 2 usage mistake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/paths.sh"
build_dir=$(build_dir_of release)
host=$(host_program_in "$build_dir")
built=$(vst3_bundle_in "$build_dir")
# Debian's interpreter, where install-deps.sh puts numpy, matplotlib and soundfile; the python3
# first on PATH may be another one without them.
python=/usr/bin/python3

bundle=""
args=(--out "$build_dir/analysis")
while (($#)); do
  case $1 in
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --out|--models) (($# >= 2)) || { echo "analyze: $1 needs a value" >&2; exit 2; }; args+=("$1" "$2"); shift 2 ;;
    --out=*|--models=*|--quick|--docs) args+=("$1"); shift ;;
    -*) echo "analyze: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) [[ -z $bundle ]] || { echo "analyze: only one bundle, not also \"$1\"" >&2; exit 2; }; bundle=$1; shift ;;
  esac
done

if [[ -z $bundle ]]; then
  if [[ -d $built ]]; then bundle=$built
  elif [[ -d $HOME/.vst3/Velmora.vst3 ]]; then bundle=$HOME/.vst3/Velmora.vst3
  else echo "analyze: no bundle given, none built and none installed (bash scripts/build.sh Velmora_VST3)" >&2; exit 1
  fi
fi
if [[ ! -e $bundle ]]; then
  echo "analyze: bundle $bundle does not exist" >&2
  exit 1
fi
if [[ ! -x $host ]]; then
  echo "analyze: $host is not built (bash scripts/build.sh velmora-host)" >&2
  exit 1
fi

missing=()
for module in numpy:python3-numpy matplotlib:python3-matplotlib soundfile:python3-soundfile; do
  [[ -x $python ]] && "$python" -c "import ${module%%:*}" 2>/dev/null || missing+=("${module#*:}")
done
if ((${#missing[@]})); then
  echo "analyze: $python lacks Debian's ${missing[*]}; install them with bash scripts/install-deps.sh" >&2
  exit 1
fi

PYTHONPATH="$root/tools" exec "$python" -m analysis --host "$host" --bundle "$(realpath "$bundle")" "${args[@]}"
