#!/bin/bash
# Throughput of the engine against curl and lftp on a local vsftpd, with a
# raw loopback TCP figure from iperf3 for reference: a 1 GiB file down and
# up, each client in this one run. Needs root (vsftpd). Not a test.
#
#   bench/transfer/run.sh [size-in-MiB]
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mib=${1:-1024}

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

seconds() { # command... -> elapsed seconds on stdout
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
rate() { echo "scale=3; $bytes / $1 / 1000000000" | bc -l; }

ours_down=$($bench get 127.0.0.1 "$port" anonymous "" big.bin /dev/null | awk '{print $2}')
curl_down=$(seconds curl -s -o /dev/null "$url/big.bin")
lftp_down=$(seconds lftp -e "set net:max-retries 1; set xfer:clobber on; get big.bin -o /dev/null; quit" "$url")

ours_up=$($bench put 127.0.0.1 "$port" anonymous "" upload/ours.bin "$work/local.bin" | awk '{print $2}')
curl_up=$(seconds curl -s -T "$work/local.bin" "$url/upload/curl.bin")
lftp_up=$(seconds lftp -e "set net:max-retries 1; cd upload; put $work/local.bin -o lftp.bin; quit" "$url")

iperf3 -s -B 127.0.0.1 -p 5299 -1 >/dev/null 2>&1 &
iperf_pid=$!
sleep 0.3
iperf_gbps=$(iperf3 -c 127.0.0.1 -p 5299 -n $bytes -J | python3 -c \
  "import json,sys; print(json.load(sys.stdin)['end']['sum_received']['bits_per_second']/8e9)")
iperf_pid=

printf '%-22s %10s\n' "1 GiB over loopback" "GB/s"
printf '%-22s %10s\n' "ours download" "$(rate "$ours_down")"
printf '%-22s %10s\n' "curl download" "$(rate "$curl_down")"
printf '%-22s %10s\n' "lftp download" "$(rate "$lftp_down")"
printf '%-22s %10s\n' "ours upload" "$(rate "$ours_up")"
printf '%-22s %10s\n' "curl upload" "$(rate "$curl_up")"
printf '%-22s %10s\n' "lftp upload" "$(rate "$lftp_up")"
printf '%-22s %10.3f\n' "iperf3 raw TCP" "$iperf_gbps"
ratio() { echo "scale=2; $2 / $1" | bc -l; }
echo "download: ours/curl $(ratio "$ours_down" "$curl_down")x, ours/lftp $(ratio "$ours_down" "$lftp_down")x, ours/iperf3 $(echo "scale=2; $(rate "$ours_down") / $iperf_gbps" | bc -l)x"
echo "upload:   ours/curl $(ratio "$ours_up" "$curl_up")x, ours/lftp $(ratio "$ours_up" "$lftp_up")x"
