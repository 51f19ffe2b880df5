#!/bin/bash
# The program's start options on a machine without a display: the usage and
# the version are printed (exit 0), a port outside 1..65535 is refused with a
# message (exit 2) before any window would be made.
#   start_options.sh TRELVO VERSION
set -uo pipefail
trelvo=$1
version=$2
failures=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# Runs the program with no display; checks its exit status and that its
# output (both streams) holds the given text.
check() {
  local status=$1 text=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 20 "$trelvo" "$@" >"$out" 2>&1
  local got=$?
  if [[ $got -ne $status ]] || ! grep -qF -- "$text" "$out"; then
    echo "FAIL: Trelvo $* gave status $got (expected $status), output:"
    cat "$out"
    echo "(expected to contain: $text)"
    failures=$((failures + 1))
  fi
}

check 0 "Usage: Trelvo [options]" --help
check 0 "--port <PORT>" -h
check 0 "Trelvo $version" --version
check 2 "the port must be a number from 1 to 65535" --host 127.0.0.1 --port 0
check 2 "the port must be a number from 1 to 65535" --host 127.0.0.1 --port 65536
check 2 "the port must be a number from 1 to 65535" --host 127.0.0.1 --port 21x
check 2 "Unknown option 'bogus'" --bogus
check 2 "not a valid ftp://, ftps:// or ftpes:// URL" "ftp://host/a%0d%0aDELE%20x"
check 2 "not a valid ftp://, ftps:// or ftpes:// URL" "ftp://host:70000/"
check 2 "give one URL, or --host, not both" --host 127.0.0.1 ftp://127.0.0.1/

# A port at the upper end is taken: the program goes on to its window (on
# the offscreen platform, with settings of its own) and is still running
# when the time is up.
home=$(mktemp -d)
XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache \
  TRELVO_DRIVES=$home QT_QPA_PLATFORM=offscreen TRELVO_KEYRING=off \
  timeout 4 "$trelvo" --host 127.0.0.1 --port 65535 >"$out" 2>&1
got=$?
rm -rf "$home"
if [[ $got -ne 124 ]] || grep -qF "the port must be" "$out"; then
  echo "FAIL: --port 65535 was not taken (status $got):"
  cat "$out"
  failures=$((failures + 1))
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all start option checks passed"
