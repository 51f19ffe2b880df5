#!/bin/bash
# Starts Trelvo under Xvfb connected to a local FTP server, waits until the
# window shows the server's files, and saves a screenshot of the screen.
#   screenshot.sh TRELVO OUTPUT.png
set -euo pipefail
trelvo=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=""
cleanup() {
  [[ -n "$server" ]] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root/pub/docs" "$work/root/incoming" "$work/home/docs" "$work/home/music" \
  "$(dirname "$out")"
printf 'hello\n' >"$work/root/README.txt"
printf 'notes\n' >"$work/root/pub/notes.txt"
printf 'one\n' >"$work/home/letter.txt"
# The Connect dialog takes ports up to 30000.
free_port() {
  /usr/bin/python3 -c '
import random, socket
for _ in range(200):
    p = random.randint(20000, 29999)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p)); print(p); break
    except OSError:
        pass
    finally:
        s.close()'
}
port=""
for _ in 1 2 3 4 5; do
  /usr/bin/python3 "$here/../servers/ftpserver.py" --root "$work/root" --user demo:demo \
    --port "$(free_port)" >"$work/port" 2>/dev/null &
  server=$!
  for _ in $(seq 100); do
    port=$(awk '/^PORT /{print $2; exit}' "$work/port" 2>/dev/null || true)
    [[ -n "$port" ]] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$port" ]] && break
done
[[ -n "$port" ]] || { echo "screenshot.sh: the server did not start" >&2; exit 1; }

cat >"$work/session.sh" <<SESSION
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_STATE_HOME="$work/state" TRELVO_DRIVES="/:$work/home" DEMO_PASSWORD=demo TRELVO_KEYRING=off
"$trelvo" --host 127.0.0.1 --port "$port" --user demo --password-env DEMO_PASSWORD \
  >"${out%.png}.log" 2>&1 &
pid=\$!
# Time to connect, list and paint.
sleep 5
import -window root "$out"
kill \$pid
wait \$pid 2>/dev/null || true
SESSION
xvfb-run -a -s "-screen 0 800x600x24" bash "$work/session.sh"
test -s "$out"
echo "screenshot: $out"
