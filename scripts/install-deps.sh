#!/usr/bin/env bash
# Installs every Debian package and npm dependency the project needs.
# Idempotent and non-interactive: safe to run on every ./run and ./test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

DEBIAN_PACKAGES=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev libglib2.0-dev
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libcairo2-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev
  # the first-digit test's chi-square distribution (Boost.Math, header-only)
  libboost-dev
  # run and test the desktop window
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  xdotool x11-utils imagemagick fonts-dejavu-core xdg-utils openbox
  # browser tests
  chromium
  # the Debian package and its checks
  dpkg-dev desktop-file-utils appstream libx11-dev libxext-dev
)

missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm dependencies of the console and of the end-to-end tests, from their lock files.
for project in console e2e; do
  dir="$here/$project"
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.install-stamp"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ] || [ "$dir/package.json" -nt "$stamp" ]; then
    echo "Installing npm packages in $project/"
    (cd "$dir" && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
done
