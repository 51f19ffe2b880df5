#!/bin/bash
# Builds trelvo-cli, starts the bundled demo FTP server on 127.0.0.1 and runs
# trelvo-cli connected to it. The server stops when the client exits.
# Arguments are passed on to trelvo-cli (e.g. --user demo --password-env VAR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTRELVO_BENCH=OFF -DTRELVO_FUZZ=OFF >/dev/null
cmake --build "$build" --target trelvo-cli -j"$(nproc)"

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

echo "Demo server on 127.0.0.1 port $port: user \"demo\", password \"demo\";"
echo "an empty user name logs in anonymously. Type \"bye\" and end the input (Ctrl+D) to leave."
status=0
"$build/tools/trelvo-cli/trelvo-cli" "$@" 127.0.0.1 "$port" || status=$?
exit "$status"
