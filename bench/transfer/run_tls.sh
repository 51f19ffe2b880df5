#!/bin/bash
# Throughput over explicit TLS: the engine beside curl (--ssl-reqd) and lftp
# (ftp:ssl-force) on a local vsftpd that insists on TLS for the login and the
# data and on data connections resuming the control connection's session. A
# file down (to /dev/null) and up, every client in this one run, each case
# several times in turn; the median and the range are printed, and each
# client's rate beside curl's. The certificate is made here with openssl and
# given to every client as its CA. Needs root (vsftpd). Not a test.
#
#   bench/transfer/run_tls.sh [size-in-MiB [runs]]
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mib=${1:-1024}
runs=${2:-3}

build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVO_SANITIZE=OFF \
  -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j3 --target vossik_bench >/dev/null
bench=$build/bench/transfer/vossik_bench

work=$(mktemp -d /tmp/trelvo-bench-tls-XXXXXX)
server_pid=
mounted=
cleanup() {
  [[ -n "$server_pid" ]] && kill -- -"$server_pid" 2>/dev/null
  [[ -n "$mounted" ]] && { sleep 0.2; umount "$mounted"; }
  rm -rf "$work"
}
trap cleanup EXIT

# The server's files and the one to upload on a tmpfs where one can be
# mounted, so that an upload measures the connection rather than the disk.
# The files are sparse: TLS costs the same whatever the bytes are, and holes
# are read at memory speed. Each is read once first: a disk file system
# fills the page cache with zeroed pages on the first reading, which would
# slow whichever client came first.
mkdir -p "$work/mem"
if mount -t tmpfs -o size=$((size_mib * 2 + 64))m tmpfs "$work/mem" 2>/dev/null; then
  mounted=$work/mem
fi
mkdir -p "$work/mem/root"
bytes=$((size_mib << 20))
truncate -s "$bytes" "$work/mem/root/big.bin"
source=$work/mem/local.bin
truncate -s "$bytes" "$source"
cat "$work/mem/root/big.bin" "$source" >/dev/null

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj /CN=trelvo-bench -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
ca=$work/cert.pem

setsid bash tests/servers/vsftpd.sh --root "$work/mem/root" --tls "$ca" "$work/key.pem" \
  > "$work/server.out" &
server_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$work/server.out")
url=ftp://127.0.0.1:$port

# command... -> "elapsed cpu" seconds of the whole process on stdout (cpu:
# user and system time of the client; the server's is not counted)
seconds() {
  local TIMEFORMAT='%R %U %S' out
  out=$({ time "$@" >/dev/null 2>"$work/client.err"; } 2>&1) ||
    { echo "failed: $*" >&2; cat "$work/client.err" >&2; return 1; }
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<<"$out"
}

lftp_tls="set ftp:ssl-force true; set ftp:ssl-allow-anonymous true; set ftp:ssl-protect-data true;"
lftp_tls+=" set ssl:ca-file $ca; set net:max-retries 1;"
# One function per case; each prints the seconds one whole-process run took
# (start, connection, handshakes, login and transfer) and its processor time.
ours_down() { seconds $bench --tls "$ca" get 127.0.0.1 "$port" anonymous "" big.bin /dev/null; }
curl_down() { seconds curl -sS --ssl-reqd --cacert "$ca" -o /dev/null "$url/big.bin"; }
lftp_down() { seconds lftp -e "$lftp_tls set xfer:clobber on; get big.bin -o /dev/null; quit" "$url"; }
ours_up() {
  seconds $bench --tls "$ca" put 127.0.0.1 "$port" anonymous "" upload/ours.bin "$source"
}
curl_up() { seconds curl -sS --ssl-reqd --cacert "$ca" -T "$source" "$url/upload/curl.bin"; }
lftp_up() { seconds lftp -e "$lftp_tls cd upload; put $source -o lftp.bin; quit" "$url"; }

cases="ours_down curl_down lftp_down ours_up curl_up lftp_up"
declare -A times cpu
# Rounds rather than one case after another, so that a noisy stretch of the
# machine hits every client alike. Each upload is checked and removed, so the
# tmpfs holds one at a time.
for ((round = 0; round < runs; ++round)); do
  for c in $cases; do
    out=$("$c") || exit 1
    read -r t p <<<"$out"
    times[$c]+="$t "
    cpu[$c]+="$p "
    for f in "$work"/mem/root/upload/*; do
      [[ -e "$f" ]] || continue
      size=$(stat -c %s "$f")
      ((size == bytes)) || { echo "$c: $f has $size bytes, not $bytes" >&2; exit 1; }
      rm -f "$f"
    done
  done
done

source bench/transfer/stats.sh

printf '%s MiB over loopback, explicit TLS, vsftpd, %s runs each (GB/s)%s\n' "$size_mib" "$runs" \
  "${mounted:+, files on a tmpfs}"
printf '%-14s %8s %8s %8s %12s\n' case median min max "client cpu s"
declare -A mid
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
for c in $cases; do
  read -r med lo hi <<<"$(stats ${times[$c]})"
  mid[$c]=$med
  printf '%-14s %8s %8s %8s %12s\n' "$c" "$med" "$lo" "$hi" "$(median ${cpu[$c]})"
done
share() { echo "scale=2; $1 / $2" | bc -l; }
echo "download: ours / curl $(share "${mid[ours_down]}" "${mid[curl_down]}")x (goal 1.0)," \
  "lftp / curl $(share "${mid[lftp_down]}" "${mid[curl_down]}")x"
echo "upload:   ours / curl $(share "${mid[ours_up]}" "${mid[curl_up]}")x (goal 1.0)," \
  "lftp / curl $(share "${mid[lftp_up]}" "${mid[curl_up]}")x"
