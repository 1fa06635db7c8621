#!/usr/bin/env bash
# Installs the Debian package on this machine with apt, checks that opening a
# tallyvane:// address in a desktop session starts the installed application,
# and removes the package again (also when a check fails). Needs root; not part
# of ./test, because it changes the system: run it before handing out a package.
#
#   scripts/test-package-install.sh [PACKAGE.deb]   (default: build one with scripts/package.sh)
#
# The window, once it shows the sign-in screen, is photographed to
# e2e/artifacts/package/opened-by-callback.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ "$(id -u)" -eq 0 ] || { echo "test-package-install.sh installs a package and needs root" >&2; exit 2; }
if dpkg-query -W -f='${Status}' tallyvane-desktop 2>/dev/null | grep -q "install ok installed"; then
  echo "tallyvane-desktop is already installed; this check installs and removes it itself" >&2
  exit 2
fi

package="${1:-}"
if [ -z "$package" ]; then
  bash "$root/scripts/package.sh"
  package="$(ls -t "$root"/build/package/tallyvane-desktop_*.deb | head -n1)"
fi
package="$(cd "$(dirname "$package")" && pwd)/$(basename "$package")"

remove() {
  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q tallyvane-desktop >/dev/null 2>&1 || true
  if dpkg-query -W -f='${Status}' tallyvane-desktop 2>/dev/null | grep -q "installed"; then
    echo "FAILED to remove tallyvane-desktop" >&2
  else
    echo "Removed tallyvane-desktop again"
  fi
}
trap remove EXIT

echo "Installing $package with apt"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$package" >/dev/null

for file in /usr/bin/tallyvane /usr/bin/tallyvane-local /usr/share/tallyvane/console/index.html \
  /usr/share/applications/com.tallyvane.desktop.desktop /usr/share/metainfo/com.tallyvane.desktop.metainfo.xml \
  /usr/share/icons/hicolor/256x256/apps/com.tallyvane.desktop.png; do
  [ -e "$file" ] || { echo "FAIL: $file is not installed" >&2; exit 1; }
done
grep -q "x-scheme-handler/tallyvane=com.tallyvane.desktop.desktop" /usr/share/applications/mimeinfo.cache ||
  { echo "FAIL: the scheme handler cache does not name the desktop entry" >&2; exit 1; }

artifacts="$root/e2e/artifacts/package"
mkdir -p "$artifacts"
check='
set -euo pipefail
handler="$(xdg-mime query default x-scheme-handler/tallyvane)"
[ "$handler" = "com.tallyvane.desktop.desktop" ] || { echo "FAIL: tallyvane:// is handled by \"$handler\"" >&2; exit 1; }
xdg-open "tallyvane://auth/callback?code=package-check" &
window=""
for _ in $(seq 300); do
  window="$(xdotool search --onlyvisible --name "^Tallyvane$" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: opening a tallyvane:// address showed no Tallyvane window" >&2; exit 1; }
pid="$(xdotool getwindowpid "$window")"
exe="$(readlink "/proc/$pid/exe")"
# The packaged console draws its sign-in screen: its green button appears.
drawn=0
for _ in $(seq 60); do
  import -window "$window" "$1/opened-by-callback.png"
  drawn="$(convert "$1/opened-by-callback.png" -fill black +opaque "srgb(14,122,57)" -fill white \
    -opaque "srgb(14,122,57)" -format "%[fx:round(mean*w*h)]" info:)"
  [ "$drawn" -gt 100 ] && break
  sleep 1
done
kill "$pid"
[ "$drawn" -gt 100 ] || { echo "FAIL: the window never showed the sign-in screen" >&2; exit 1; }
[ "$exe" = "/usr/bin/tallyvane" ] || { echo "FAIL: the window belongs to $exe" >&2; exit 1; }
echo "Opening tallyvane://auth/callback?code=package-check started $exe (window $window)"
'
bash "$root/scripts/with-desktop-session.sh" -- bash -c "$check" check "$artifacts"
echo "PASS: the package installs with apt and tallyvane:// starts the application"
