#!/bin/bash
# Throughput of the engine against curl and lftp on a local vsftpd, with a
# raw loopback TCP figure from iperf3 for reference: a file down (to
# /dev/null) and up, every client in this one run, each case several times
# in turn; the median and the range are printed. Needs root (vsftpd). Not a
# test.
#
#   bench/transfer/run.sh [size-in-MiB [runs]]
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mib=${1:-1024}
runs=${2:-5}

build=build/bench-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELVO_SANITIZE=OFF \
  -DTRELVO_FUZZ=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j4 --target vossik_bench >/dev/null
bench=$build/bench/transfer/vossik_bench

work=$(mktemp -d /tmp/trelvo-bench-XXXXXX)
server_pid=
iperf_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill -- -"$server_pid" 2>/dev/null
  [[ -n "$iperf_pid" ]] && kill "$iperf_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/root"
head -c $((size_mib << 20)) /dev/urandom > "$work/root/big.bin"
cp "$work/root/big.bin" "$work/local.bin"

setsid bash tests/servers/vsftpd.sh --root "$work/root" > "$work/server.out" &
server_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2; exit}' "$work/server.out")
url=ftp://127.0.0.1:$port
bytes=$((size_mib << 20))

seconds() { # command... -> elapsed seconds of the whole process on stdout
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# One function per case; each prints the seconds one whole-process run took
# (start, connection, login and transfer), the engine's benchmark program
# like the peers.
ours_down() { seconds $bench get 127.0.0.1 "$port" anonymous "" big.bin /dev/null; }
curl_down() { seconds curl -s -o /dev/null "$url/big.bin"; }
lftp_down() {
  seconds lftp -e "set net:max-retries 1; set xfer:clobber on; get big.bin -o /dev/null; quit" "$url"
}
ours_up() { seconds $bench put 127.0.0.1 "$port" anonymous "" upload/ours.bin "$work/local.bin"; }
curl_up() { seconds curl -s -T "$work/local.bin" "$url/upload/curl.bin"; }
lftp_up() {
  seconds lftp -e "set net:max-retries 1; cd upload; put $work/local.bin -o lftp.bin; quit" "$url"
}

cases="ours_down curl_down lftp_down ours_up curl_up lftp_up"
declare -A times
# Rounds rather than one case after another, so that a noisy stretch of the
# machine hits every client alike.
for ((round = 0; round < runs; ++round)); do
  for c in $cases; do times[$c]+="$("$c") "; done
done

# seconds... -> "median min max" in GB/s
stats() {
  printf '%s\n' "$@" | sort -g | awk -v b="$bytes" '
    { t[NR] = $1 }
    END {
      m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
      printf "%.3f %.3f %.3f\n", b / m / 1e9, b / t[NR] / 1e9, b / t[1] / 1e9
    }'
}

iperf3 -s -B 127.0.0.1 -p 5299 -1 >/dev/null 2>&1 &
iperf_pid=$!
sleep 0.3
iperf_gbps=$(iperf3 -c 127.0.0.1 -p 5299 -n $bytes -J | python3 -c \
  "import json,sys; print(json.load(sys.stdin)['end']['sum_received']['bits_per_second']/8e9)")
iperf_pid=

printf '%s MiB over loopback, vsftpd, %s runs each (GB/s)\n' "$size_mib" "$runs"
printf '%-14s %8s %8s %8s\n' case median min max
declare -A median
for c in $cases; do
  read -r med lo hi <<<"$(stats ${times[$c]})"
  median[$c]=$med
  printf '%-14s %8s %8s %8s\n' "$c" "$med" "$lo" "$hi"
done
printf '%-14s %8.3f\n' "iperf3 raw TCP" "$iperf_gbps"
best() { echo "$1 $2" | awk '{print ($1 > $2) ? $1 : $2}'; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
echo "download: ours / best peer $(ratio "${median[ours_down]}" "$(best "${median[curl_down]}" "${median[lftp_down]}")")x," \
  "ours / iperf3 $(ratio "${median[ours_down]}" "$iperf_gbps")x"
echo "upload:   ours / best peer $(ratio "${median[ours_up]}" "$(best "${median[curl_up]}" "${median[lftp_up]}")")x"
