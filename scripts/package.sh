#!/usr/bin/env bash
# Builds the Debian package of the desktop application:
#   build/package/tallyvane-desktop_<version>_<arch>.deb
# holding /usr/bin/tallyvane (the release host), the console built with the
# same profile under /usr/share/tallyvane/console, the icon, the desktop entry
# com.tallyvane.desktop.desktop that claims x-scheme-handler/tallyvane, the
# AppStream metadata, and /usr/bin/tallyvane-local, so a campaign can rehearse
# on any machine. Library dependencies come from dpkg-shlibdeps.
#
#   scripts/package.sh [--profile NAME]   (default: local, which talks to
#                                          tallyvane-local on 127.0.0.1:8787)
#
# Install it with: apt-get install ./build/package/tallyvane-desktop_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
profile=local
while [ $# -gt 0 ]; do
  case "$1" in
    --profile) profile="$2"; shift ;;
    *) echo "usage: scripts/package.sh [--profile NAME]" >&2; exit 2 ;;
  esac
  shift
done
[ -f "$root/console/config/$profile.json" ] || { echo "no profile console/config/$profile.json" >&2; exit 2; }

out="$root/build/package"
build="$out/build"
console_dist="$out/console-$profile"
staging="$out/staging"
jobs="${TALLYVANE_BUILD_JOBS:-2}"
rm -rf "$staging" "$console_dist"
mkdir -p "$out"

echo "Building the console (profile $profile)"
(cd "$root/console" && TV_PROFILE="$profile" npx vite build --outDir "$console_dist" --emptyOutDir >/dev/null)

echo "Building the release host and tallyvane-local"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_SANITIZE=OFF -DTALLYVANE_WERROR=ON \
  -DTALLYVANE_PROFILE="$profile" -DTALLYVANE_CONSOLE_DIST="$console_dist" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"$jobs" --target tallyvane --target tallyvane-local
DESTDIR="$staging" cmake --install "$build" --strip >/dev/null
[ -f "$staging/usr/share/tallyvane/console/index.html" ] || { echo "the console is missing from the package" >&2; exit 1; }

version="$(sed -n 's/^project(tallyvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
arch="$(dpkg --print-architecture)"

# dpkg-shlibdeps reads the package name from a debian/control beside it.
shlib="$out/shlibdeps"
rm -rf "$shlib" && mkdir -p "$shlib/debian"
printf 'Source: tallyvane\n\nPackage: tallyvane-desktop\nArchitecture: any\n' >"$shlib/debian/control"
depends="$(cd "$shlib" && dpkg-shlibdeps -O "$staging/usr/bin/tallyvane" "$staging/usr/bin/tallyvane-local" |
  sed -n 's/^shlibs:Depends=//p')"

installed_kib="$(du -sk "$staging/usr" | cut -f1)"
mkdir -p "$staging/DEBIAN"
cat >"$staging/DEBIAN/control" <<CONTROL
Package: tallyvane-desktop
Version: $version
Architecture: $arch
Maintainer: Tallyvane <support@tallyvane.example>
Installed-Size: $installed_kib
Depends: $depends, xdg-utils
Recommends: gnome-keyring
Section: misc
Priority: optional
Homepage: https://tallyvane.example/
Description: Tallyvane desktop console
 The election-day console for campaign staff: live results, coverage and
 projections by area, polling stations and field agents, review of result
 forms, conflicts, anomaly alerts and incidents. Opens tallyvane:// sign-in
 callbacks. Includes tallyvane-local, a stand-in for the campaign-operations
 service with a synthetic election, for rehearsals on any machine.
CONTROL

package="$out/tallyvane-desktop_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$staging" "$package" >/dev/null
echo "Built $package"
