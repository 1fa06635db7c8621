#!/usr/bin/env bash
# Runs a command inside a private desktop session and cleans up afterwards:
#   - a throw-away HOME (or the one given with --home) with its own XDG data,
#     cache, config and runtime directories;
#   - an X server (Xvfb, 1920x1080) unless --no-display; DISPLAY points at it;
#   - a private D-Bus session bus (dbus-run-session) with gnome-keyring serving
#     the Secret Service from an unlocked "login" keyring. The keyring is
#     created encrypted with a random password kept beside it (this is a
#     throw-away test home, not a user's): gnome-keyring's unencrypted keyring
#     format writes secrets raw but reads them back unescaped, so backslashes
#     and escaped newlines in stored JSON would be corrupted on its next reload.
# With --unreachable-keyring the command gets no D-Bus session at all: its
# session bus address leads nowhere, so the Secret Service cannot be reached.
# With --window-manager an Openbox window manager runs on the display, so size
# hints, minimising and focus requests behave as on a desktop.
#
# Usage: scripts/with-desktop-session.sh [--no-display] [--unreachable-keyring]
#                                        [--window-manager] [--home DIR] -- command [args...]
# The command's exit status is returned. Used by CTest (keyring integration),
# the desktop end-to-end scenarios and ./run on machines without a desktop.
set -euo pipefail

display=1
keyring=1
window_manager=0
home=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-display) display=0 ;;
    --unreachable-keyring) keyring=0 ;;
    --window-manager) window_manager=1 ;;
    --home) home="$2"; shift ;;
    --) shift; break ;;
    *) echo "with-desktop-session.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: with-desktop-session.sh [options] -- command [args...]" >&2; exit 2; }

session_dir="$(mktemp -d "${TMPDIR:-/tmp}/tallyvane-session.XXXXXX")"
xvfb_pid=""
wm_pid=""
cleanup() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$session_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

home="${home:-$session_dir/home}"
mkdir -p "$home"
home="$(cd "$home" && pwd)"
keyrings="$home/.local/share/keyrings"
mkdir -p "$keyrings" "$home/.cache" "$home/.config" "$session_dir/runtime"
chmod 700 "$session_dir/runtime" "$keyrings"
if [ ! -f "$keyrings/.unlock" ]; then
  rm -f "$keyrings/login.keyring"
  (umask 077 && head -c 24 /dev/urandom | base64 >"$keyrings/.unlock")
fi
printf 'login' >"$keyrings/default"
export HOME="$home"
export XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$session_dir/runtime"
unset WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

if [ "$display" -eq 1 ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$session_dir/display" 2>"$session_dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$session_dir/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$session_dir/xvfb.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$session_dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$session_dir/display")"
  if [ "$window_manager" -eq 1 ]; then
    openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
  fi
else
  unset DISPLAY
fi

status=0
if [ "$keyring" -eq 0 ]; then
  DBUS_SESSION_BUS_ADDRESS="unix:path=$session_dir/no-session-bus" "$@" || status=$?
  exit "$status"
fi

# Inside the bus: start gnome-keyring, wait until it owns the Secret Service
# name, run the command, stop the daemon.
inner='
gnome-keyring-daemon --foreground --components=secrets --unlock \
  <"$HOME/.local/share/keyrings/.unlock" >"$XDG_RUNTIME_DIR/keyring.log" 2>&1 &
keyring_pid=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$keyring_pid" 2>/dev/null || true
wait "$keyring_pid" 2>/dev/null || true
exit "$status"
'
dbus-run-session -- bash -c "$inner" with-desktop-session "$@" || status=$?
exit "$status"
