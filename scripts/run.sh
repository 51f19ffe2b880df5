#!/bin/bash
# Builds Trelvo, starts the bundled demo FTP server on 127.0.0.1 and opens
# the Trelvo window connected to it when a display is available (DISPLAY or
# WAYLAND_DISPLAY set); otherwise runs trelvo-cli connected to it. The server
# stops when the program exits. Arguments are passed on to the program.
# The build lives in build/run; nothing else is written into the tree.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

gui=0
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then gui=1; fi
target=trelvo-cli
((gui)) && target=Trelvo

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTRELVO_BENCH=OFF -DTRELVO_FUZZ=OFF >/dev/null
cmake --build "$build" --target "$target" -j"$(nproc)"

portfile=$(mktemp)
/usr/bin/python3 scripts/demo-server.py >"$portfile" &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  rm -f "$portfile"
}
trap cleanup EXIT

port=""
for _ in $(seq 100); do
  port=$(awk '/^PORT /{print $2; exit}' "$portfile")
  [[ -n "$port" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ -z "$port" ]]; then
  echo "run.sh: the demo server did not start" >&2
  exit 1
fi

status=0
if ((gui)); then
  echo "Demo server on 127.0.0.1 port $port; Trelvo connects to it as user \"demo\"."
  TRELVO_DEMO_PASSWORD=demo "$build/ui/Trelvo" --host 127.0.0.1 --port "$port" --user demo \
    --password-env TRELVO_DEMO_PASSWORD "$@" || status=$?
else
  echo "Demo server on 127.0.0.1 port $port: user \"demo\", password \"demo\";"
  echo "an empty user name logs in anonymously. Type \"bye\" and end the input (Ctrl+D) to leave."
  "$build/tools/trelvo-cli/trelvo-cli" "$@" 127.0.0.1 "$port" || status=$?
fi
exit "$status"
