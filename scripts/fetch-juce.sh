#!/usr/bin/env bash
# Fetches JUCE from Debian 13's source package into .cache/juce (the version pinned in
# cmake/juce-version.txt, at the newest Debian revision the archive offers), using a private apt
# configuration so the system's own sources and lists stay untouched, checks it against the pin,
# then applies the project's own patches from patches/juce/. Idempotent: does nothing once done.
# Concurrent calls wait for each other.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache="$root/.cache"
dest="$cache/juce"
pin="$root/cmake/juce-version.txt"
mkdir -p "$cache"
exec 8>"$cache/fetch-juce.lock"
flock 8

fail() { echo "error: $*" >&2; exit 1; }
pinned() { awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print }' "$pin"; }
upstream=$(pinned upstream)
orig_sha256=$(pinned orig-sha256)

shopt -s nullglob
patches=("$root"/patches/juce/*.patch)
stamp="$dest/.velmora-fetched"
stamp_sum=$( { cat "$pin"; for p in "${patches[@]}"; do cat "$p"; done; } | sha256sum | cut -d' ' -f1)

if [[ -f "$stamp" && "$(cat "$stamp")" == "$stamp_sum" ]]; then
  echo "JUCE $upstream already in $dest"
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

echo "Looking for JUCE $upstream in $archive (trixie)"
apt-get "${apt_opts[@]}" update -qq || fail "could not read the source index of $archive (trixie)"
revision=$(apt-cache "${apt_opts[@]}" showsrc juce 2>/dev/null | awk '/^Version:/ { print $2 }' \
  | grep -F "$upstream-" | sort -V | tail -n1 || true)
[[ -n "$revision" ]] || fail "the archive offers no juce $upstream-* source package; see cmake/juce-version.txt"

work="$cache/juce-src"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
echo "Fetching juce $revision"
(cd "$work" && apt-get "${apt_opts[@]}" source --download-only -qq "juce=$revision") \
  || fail "could not download juce $revision"

orig=("$work"/*.orig.tar.*)
[[ ${#orig[@]} -eq 1 ]] || fail "juce $revision has no single upstream tarball"
actual=$(sha256sum "${orig[0]}" | cut -d' ' -f1)
[[ "$actual" == "$orig_sha256" ]] \
  || fail "the upstream tarball of juce $revision has SHA-256 $actual, not the pinned $orig_sha256"

dsc=("$work"/*.dsc)
(cd "$work" && dpkg-source --no-check -x "${dsc[0]}" tree >/dev/null) || fail "juce $revision did not unpack"

# The framework files the editor serves must be the ones the page was written against.
while read -r file size; do
  actual=$(stat -c %s "$work/tree/$file" 2>/dev/null || echo missing)
  [[ "$actual" == "$size" ]] || fail "juce $revision's $file is $actual bytes, not $size"
done < <(python3 -c 'import json, sys
for f in json.load(open(sys.argv[1]))["files"]:
    if "framework" in f: print(f["framework"], f["size"])' "$root/web/resources.json")

# Patched in the work folder and moved into place only when complete, so a patch that fails
# leaves the previous tree (or none) rather than an unpatched framework a build could use.
for p in "${patches[@]}"; do
  echo "Applying $(basename "$p")"
  patch -d "$work/tree" -p1 --forward --silent < "$p" || fail "$(basename "$p") does not apply to juce $revision"
done

echo "$revision" > "$work/tree/.velmora-debian-revision"
echo "$stamp_sum" > "$work/tree/${stamp##*/}"
rm -rf "$dest"
mv "$work/tree" "$dest"
echo "JUCE $revision ready in $dest"
