#!/bin/bash
# Runs a test on a D-Bus session bus of its own with a GNOME Keyring of its
# own, unlocked, in a temporary home: the user's bus and keyring are never
# reached.
#   with_keyring.sh COMMAND...               bus and keyring
#   with_keyring.sh --no-keyring COMMAND...  no session bus at all
# The test finds the keyring daemon's process id in TRELVO_TEST_KEYRING_PID
# (to stop it) and TRELVO_TEST_KEYRING=1 tells it that it runs here.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,data,cache,state}
mkdir -m 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
export TRELVO_TEST_KEYRING=1
# No display: nothing may ask the user for a keyring password.
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS

if [ "${1:-}" = --no-keyring ]; then
  shift
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/run/no-bus"
  exec "$@"
fi

for tool in dbus-run-session gnome-keyring-daemon secret-tool dbus-send; do
  command -v "$tool" >/dev/null || { echo "with_keyring.sh: $tool is missing" >&2; exit 1; }
done

# The keyring's password is a fixed test one: an empty one makes the
# daemon ask (through a prompter) before it creates the login keyring.
# shellcheck disable=SC2016
exec dbus-run-session -- bash -c '
  set -euo pipefail
  printf trelvo-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon takes its bus name shortly after --unlock returns.
  pid=
  for _ in $(seq 100); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
          org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets \
          2>/dev/null | awk "/uint32/ {print \$2}") || true
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "with_keyring.sh: no keyring daemon on the bus" >&2; exit 1; }
  export TRELVO_TEST_KEYRING_PID=$pid
  status=0
  "$@" || status=$?
  kill -CONT "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  exit $status
' with_keyring "$@"
