#!/bin/bash
# Starts pure-ftpd on a loopback address serving a root folder to the
# virtual user "alice" (password "secret") and prints "PORT <n>" once it
# listens; runs until terminated (it stays in the foreground, so a test's
# process group takes it down).
#
#   pure-ftpd.sh --root DIR [--address 127.0.0.1]
#
# The binary is the installed one, or the one scripts/install-deps.sh
# unpacks beside vsftpd (the two packages conflict). The user's files must
# be readable by uid 65534. Needs root.
set -euo pipefail

address=127.0.0.1
root=
while (($#)); do
  case "$1" in
    --address) address=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[[ -n "$root" ]] || { echo "--root is required" >&2; exit 2; }

usr=
for prefix in /usr /opt/trelvo-test/pure-ftpd/usr; do
  if [[ -x "$prefix/sbin/pure-ftpd" ]]; then usr=$prefix; break; fi
done
[[ -n "$usr" ]] || { echo "pure-ftpd is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/trelvo-pure-ftpd-XXXXXX)
cleanup() { [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 0' TERM INT

# A SHA-512 crypt hash written here: pure-pw would hash with argon2id, which
# costs seconds of CPU at every login.
hash=$(openssl passwd -6 secret)
echo "alice:$hash:65534:65534::$root/./::::::::::::" > "$work/passwd"
"$usr/bin/pure-pw" mkdb "$work/passwd.pdb" -f "$work/passwd" >/dev/null

port=$(/usr/bin/python3 -c "import socket; s=socket.socket(); s.bind(('$address', 0)); print(s.getsockname()[1])")
pasv_low=$((20000 + RANDOM % 30000))
"$usr/sbin/pure-ftpd" -S "$address,$port" -p "$pasv_low:$((pasv_low + 200))" \
  -l "puredb:$work/passwd.pdb" -E -A -H -4 -u 1 -L 200000:5 -c 100 -C 100 -f none &
pid=$!
for _ in $(seq 100); do
  if /usr/bin/python3 -c "import socket; socket.create_connection(('$address', $port), 0.2).close()" 2>/dev/null; then
    echo "PORT $port"
    wait "$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "pure-ftpd did not start" >&2; exit 1; }
  sleep 0.05
done
echo "pure-ftpd did not listen on $address:$port" >&2
exit 1
