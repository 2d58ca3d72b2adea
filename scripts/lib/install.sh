# Installing into the folders that hosts scan (~/.vst3, ~/.lv2) and ~/.local/bin: everything is
# copied into a staging folder in $HOME, outside those folders, and renamed into place, so a host
# scanning (or a shell running) the destination never meets a half-copied file or bundle.
# Sourced by scripts/setup.sh.

# A private staging folder on the same file system as the destinations, removed at exit.
install_staging=$(mktemp -d "$HOME/.velmora-install.XXXXXX")
trap 'rm -rf "$install_staging"' EXIT

# Replaces the file or folder $2 with a copy of $1.
install_atomically() {
  local source=$1 target=$2 staged
  mkdir -p "$(dirname "$target")"
  staged=$(mktemp -d "$install_staging/item.XXXXXX")
  cp -r "$source" "$staged/new"
  if [[ -e "$target" ]]; then mv -T "$target" "$staged/old"; fi
  mv -T "$staged/new" "$target"
  rm -rf "$staged"
  echo "Installed $target"
}

# Copies each file of the folder $1 into the folder $2, each renamed into place on its own: the
# folder may hold other files (a host saves its user's presets there too), which stay.
install_files_atomically() {
  local source=$1 target=$2 file staged
  mkdir -p "$target"
  staged=$(mktemp -d "$install_staging/files.XXXXXX")
  for file in "$source"/*; do
    cp "$file" "$staged/"
    mv -T "$staged/$(basename "$file")" "$target/$(basename "$file")"
  done
  rm -rf "$staged"
  echo "Installed the files of $source in $target"
}
