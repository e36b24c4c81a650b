#!/usr/bin/env bash
# Installs what building, running and testing mapswitch needs on a Debian machine.
set -euo pipefail

# fluid is only a recommendation of libfltk1.3-dev, yet FLTK's CMake package names /usr/bin/fluid
# as an imported target and refuses to load without it. Installing it keeps FLTK's own package
# (its targets carry the right include folders and link flags) at the cost of one small binary.
packages=(
  g++ cmake make pkg-config
  libfltk1.3-dev fluid libx11-dev libminizip-dev zlib1g-dev libdeflate-dev libopencc-dev
  libopencc-data libssl-dev libpcre2-dev
  libgtest-dev libbenchmark-dev
  fonts-wqy-microhei
  xvfb xdotool x11-utils imagemagick python3 python3-xlib
  zip unzip 7zip nginx-light
  libcurl4-openssl-dev curl tinyproxy openssl
  iproute2 ethtool aria2 axel  # the shaped-link download lab and its peers
  dpkg-dev file lintian  # the Debian package: CPack's dependency list, and its check
  nsis  # the Windows installer (scripts/package-windows.sh)
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)

source "$(dirname "$0")/lib/install_missing.sh"
install_missing "${packages[@]}"
