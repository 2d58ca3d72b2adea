#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libwebkit2gtk-4.1-dev libgtk-3-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick sox espeak-ng
  chromium
  # The fonts the page's reference screenshot was drawn with (its serif faces fall back to DejaVu).
  fonts-dejavu-core fonts-dejavu-extra fonts-lyx
  # Debian's Python (also the private X server launcher's, at build time) with the libraries the
  # artwork generator needs.
  python3 python3-numpy python3-pil
  dpkg-dev
  clang libclang-rt-14-dev lld
  python3-numpy python3-matplotlib python3-soundfile
  # LV2 and the standalone application: JACK's headers for the build (the framework opens the
  # library at run time), and the hosts and tools the format tests drive.
  libjack-jackd2-dev jackd2 jack-tools lilv-utils jalv python3-rdflib
  # What jalv's GTK window shows of its menus, read through the accessibility bus.
  dbus at-spi2-core gir1.2-atspi-2.0 python3-gi
  # X from Python: the private X server's window manager atoms (scripts/lib/private-x-server.py)
  # and the format tests closing a window.
  python3-xlib
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js may come from elsewhere with its own npm; only ask Debian for it when absent.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  # jackd2 asks whether to allow real-time priority; the tests run their own servers without it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "All Debian packages present."
fi
