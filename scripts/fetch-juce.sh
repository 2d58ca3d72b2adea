#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from Debian 13's source package into .cache/juce, using a private
# apt configuration so the system's own sources and lists stay untouched, then applies
# the project's own patches from patches/juce/. Idempotent: does nothing once done.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
dest="$cache/juce"
version="8.0.6+ds-2"
stamp="$dest/.velmora-fetched-$version"

shopt -s nullglob
patches=("$root"/patches/juce/*.patch)
patch_sum=$( { echo "$version"; for p in "${patches[@]}"; do cat "$p"; done; } | sha256sum | cut -d' ' -f1)

if [[ -f "$stamp" && "$(cat "$stamp")" == "$patch_sum" ]]; then
  echo "JUCE $version already in $dest"
  exit 0
fi

# The archive URL the system itself uses.
archive=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
  | grep -vE '^[[:space:]]*#' | grep -oE 'https?://[^ ]+' | grep -v security | awk 'NR==1' || true)
archive=${archive:-http://deb.debian.org/debian}

apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src $archive trixie main" > "$apt_dir/sources.list"
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

work="$cache/juce-src"
rm -rf "$work" "$dest"
mkdir -p "$work"
echo "Fetching JUCE $version source from $archive (trixie)"
apt-get "${apt_opts[@]}" update -qq
(cd "$work" && apt-get "${apt_opts[@]}" source -qq "juce=$version")

tree=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'juce-*' | head -n1)
[[ -n "$tree" ]] || { echo "error: the source package did not unpack" >&2; exit 1; }
mv "$tree" "$dest"
rm -rf "$work"

for p in "${patches[@]}"; do
  echo "Applying $(basename "$p")"
  patch -d "$dest" -p1 --forward --silent < "$p"
done

echo "$patch_sum" > "$stamp"
echo "JUCE $version ready in $dest"
